#include "module/page_factory.h"

namespace zk {

// The pages are not built yet: their entries answer E_NOTIMPL.
CUnknown* createPropertyPage(const FilterClass&, IUnknown*, HRESULT* phr) {
    if (phr) *phr = E_NOTIMPL;
    return nullptr;
}

CUnknown* createAboutPage(IUnknown*, HRESULT* phr) {
    if (phr) *phr = E_NOTIMPL;
    return nullptr;
}

}  // namespace zk
