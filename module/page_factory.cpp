#include "module/page_factory.h"

#include "module/pages/page_classes.h"

namespace zk {

CUnknown* createPropertyPage(const FilterClass& filterClass, IUnknown* outer, HRESULT* phr) {
    return pages::newPageObject(filterClass.ids.page, outer, phr);
}

// One About class serves every filter: it learns which one when it connects.
// Any of the seven About identifiers makes it.
CUnknown* createAboutPage(IUnknown* outer, HRESULT* phr) {
    return pages::newPageObject(res::filterClasses().front().about, outer, phr);
}

}  // namespace zk
