/*
 * Turns a class identifier into a page object. newPageObject refuses unknown identifiers, makes
 * sure the resource instance is set and lets newPage choose the class; createPageInstance adds the
 * first reference, and createPage trades that reference for one on IPropertyPage. The table of
 * filter classes decides both which identifiers are accepted and which page is built.
 */
#include "module/pages/page_classes.h"

#include <new>

#include "module/pages/about_page.h"
#include "module/pages/aging_page.h"
#include "module/pages/bumpmap_page.h"
#include "module/pages/effect_property_page.h"
#include "resources/identifiers.h"
#include "resources/module_resources.h"

namespace zk::pages {
namespace {

// The resources pages are built from; set here, once, when the module has not
// set it.
void useModuleResources() {
    // The initialiser of a function-local static runs once, even when several threads get here
    // together; an instance that is already set is kept.
    static const bool set = [] {
        if (!g_hInst) g_hInst = res::moduleInstance();
        return true;
    }();
    (void)set;
}

CBasePropertyPage* newPage(REFCLSID clsid, IUnknown* outer) {
    for (const res::FilterClassIds& ids : res::filterClasses()) {
        if (clsid == ids.about) return new (std::nothrow) AboutPage(outer);
        if (clsid != ids.page) continue;
        if (ids.coclassName == "ZKEAging") return new (std::nothrow) AgingPropertyPage(outer);
        if (ids.coclassName == "ZKEBumpMap") return new (std::nothrow) BumpMapPropertyPage(outer);
        // The result is dereferenced without a test, so a filter class without a page class of its
        // own must have a page table under its coclass name.
        return new (std::nothrow) EffectPropertyPage(outer, *findPageTable(ids.coclassName));
    }
    return nullptr;
}

}  // namespace

bool isPageClass(REFCLSID clsid) {
    for (const res::FilterClassIds& ids : res::filterClasses())
        if (clsid == ids.page || clsid == ids.about) return true;
    return false;
}

CUnknown* newPageObject(REFCLSID clsid, IUnknown* outer, HRESULT* phr) {
    HRESULT ignored = S_OK;
    HRESULT& hr = phr ? *phr : ignored;
    if (!isPageClass(clsid)) {
        hr = CLASS_E_CLASSNOTAVAILABLE;
        return nullptr;
    }
    useModuleResources();
    CBasePropertyPage* page = newPage(clsid, outer);
    // The identifier was checked above, so a null page here means that the allocation failed.
    hr = page ? S_OK : E_OUTOFMEMORY;
    return page;
}

IUnknown* createPageInstance(REFCLSID clsid, IUnknown* outer, HRESULT* phr) {
    CUnknown* page = newPageObject(clsid, outer, phr);
    if (!page) return nullptr;
    // An aggregated page passes its ordinary IUnknown calls to the outer object, so the creator's
    // reference has to be on the page's own unknown.
    IUnknown* unknown = page->NonDelegatingUnknown();
    unknown->AddRef();
    return unknown;
}

HRESULT createPage(REFCLSID clsid, IPropertyPage** page) {
    if (!page) return E_POINTER;
    *page = nullptr;
    HRESULT hr = S_OK;
    IUnknown* unknown = createPageInstance(clsid, nullptr, &hr);
    if (!unknown) return hr;
    hr = unknown->QueryInterface(IID_IPropertyPage, reinterpret_cast<void**>(page));
    // Drops the creation reference. After a successful query the caller's reference keeps the page
    // alive; after a failed one this release destroys it.
    unknown->Release();
    return hr;
}

}  // namespace zk::pages
