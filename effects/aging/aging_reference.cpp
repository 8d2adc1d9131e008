// The Aging passes as plainly as they can be written: the definition of correct
// output and of the generator draws each pass makes, in order.

#include <algorithm>

#include "effects/aging/aging_kernels.h"
#include "effects/aging/aging_noise_draws.h"
#include "effects/aging/aging_scratch_walk.h"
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

void scratchesReference(AgingRegion region, ScratchParams params, AgingState& state,
                        SliceExecutor& /*slices*/) {
    uint32_t running = 0;
    aging::walkScratches(region.width, region.height, params, state,
                         [&](int32_t x, int32_t yBegin, int32_t yEnd) {
                             for (int32_t y = yBegin; y < yEnd; ++y)
                                 aging::paintScratchPixel(region.pixel(x, y), running);
                         });
}

// ---- Dust and pits -------------------------------------------------------------

using aging::passColor;
using aging::pitsBurstCount;
using aging::pitsBurstTest;
using aging::startDustBurst;

constexpr uint32_t kRandomModeDustColor = 0x101010;
constexpr uint32_t kRandomModePitsColor = 0xC0C0C0;

// A colour value is laid out as a COLORREF: red in the low byte, blue in byte 2.
void paintColor(uint8_t* p, uint32_t c) {
    p[0] = static_cast<uint8_t>(c >> 16);
    p[1] = static_cast<uint8_t>(c >> 8);
    p[2] = static_cast<uint8_t>(c);
}

// A speck walks from a random pixel in a direction that turns by at most one
// compass step after every pixel, until it has painted len pixels or leaves.
void paintSpeck(AgingRegion region, uint32_t color, AgingState& state) {
    AgingGenerator g = state.generator;
    aging::walkSpeck(region, state.directions, static_cast<uint32_t>(state.densityUnit), g,
                     [&](int32_t x, int32_t y) { paintColor(region.pixel(x, y), color); });
    state.generator = g;
}

// A pit is a short random walk over neighbouring pixels; each step is tested
// before it paints, so the starting pixel is painted only if the walk returns.
void paintPit(AgingRegion region, uint32_t color, AgingGenerator& g) {
    aging::walkPit(region, g, [&](int32_t x, int32_t y) { paintColor(region.pixel(x, y), color); });
}

void dustReference(AgingRegion region, NoiseParams p, AgingState& state,
                   SliceExecutor& /*slices*/) {
    AgingGenerator& g = state.generator;
    const uint32_t color = passColor(p, static_cast<uint32_t>(kDefaultDustColor), g);
    const int64_t unitCount = 4 * int64_t{state.densityUnit};
    if (p.random) {
        // Random mode: bursts with random counts, always in the built-in colour.
        if (state.dustBurst == 0) {
            startDustBurst(state);
            return;
        }
        const int64_t n = (g.draw() >> 27) + unitCount;
        for (int64_t i = 0; i < n; ++i) paintSpeck(region, kRandomModeDustColor, state);
        state.dustBurst -= 1;
        return;
    }
    if (!p.always && state.dustBurst == 0) {
        startDustBurst(state);
        return;
    }
    const int64_t n = p.randomDensity ? (g.draw() >> 27) + unitCount : int64_t{p.density} * 10;
    for (int64_t i = 0; i < n; ++i) paintSpeck(region, color, state);
    if (!p.always) state.dustBurst -= 1;
}

void pitsReference(AgingRegion region, NoiseParams p, AgingState& state,
                   SliceExecutor& /*slices*/) {
    // Pits start at a remainder of w - 1 and h - 1: a region one pixel wide or
    // one row high gets none, and the pass makes no draw.
    if (region.width < 2 || region.height < 2) return;
    AgingGenerator& g = state.generator;
    const uint32_t color = passColor(p, static_cast<uint32_t>(kDefaultPitsColor), g);
    const uint32_t u2 = 2 * static_cast<uint32_t>(state.densityUnit);
    int64_t n = 0;
    uint32_t paint = color;
    if (p.random) {
        // Random mode: random counts, raised during a burst, in the built-in colour.
        if (state.pitsBurst != 0) {
            n = pitsBurstCount(u2, state);
        } else {
            n = g.draw() % u2;
            pitsBurstTest(state);
        }
        paint = kRandomModePitsColor;
    } else if (p.always) {
        // Every frame the same way; bursts neither start nor run down.
        n = p.randomDensity ? int64_t{g.draw() % u2 + u2} : int64_t{p.density} * 10;
    } else {
        if (state.pitsBurst != 0) {
            n = pitsBurstCount(u2, state);
        } else {
            n = p.randomDensity ? int64_t{g.draw() % u2} : int64_t{p.density} * 10;
            pitsBurstTest(state);
        }
    }
    for (int64_t i = 0; i < n; ++i) paintPit(region, paint, g);
}

// ---- The frame -------------------------------------------------------------------

void frameInOrder(ConstFrameView in, FrameView out, AreaRect region, const AgingPasses& passes,
                  const AgingKernels& kernels, AgingState& state, SliceExecutor& slices) {
    kernels.frameStart(in, out, region, passes.mode, kernels.movieColors, state.generator, slices);
    if (region.width <= 0 || region.height <= 0) return;
    const AgingRegion area{out.pixel(region.x0, region.y0), out.stride, region.width,
                           region.height};
    if (passes.scratches) kernels.scratches(area, *passes.scratches, state, slices);
    if (passes.pits) kernels.pits(area, *passes.pits, state, slices);
    if (passes.dust) kernels.dust(area, *passes.dust, state, slices);
}

}  // namespace

const AgingKernels& agingReferenceKernels() {
    static const AgingKernels kernels{&movieColorsReference, &frameStartReference,
                                      &scratchesReference,   &pitsReference,
                                      &dustReference,        &frameInOrder};
    return kernels;
}

}  // namespace zk
