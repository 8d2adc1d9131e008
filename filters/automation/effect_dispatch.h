#pragma once
// The effect's dual interface (IZKEMaze, IZKEAging, ...) over its settings
// table: one object serves every filter, answering under the filter's own
// interface identifier. It lives inside the filter object and hands its
// IUnknown calls to the filter's owner.

#include "core/effect.h"
#include "filters/automation/dispatch_support.h"
#include "filters/automation/filter_class.h"
#include "filters/automation/interfaces.h"

namespace zk {

class EffectDispatch final : public OwnedDispatch<IZKEffect> {
  public:
    EffectDispatch(IUnknown* owner, Effect& effect, const IID& iid, TypeLibLoader loader,
                   EffectMethods methods = {});

    const IID& iid() const { return iid_; }

    HRESULT GetProperty(DISPID dispid, LONG* pVal) override;
    HRESULT PutProperty(DISPID dispid, LONG newVal) override;
    HRESULT SetMapBuffer(BYTE* pBuffer, LONG lWidth, LONG lHeight) override;

  private:
    HRESULT InvokeMember(const com::FuncDesc& member, std::span<VARIANT> args,
                         VARIANT* retval) override;

    Effect& effect_;
    const IID iid_;
    const EffectMethods methods_;
};

}  // namespace zk
