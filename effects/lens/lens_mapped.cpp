// Lens kernels that look the source positions up in a LensSourceMap instead of
// refracting every pixel of every frame. Same bytes as the reference.

#include <cstring>

#include "effects/lens/lens_kernels.h"

namespace zk {
namespace {

// Pixels [begin, end) of a row outside the lens: the input's pixels or white.
void writeSurroundings(uint8_t* dst, const uint8_t* src, int32_t begin, int32_t end, bool keep) {
    if (begin >= end) return;
    const size_t at = static_cast<size_t>(begin) * 3;
    const size_t bytes = static_cast<size_t>(end - begin) * 3;
    if (keep)
        std::memcpy(dst + at, src + at, bytes);
    else
        std::memset(dst + at, 255, bytes);
}

void applyMap(ConstFrameView in, FrameView out, AreaRect rect, bool keep, bool writeOutside,
              const LensSourceMap& map) {
    const uint8_t* origin = in.pixel(rect.x0, rect.y0);
    for (int32_t y = 0; y < rect.height; ++y) {
        const uint8_t* src = in.pixel(rect.x0, rect.y0 + y);
        uint8_t* dst = out.pixel(rect.x0, rect.y0 + y);
        const LensSourceMap::Span span = map.span(y);
        const int32_t* offsets = map.offsets(y);
        if (writeOutside) {
            writeSurroundings(dst, src, 0, span.begin, keep);
            writeSurroundings(dst, src, span.end, rect.width, keep);
        }
        for (int32_t x = span.begin; x < span.end; ++x) {
            const int32_t offset = offsets[x];
            if (offset != LensSourceMap::kOutside)
                std::memcpy(dst + static_cast<size_t>(x) * 3, origin + offset, 3);
            else if (writeOutside)
                writeSurroundings(dst, src, x, x + 1, keep);
        }
    }
}

void lensWholeFrameMapped(ConstFrameView in, FrameView out, LensParams params, LensSourceMap& map) {
    if (!map.prepare(in.width, in.height, params.refraction, in.stride)) {
        lensReferenceKernels().wholeFrame(in, out, params, map);
        return;
    }
    applyMap(in, out, AreaRect{0, 0, in.width, in.height}, params.keepSurroundings, true, map);
}

void lensEffectAreaMapped(ConstFrameView in, FrameView out, AreaRect area, LensParams params,
                          LensSourceMap& map) {
    if (area.width < 1 || area.height < 1) {
        fillLensSurroundings(in, out, params.keepSurroundings);
        return;
    }
    if (!map.prepare(area.width, area.height, params.refraction, in.stride)) {
        lensReferenceKernels().effectArea(in, out, area, params, map);
        return;
    }
    fillLensSurroundings(in, out, params.keepSurroundings);
    applyMap(in, out, area, params.keepSurroundings, false, map);
}

}  // namespace

const LensKernels& lensMappedKernels() {
    static const LensKernels kernels{&lensWholeFrameMapped, &lensEffectAreaMapped};
    return kernels;
}

}  // namespace zk
