#pragma once
// The scratch pass's two halves, shared by its plain and its sliced kernel: the
// walk of the slots (births, drift, the early end of the pass when a scratch
// leaves the region, the run of rows each one paints) and the paint of one pixel.

#include <algorithm>
#include <cstdint>

#include "effects/aging/aging_kernels.h"

namespace zk::aging {

// Brightens one scratch pixel. Blue takes the pixel's red plus 32; green and red
// climb by 32 from the running value `t`, which carries from pixel to pixel.
inline void paintScratchPixel(uint8_t* p, uint32_t& t) {
    t = (t & 0xFFFFFF00u) | p[2];
    const uint32_t u = (t & 0xFEFEFFu) + 0x202020u;
    const uint32_t m = u & 0x1010100u;  // the carries out of the three bytes
    t = (m - (m >> 8)) | u;             // a carry saturates its byte to 255
    p[0] = static_cast<uint8_t>(t);
    p[1] = static_cast<uint8_t>(t >> 8);
    p[2] = static_cast<uint8_t>(t >> 16);
}

// The same paint for the pixel painted `index`-th (from 0) in the frame's pass,
// without the running value. Only the carry out of blue reaches the running
// value's green, and green is cleared of its lowest bit before it climbs: so the
// n-th paint (from 1) leaves green 32n plus that carry and red 32n for n up to
// 7, and from the 8th on green and red saturate at 255 for good. Painted in any
// order that keeps the order of the paints of each pixel, the bytes are those of
// the running value's paint.
inline void paintScratchPixelAt(uint8_t* p, int64_t index) {
    const uint32_t red = p[2];
    p[0] = static_cast<uint8_t>(red + 32 > 255 ? 255 : red + 32);
    if (index < 7) {
        const uint32_t climbed = 32 * static_cast<uint32_t>(index + 1);
        p[1] = static_cast<uint8_t>(climbed + (red + 32 > 255 ? 1 : 0));
        p[2] = static_cast<uint8_t>(climbed);
    } else {
        p[1] = p[2] = 255;
    }
}

// Moves the slots of a region of w × h pixels one frame on, drawing from the
// state's generator, and calls `paintRun(x, yBegin, yEnd)` for each scratch's run
// of rows (possibly empty) in painting order.
template <typename PaintRun>
void walkScratches(int32_t w, int32_t h, ScratchParams params, AgingState& state,
                   PaintRun&& paintRun) {
    AgingGenerator& g = state.generator;
    const int64_t span = int64_t{w} * 256;  // positions 0 .. span - 1 lie in the region
    const int32_t count = std::clamp(params.maximumScratches, 0, kScratchSlotCount);

    for (int32_t i = 0; i < count; ++i) {
        ScratchSlot& s = state.scratches[i];
        if (s.life == 0) {
            // One birth in sixteen; a new scratch is painted from the next frame on.
            if ((g.draw() >> 28) != 0) continue;
            s.life = static_cast<int32_t>(g.draw() >> 27) + 2;
            s.position = static_cast<int32_t>(g.draw() % static_cast<uint64_t>(span));
            s.velocity = static_cast<int32_t>(g.draw()) >> 23;
            s.skip = h == 1 ? 1 : static_cast<int32_t>(g.draw() % static_cast<uint32_t>(h - 1)) + 1;
            continue;
        }

        const int64_t position = int64_t{s.position} + s.velocity;
        if (position < 0 || position >= span) {
            // Left the region: the slot empties and this frame's pass ends here.
            s.life = 0;
            return;
        }
        s.position = static_cast<int32_t>(position);
        const int32_t x = s.position >> 8;
        int64_t skip = s.skip;
        s.skip = 0;
        s.life -= 1;
        int64_t len = s.life != 0 ? params.runLength : int64_t{g.draw() % static_cast<uint32_t>(h)};
        const int64_t y0 = g.draw() % static_cast<uint32_t>(h);
        if (y0 - skip + len > h) {
            len = h - y0;
            skip = 0;
        }
        // The run ends at h at most (the rule just above); it may be empty.
        paintRun(x, static_cast<int32_t>(y0), static_cast<int32_t>(std::max(y0, y0 + len - skip)));
    }
}

}  // namespace zk::aging
