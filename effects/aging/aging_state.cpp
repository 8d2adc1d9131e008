#include "effects/aging/aging_state.h"

namespace zk {

namespace {

// The jump `first` followed by the jump `then`.
AgingJump compose(AgingJump first, AgingJump then) {
    return {then.mul * first.mul, then.mul * first.add + then.add};
}

}  // namespace

AgingJump agingJump(uint64_t n) {
    AgingJump result;                                                         // no draw
    AgingJump step{AgingGenerator::kMultiplier, AgingGenerator::kIncrement};  // 2^k draws
    for (; n != 0; n >>= 1) {
        if (n & 1) result = compose(result, step);
        step = compose(step, step);
    }
    return result;
}

int32_t agingDensityUnit(int64_t area) {
    const int64_t unit = (area / 64) / 480;
    if (unit < 1) return 1;
    return unit > INT32_MAX ? INT32_MAX : static_cast<int32_t>(unit);
}

}  // namespace zk
