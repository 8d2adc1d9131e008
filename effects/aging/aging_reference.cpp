// The Aging passes as plainly as they can be written: the definition of correct
// output and of the generator draws each pass makes, in order.

#include <algorithm>

#include "effects/aging/aging_kernels.h"
#include "effects/aging/aging_noise_passes.h"
#include "effects/aging/aging_settings.h"

namespace zk {

namespace {

// ---- Movie colours -------------------------------------------------------------

void movieColorsReference(ConstAgingRegion in, AgingRegion out, int32_t mode,
                          AgingGenerator& generator) {
    for (int32_t y = 0; y < in.height; ++y) {
        for (int32_t x = 0; x < in.width; ++x) {
            const uint8_t* b = in.pixel(x, y);
            int32_t k[3];
            switch (mode) {
                case kColorCh1:
                    k[0] = k[1] = k[2] = b[0];
                    break;
                case kColorCh2:
                    k[0] = k[1] = k[2] = b[1];
                    break;
                case kColorCh3:
                    k[0] = k[1] = k[2] = b[2];
                    break;
                case kColorLuminance:
                    k[0] = k[1] = k[2] = (11 * b[0] + 61 * b[1] + 28 * b[2]) / 100;
                    break;
                default:
                    k[0] = b[0], k[1] = b[1], k[2] = b[2];
                    break;  // kColorAll
            }
            const uint32_t r = generator.draw();
            uint8_t* o = out.pixel(x, y);
            for (int j = 0; j < 3; ++j) {
                const int32_t noise = (r >> (12 + 8 * j)) & 1;
                o[j] = static_cast<uint8_t>(k[j] - (k[j] >> 2) + 24 + 16 * noise);
            }
        }
    }
}

// The copy, then the movie colours of the region over it.
void frameStartReference(ConstFrameView in, FrameView out, AreaRect region, int32_t mode,
                         MovieColorsKernel rows, AgingGenerator& generator,
                         SliceExecutor& /*slices*/) {
    copyFrame(in, out);
    if (mode == 0 || region.width <= 0 || region.height <= 0) return;
    rows({in.pixel(region.x0, region.y0), in.stride, region.width, region.height},
         {out.pixel(region.x0, region.y0), out.stride, region.width, region.height}, mode,
         generator);
}

// ---- Scratches -----------------------------------------------------------------

// Brightens one scratch pixel. Blue takes the pixel's red plus 32; green and red
// climb by 32 from the running value `t`, which carries from pixel to pixel.
void paintScratchPixel(uint8_t* p, uint32_t& t) {
    t = (t & 0xFFFFFF00u) | p[2];
    const uint32_t u = (t & 0xFEFEFFu) + 0x202020u;
    const uint32_t m = u & 0x1010100u;  // the carries out of the three bytes
    t = (m - (m >> 8)) | u;             // a carry saturates its byte to 255
    p[0] = static_cast<uint8_t>(t);
    p[1] = static_cast<uint8_t>(t >> 8);
    p[2] = static_cast<uint8_t>(t >> 16);
}

void scratchesReference(AgingRegion region, ScratchParams params, AgingState& state,
                        SliceExecutor& /*slices*/) {
    AgingGenerator& g = state.generator;
    const int32_t w = region.width;
    const int32_t h = region.height;
    const int64_t span = int64_t{w} * 256;  // positions 0 .. span - 1 lie in the region
    const int32_t count = std::clamp(params.maximumScratches, 0, kScratchSlotCount);
    uint32_t running = 0;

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
        for (int64_t y = y0; y < y0 + len - skip; ++y)
            paintScratchPixel(region.pixel(x, static_cast<int32_t>(y)), running);
    }
}

// ---- Dust and pits -------------------------------------------------------------

// Pixels are painted where the walks reach them.
struct PaintAt {
    AgingRegion region;
    void operator()(int32_t x, int32_t y, uint32_t color) const {
        aging::paintColor(region.pixel(x, y), color);
    }
};

void dustReference(AgingRegion region, NoiseParams p, AgingState& state,
                   SliceExecutor& /*slices*/) {
    aging::dustPass(region, p, state, PaintAt{region});
}

void pitsReference(AgingRegion region, NoiseParams p, AgingState& state,
                   SliceExecutor& /*slices*/) {
    aging::pitsPass(region, p, state, PaintAt{region});
}

}  // namespace

const AgingKernels& agingReferenceKernels() {
    static const AgingKernels kernels{&movieColorsReference, &frameStartReference,
                                      &scratchesReference, &pitsReference, &dustReference};
    return kernels;
}

}  // namespace zk
