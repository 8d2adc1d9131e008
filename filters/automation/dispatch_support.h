#pragma once
// The IDispatch half shared by a filter's dispatch interfaces: one cached
// ITypeInfo per interface, loaded from the module's type library on the first
// call that needs it, and calls by name and DISPID answered through it.

#include <atomic>

#include "filters/automation/owned_interface.h"
#include "platform/com/type_info.h"

namespace zk {

// Loads the type library that describes a filter's interfaces (the module's,
// from the module's class table).
using TypeLibLoader = HRESULT (*)(ITypeLib** lib);

class DispatchSupport {
  public:
    DispatchSupport(const IID& iid, TypeLibLoader loader) : iid_(iid), loader_(loader) {}
    ~DispatchSupport();
    DispatchSupport(const DispatchSupport&) = delete;
    DispatchSupport& operator=(const DispatchSupport&) = delete;

    HRESULT getTypeInfoCount(UINT* count);
    // Index 0 only; the locale is ignored. A failed load is passed on and tried
    // again by the next call.
    HRESULT getTypeInfo(UINT index, ITypeInfo** info);
    HRESULT getIDsOfNames(LPOLESTR* names, UINT count, DISPID* ids);
    // A non-null interface identifier gives DISP_E_UNKNOWNINTERFACE.
    HRESULT invoke(com::IInvokeTarget& target, DISPID member, REFIID riid, WORD flags,
                   DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep, UINT* argErr);

  private:
    // The cached type information, loading it first if needed (no reference added).
    HRESULT cached(ITypeInfo*& info);

    const IID iid_;
    const TypeLibLoader loader_;
    std::atomic<ITypeInfo*> cache_{nullptr};
};

// A dual interface owned by a filter object whose IDispatch calls are answered
// through its type information; the derived class supplies the members.
template <class Interface>
class OwnedDispatch : public OwnedInterface<Interface>, private com::IInvokeTarget {
  public:
    OwnedDispatch(IUnknown* owner, const IID& iid, TypeLibLoader loader)
        : OwnedInterface<Interface>(owner), support_(iid, loader) {}

    HRESULT GetTypeInfoCount(UINT* pctinfo) override { return support_.getTypeInfoCount(pctinfo); }
    HRESULT GetTypeInfo(UINT iTInfo, LCID, ITypeInfo** ppTInfo) override {
        return support_.getTypeInfo(iTInfo, ppTInfo);
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        return support_.getIDsOfNames(names, count, ids);
    }
    HRESULT Invoke(DISPID member, REFIID riid, LCID, WORD flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* excep, UINT* argErr) override {
        return support_.invoke(*this, member, riid, flags, params, result, excep, argErr);
    }

  protected:
    ~OwnedDispatch() = default;

  private:
    DispatchSupport support_;
};

}  // namespace zk
