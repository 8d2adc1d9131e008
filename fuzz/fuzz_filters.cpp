/*
 * Hands out one new filter per call, picked from the class table, with the registry redirected
 * before the first is made.
 */
#include "fuzz/fuzz_filters.h"

#include "fuzz/fuzz_support.h"

namespace zk::fuzz {

ComPtr<IBaseFilter> makeFilter(uint8_t choice) {
    // A static initializer runs once, so later calls keep the same hives.
    static const bool isolated = (isolateRegistry(), true);
    (void)isolated;
    const auto table = filterTable();
    HRESULT hr = S_OK;
    ComPtr<IBaseFilter> filter = EffectFilter::Create(table[choice % table.size()], &hr);
    if (!filter) fail("a filter could not be made");
    static_cast<EffectFilter*>(filter.get())->persistence().setCommitOnDestroy(false);
    return filter;
}

}  // namespace zk::fuzz
