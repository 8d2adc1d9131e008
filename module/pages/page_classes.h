#pragma once
// Making the module's pages by class identifier: each filter's property page
// and About page. The module's class factory serves these; until it exists,
// property frames create pages through createPage.

#include "platform/com/property_pages.h"
#include "platform/com/unknown.h"

namespace zk::pages {

// Whether `clsid` is one of the pages (a property page or an About page).
bool isPageClass(REFCLSID clsid);

// A new page of `clsid`, aggregated by `outer` when given, no reference taken
// yet (a class factory's create function); null with E_OUTOFMEMORY or
// CLASS_E_CLASSNOTAVAILABLE in `phr`.
CUnknown* newPageObject(REFCLSID clsid, IUnknown* outer, HRESULT* phr);

// The same with one reference
// on its non-delegating unknown; null with E_OUTOFMEMORY or
// CLASS_E_CLASSNOTAVAILABLE in `phr`.
IUnknown* createPageInstance(REFCLSID clsid, IUnknown* outer, HRESULT* phr);

// A new unaggregated page of `clsid` as IPropertyPage.
HRESULT createPage(REFCLSID clsid, IPropertyPage** page);

}  // namespace zk::pages
