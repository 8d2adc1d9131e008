/*
 * Finds a class in a module's table and hands out a class object that makes instances with the
 * entry's create function. Class objects and LockServer calls go into the counts that CanUnloadNow
 * reads, and each new instance is given the object count through CountInModule. Class objects and
 * instances both start without a reference, so the code here must either take one or delete the
 * object itself.
 */
#include "platform/com/class_factory.h"

#include <new>

namespace zk::com {
namespace {

class ClassFactory final : public IClassFactory {
  public:
    // A live class object counts as one of the module's objects, so that the
    // module stays loaded while a host holds it and can still create with it.
    ClassFactory(const CFactoryTemplate& entry, ModuleCounts& counts)
        : entry_(entry), counts_(counts) {
        counts_.objects.fetch_add(1, std::memory_order_acq_rel);
    }

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown || riid == IID_IClassFactory)
            return GetInterface(static_cast<IClassFactory*>(this), ppv);
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        // Kept in a local because the member is gone once the object has deleted itself.
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        // An aggregated object can only hand its outer object the inner unknown.
        if (outer && riid != IID_IUnknown) return E_NOINTERFACE;
        HRESULT hr = S_OK;
        CUnknown* object = entry_.m_lpfnNew(outer, &hr);
        // Null without a failure code is taken as out of memory, so that success is not reported
        // without an object.
        if (!object) return SUCCEEDED(hr) ? E_OUTOFMEMORY : hr;
        object->CountInModule(counts_.objects);
        if (FAILED(hr)) {
            // Deleted directly: no reference has been taken yet, so there is none to release.
            delete object;
            return hr;
        }
        // One reference around the lookup, so that a failing lookup destroys it.
        object->NonDelegatingAddRef();
        // The non-delegating calls reach the object itself, where the ordinary ones would go to
        // the outer object of an aggregate. When the query succeeds the count runs 1, 2, 1 and the
        // caller holds the last reference; when it fails the count runs 1, 0.
        hr = object->NonDelegatingQueryInterface(riid, ppv);
        object->NonDelegatingRelease();
        return hr;
    }

    HRESULT LockServer(BOOL lock) override {
        if (lock)
            counts_.locks.fetch_add(1, std::memory_order_acq_rel);
        else
            counts_.locks.fetch_sub(1, std::memory_order_acq_rel);
        return S_OK;
    }

  private:
    ~ClassFactory() { counts_.objects.fetch_sub(1, std::memory_order_acq_rel); }

    const CFactoryTemplate& entry_;
    ModuleCounts& counts_;
    std::atomic<ULONG> refs_{0};
};

}  // namespace

HRESULT GetClassObjectFromTable(std::span<const CFactoryTemplate> table, ModuleCounts& counts,
                                REFCLSID clsid, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // Refused before a class object is made: one that starts without a reference would have
    // nothing to destroy it if its first query failed.
    if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
    // Taken by reference because the class object keeps a reference to the entry, which has to be
    // the one in the table and not a loop copy.
    for (const CFactoryTemplate& entry : table) {
        if (!entry.IsClassID(clsid) || !entry.m_lpfnNew) continue;
        auto* factory = new (std::nothrow) ClassFactory(entry, counts);
        if (!factory) return E_OUTOFMEMORY;
        return GetInterface(static_cast<IClassFactory*>(factory), ppv);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT CanUnloadNow(const ModuleCounts& counts) {
    const bool busy = counts.locks.load(std::memory_order_acquire) > 0 ||
                      counts.objects.load(std::memory_order_acquire) > 0;
    return busy ? S_FALSE : S_OK;
}

}  // namespace zk::com
