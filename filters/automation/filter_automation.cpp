/*
 * Builds the automation objects of a filter and hands out their interfaces by identifier. The
 * parts are members of one object and share its owner, so query() only has to choose the part that
 * implements the requested interface.
 */
#include "filters/automation/filter_automation.h"

#include "platform/com/task_memory.h"

namespace zk {

// Unpacks the class record; the descriptor comes from the effect itself.
FilterAutomation::FilterAutomation(IUnknown* owner, Effect& effect, FilterHost& host,
                                   const FilterClass& filterClass)
    : FilterAutomation(owner, effect, host, filterClass.ids, filterClass.typeLibrary,
                       filterClass.methods) {}

FilterAutomation::FilterAutomation(IUnknown* owner, Effect& effect, FilterHost& host,
                                   const res::FilterClassIds& ids, TypeLibLoader loader,
                                   EffectMethods methods)
    : ids_(ids),
      name_(owner, effect.descriptor().displayName),
      pages_(owner, ids_),
      effect_(owner, effect, ids_.automation, loader, methods),
      common_(owner, name_, host, loader) {}

HRESULT FilterAutomation::query(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IFilterDisplayName)
        return GetInterface(static_cast<IFilterDisplayName*>(&name_), ppv);
    // Plain IDispatch leads to the effect's properties; the common members are reached only by
    // asking for their own interface.
    if (riid == effect_.iid() || riid == IID_IDispatch)
        return GetInterface(static_cast<IZKEffect*>(&effect_), ppv);
    if (riid == IID_IZKMCommon || riid == IID_IZKMCommon1)
        return GetInterface(static_cast<IZKMCommon*>(&common_), ppv);
    if (riid == IID_ISpecifyPropertyPages)
        return GetInterface(static_cast<ISpecifyPropertyPages*>(&pages_), ppv);
    return E_NOINTERFACE;
}

HRESULT FilterAutomation::DisplayName::GetDisplayName(BSTR* pName) {
    if (!pName) return E_POINTER;
    *pName = com::bstrFromUtf8(name_);
    return *pName ? S_OK : E_OUTOFMEMORY;
}

HRESULT FilterAutomation::Pages::GetPages(CAUUID* pPages) {
    if (!pPages) return E_POINTER;
    // The count stays 0 until both entries are written, so a failed allocation leaves an empty
    // list. The array comes from the COM task allocator because the caller frees it.
    pPages->cElems = 0;
    pPages->pElems = static_cast<GUID*>(CoTaskMemAlloc(2 * sizeof(GUID)));
    if (!pPages->pElems) return E_OUTOFMEMORY;
    pPages->pElems[0] = ids_.page;
    pPages->pElems[1] = ids_.about;
    pPages->cElems = 2;
    return S_OK;
}

}  // namespace zk
