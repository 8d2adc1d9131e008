// The Rain kernels as plainly as they can be written: the definition of correct output.

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/wrapping_int.h"
#include "effects/rain/rain_kernels.h"

namespace zk {
namespace {

// Heights wrap like 32-bit machine integers: sums and products are taken modulo
// 2^32, and >> is an arithmetic shift (the floor for negative values).
using wrapping::add;
using wrapping::mul;
using wrapping::sub;
using wrapping::wrap;

void waveStepReference(RainGrids& g, SliceExecutor&) {
    const auto cur = [&](int32_t gx, int32_t gy) { return g.current[g.index(gx, gy)]; };
    const auto scr = [&](int32_t gx, int32_t gy) { return g.scratch[g.index(gx, gy)]; };

    // 1. Propagation: the difference of the eight neighbours from nine times the
    //    centre, plus the velocity damped by 1 / 65536.
    for (int32_t gy = 1; gy <= g.rows - 2; ++gy)
        for (int32_t gx = 1; gx <= g.columns - 2; ++gx) {
            const int32_t h = cur(gx, gy);
            const int32_t v = sub(h, g.previous[g.index(gx, gy)]);
            int32_t S = 0;
            for (int32_t oy = -1; oy <= 1; ++oy)
                for (int32_t ox = -1; ox <= 1; ++ox)
                    if (ox != 0 || oy != 0) S = add(S, cur(gx + ox, gy + oy));
            const int32_t spread = sub(S, mul(9, h)) >> 3;
            g.scratch[g.index(gx, gy)] = add(add(sub(spread, v >> 16), h), v);
        }

    // 2. Smoothing into the previous grid: 60 parts centre, one part each edge neighbour.
    for (int32_t gy = 1; gy <= g.rows - 2; ++gy)
        for (int32_t gx = 1; gx <= g.columns - 2; ++gx) {
            int32_t sum = mul(60, scr(gx, gy));
            sum = add(sum, scr(gx, gy - 1));
            sum = add(sum, scr(gx - 1, gy));
            sum = add(sum, scr(gx + 1, gy));
            sum = add(sum, scr(gx, gy + 1));
            g.previous[g.index(gx, gy)] = sum >> 6;
        }

    // 3. The smoothed grid is the new current one.
    std::swap(g.current, g.previous);
}

// Low byte of the signed square of a slope index, read as a signed byte: the
// displacement wraps for slopes of magnitude 12 and more.
int8_t slopeDisplacement(const int32_t squares[256], int32_t slope) {
    return static_cast<int8_t>(static_cast<uint8_t>(squares[slope & 255] & 0xFF));
}

void displacementMapReference(const RainGrids& g, const int32_t squares[256], RainMap map,
                              SliceExecutor&) {
    for (int32_t gy = 0; gy <= g.rows - 2; ++gy)
        for (int32_t gx = 0; gx <= g.columns - 2; ++gx) {
            const int32_t h = g.current[g.index(gx, gy)];
            const int32_t right = g.current[g.index(gx + 1, gy)];
            const int32_t next = g.current[g.index(gx, gy + 1)];
            int8_t* cell = map.cells + 2 * g.index(gx, gy);
            cell[0] = slopeDisplacement(squares, sub(h, right) >> 15);
            cell[1] = slopeDisplacement(squares, sub(h, next) >> 15);
        }
}

void renderReference(ConstFrameView in, FrameView out, const RainMap& map, BlockBounds bounds,
                     SliceExecutor&) {
    const int32_t W = in.width;
    const int32_t H = in.height;
    const auto mapAt = [&](int32_t gx, int32_t gy) {
        return map.cells + 2 * (static_cast<size_t>(gy) * size_t(map.columns) + size_t(gx));
    };
    for (int32_t y = 0; y < H; y += 2) {
        if (y < bounds.yMin || y > bounds.yMax) continue;
        const bool lastRowOnly = y + 1 >= H;  // odd height: the block's second row is outside
        for (int32_t x = 0; x <= W - 2; x += 2) {
            if (x < bounds.xMin || x > bounds.xMax) continue;
            const int32_t gx = x / 2;
            const int32_t gy = y / 2;
            const int32_t dx = mapAt(gx, gy)[0];
            const int32_t dy = mapAt(gx, gy)[1];
            const int32_t dxR = mapAt(gx + 1, gy)[0];
            const int32_t dyB = lastRowOnly ? 0 : mapAt(gx, gy + 1)[1];
            const int32_t sx0 = std::clamp(x + dx, 0, W - 1);
            const int32_t sy0 = std::clamp(y + dy, 0, H - 1);
            const int32_t sx1 = std::clamp(x + 1 + (dx + dxR) / 2, 0, W - 1);
            const int32_t sy1 = std::clamp(y + 1 + (dy + dyB) / 2, 0, H - 1);
            std::memcpy(out.pixel(x, y), in.pixel(sx0, sy0), 3);
            std::memcpy(out.pixel(x + 1, y), in.pixel(sx1, sy0), 3);
            if (!lastRowOnly) {
                std::memcpy(out.pixel(x, y + 1), in.pixel(sx0, sy1), 3);
                std::memcpy(out.pixel(x + 1, y + 1), in.pixel(sx1, sy1), 3);
            }
        }
    }
}

void waveStepsAndMapReference(RainGrids& g, int32_t steps, const int32_t squares[256], RainMap map,
                              SliceExecutor& slices) {
    for (int32_t i = 0; i < steps; ++i) waveStepReference(g, slices);
    displacementMapReference(g, squares, map, slices);
}

}  // namespace

const RainKernels& rainReferenceKernels() {
    static const RainKernels kernels{&waveStepReference, &displacementMapReference,
                                     &renderReference, &waveStepsAndMapReference};
    return kernels;
}

}  // namespace zk
