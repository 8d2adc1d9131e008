#include "effects/aging/aging_state.h"

namespace zk {

int32_t agingDensityUnit(int64_t area) {
    const int64_t unit = (area / 64) / 480;
    if (unit < 1) return 1;
    return unit > INT32_MAX ? INT32_MAX : static_cast<int32_t>(unit);
}

}  // namespace zk
