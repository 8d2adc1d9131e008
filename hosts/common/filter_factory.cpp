#include "hosts/common/filter_factory.h"

#include "filters/transform/effect_filter.h"
#include "module/class_table.h"

namespace zk::host {

ComPtr<IBaseFilter> createFilter(const CLSID& classId, HRESULT* hr) {
    const FilterClass* filterClass = findFilter(classId);
    if (!filterClass) {
        if (hr) *hr = REGDB_E_CLASSNOTREG;
        return {};
    }
    return EffectFilter::Create(*filterClass, hr);
}

}  // namespace zk::host
