/*
 * Connects the Glass Tile settings to the kernel table given at construction. Each frame reads the
 * settings afresh and passes them to a kernel with the slice executor and the effect's maps.
 */
#include "effects/glasstile/glasstile_effect.h"

namespace zk {

GlassTileEffect::GlassTileEffect(const GlassTileKernels& kernels)
    : Effect(glassTileDescriptor()), kernels_(kernels) {}

GlassTileParams GlassTileEffect::params() const {
    return {get(kGlassTileTileWidth), get(kGlassTileTileHeight), get(kGlassTileRefraction)};
}

void GlassTileEffect::wholeFrame(ConstFrameView in, FrameView out) {
    // The routine writes pixels only; the rows' fill bytes complete the output frame.
    copyFillBytes(in, out);
    // The context lives for one call but refers to maps_, so maps built for this frame serve the
    // next.
    GlassTileContext context{slices(), maps_};
    kernels_.wholeFrame(in, out, params(), context);
}

void GlassTileEffect::effectAreaFrame(ConstFrameView in, FrameView out) {
    const auto area = areaInFrame(effectArea(), in.width, in.height);
    // With no area inside the frame there is nothing to tile, and the output is the input
    // unchanged.
    if (!area) {
        copyFrame(in, out);
        return;
    }
    GlassTileContext context{slices(), maps_};
    kernels_.effectArea(in, out, *area, params(), context);
}

size_t GlassTileEffect::heldBytes() const {
    return maps_.heldBytes();
}

std::unique_ptr<Effect> makeGlassTileEffect() {
    return std::make_unique<GlassTileEffect>();
}

std::unique_ptr<Effect> makeGlassTileReferenceEffect() {
    return std::make_unique<GlassTileEffect>(glassTileReferenceKernels());
}

}  // namespace zk
