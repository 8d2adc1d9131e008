// Glass Tile kernels that look the source rows and columns up in GlassTileMaps,
// and copy an already written output row where a row repeats its source row.
// Same bytes as the reference.

#include <cstring>

#include "effects/glasstile/glasstile_kernels.h"

namespace zk {
namespace {

void applyMaps(ConstFrameView in, FrameView out, AreaRect rect, const GlassTileMaps& maps) {
    const ptrdiff_t* columns = maps.columnOffsets();
    const size_t rowBytes = static_cast<size_t>(rect.width) * 3;
    for (int32_t y = 0; y < rect.height; ++y) {
        uint8_t* dst = out.pixel(rect.x0, rect.y0 + y);
        const int32_t same = maps.sameAsRow(y);
        if (same >= 0) {
            std::memcpy(dst, out.pixel(rect.x0, rect.y0 + same), rowBytes);
            continue;
        }
        const uint8_t* src = in.pixel(rect.x0, rect.y0 + maps.sourceRow(y));
        for (int32_t x = 0; x < rect.width; ++x)
            std::memcpy(dst + static_cast<size_t>(x) * 3, src + columns[x], 3);
    }
}

void glassTileWholeFrameMapped(ConstFrameView in, FrameView out, GlassTileParams params,
                               GlassTileMaps& maps) {
    if (!maps.prepare(in.width, in.height, params)) {
        glassTileReferenceKernels().wholeFrame(in, out, params, maps);
        return;
    }
    applyMaps(in, out, AreaRect{0, 0, in.width, in.height}, maps);
}

void glassTileEffectAreaMapped(ConstFrameView in, FrameView out, AreaRect area,
                               GlassTileParams params, GlassTileMaps& maps) {
    if (area.width < 1 || area.height < 1) {
        copyFrame(in, out);
        return;
    }
    if (!maps.prepare(area.width, area.height, params)) {
        glassTileReferenceKernels().effectArea(in, out, area, params, maps);
        return;
    }
    copyFrame(in, out);
    applyMaps(in, out, area, maps);
}

}  // namespace

const GlassTileKernels& glassTileMappedKernels() {
    static const GlassTileKernels kernels{&glassTileWholeFrameMapped, &glassTileEffectAreaMapped};
    return kernels;
}

}  // namespace zk
