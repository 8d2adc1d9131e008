// The Lens effect as plainly as it can be written: the definition of correct output.

#include <cstring>

#include "core/row_copy.h"
#include "effects/lens/lens_geometry.h"
#include "effects/lens/lens_kernels.h"

namespace zk {
namespace {

void copyPixel(uint8_t* to, const uint8_t* from) {
    std::memcpy(to, from, 3);
}
void whitePixel(uint8_t* to) {
    std::memset(to, 255, 3);
}

// The lens inscribed in `rect`, visited column by column. Inside pixels take their
// source pixel from the rectangle of the input; outside pixels are written (input
// or white) only when `writeOutside`, else they keep what the output holds.
void lensRect(ConstFrameView in, FrameView out, AreaRect rect, LensParams params,
              bool writeOutside) {
    const LensGeometry g = LensGeometry::of(rect.width, rect.height);
    const double index = refractiveIndex(params.refraction);
    for (int32_t x = 0; x < rect.width; ++x) {
        const LensColumn column = lensColumn(g, x);
        for (int32_t y = 0; y < rect.height; ++y) {
            const float dy = lensRowOffset(g, y);
            uint8_t* o = out.pixel(rect.x0 + x, rect.y0 + y);
            if (insideLens(column, dy)) {
                const LensSource s = lensSource(g, refractPoint(g, column.dx, dy, index));
                copyPixel(o, in.pixel(rect.x0 + s.x, rect.y0 + s.y));
            } else if (writeOutside) {
                if (params.keepSurroundings)
                    copyPixel(o, in.pixel(rect.x0 + x, rect.y0 + y));
                else
                    whitePixel(o);
            }
        }
    }
}

void lensWholeFrameReference(ConstFrameView in, FrameView out, LensParams params,
                             LensContext& /*context*/) {
    lensRect(in, out, AreaRect{0, 0, in.width, in.height}, params, true);
}

void lensEffectAreaReference(ConstFrameView in, FrameView out, AreaRect area, LensParams params,
                             LensContext& /*context*/) {
    fillLensSurroundings(in, out, params.keepSurroundings);
    if (area.width < 1 || area.height < 1) return;
    lensRect(in, out, area, params, false);
}

}  // namespace

void fillLensSurroundings(ConstFrameView in, FrameView out, bool keepSurroundings) {
    if (keepSurroundings) {
        copyFrame(in, out);
        return;
    }
    for (int32_t y = 0; y < out.height; ++y) std::memset(out.row(y), 255, out.rowBytes());
}

void fillLensSurroundings(ConstFrameView in, FrameView out, bool keepSurroundings,
                          SliceExecutor& slices) {
    const size_t rowBytes = out.rowBytes();
    slices.run(out.height, [&](int32_t begin, int32_t end) {
        for (int32_t y = begin; y < end; ++y) {
            if (keepSurroundings)
                copyRowBytes(out.row(y), in.row(y), rowBytes);
            else
                std::memset(out.row(y), 255, rowBytes);
        }
    });
}

const LensKernels& lensReferenceKernels() {
    static const LensKernels kernels{&lensWholeFrameReference, &lensEffectAreaReference};
    return kernels;
}

}  // namespace zk
