#pragma once
// The create functions of the pages the class table offers beside each filter:
// the filter's property page and the About page (one class for all seven).
// Each answers the new page, or null with the reason in *phr.

#include "filters/automation/filter_class.h"
#include "platform/com/unknown.h"

namespace zk {

CUnknown* createPropertyPage(const FilterClass& filterClass, IUnknown* outer, HRESULT* phr);
CUnknown* createAboutPage(IUnknown* outer, HRESULT* phr);

}  // namespace zk
