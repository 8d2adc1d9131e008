// The Glass Tile effect as plainly as it can be written: the definition of correct output.

#include <cstring>

#include "effects/glasstile/glasstile_axis.h"
#include "effects/glasstile/glasstile_kernels.h"

namespace zk {
namespace {

// The tiles of `rect`, indices local to it: each row takes its source row by the
// row walk and rule, each pixel its source column by a column walk begun anew.
void tileRect(ConstFrameView in, FrameView out, AreaRect rect, GlassTileParams params) {
    TileAxisWalk rowWalk(params.tileHeight, params.refraction);
    for (int32_t y = 0; y < rect.height; ++y) {
        const int32_t sy = tileRowEdgeRule(rowWalk.next(), rect.height);
        TileAxisWalk columnWalk(params.tileWidth, params.refraction);
        for (int32_t x = 0; x < rect.width; ++x) {
            const int32_t sx = tileColumnEdgeRule(columnWalk.next(), x, rect.width);
            std::memcpy(out.pixel(rect.x0 + x, rect.y0 + y), in.pixel(rect.x0 + sx, rect.y0 + sy),
                        3);
        }
    }
}

void glassTileWholeFrameReference(ConstFrameView in, FrameView out, GlassTileParams params,
                                  GlassTileContext& /*context*/) {
    tileRect(in, out, AreaRect{0, 0, in.width, in.height}, params);
}

void glassTileEffectAreaReference(ConstFrameView in, FrameView out, AreaRect area,
                                  GlassTileParams params, GlassTileContext& /*context*/) {
    copyFrame(in, out);
    if (area.width < 1 || area.height < 1) return;
    tileRect(in, out, area, params);
}

}  // namespace

const GlassTileKernels& glassTileReferenceKernels() {
    static const GlassTileKernels kernels{&glassTileWholeFrameReference,
                                          &glassTileEffectAreaReference};
    return kernels;
}

}  // namespace zk
