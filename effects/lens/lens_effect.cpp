#include "effects/lens/lens_effect.h"

namespace zk {

LensEffect::LensEffect(const LensKernels& kernels) : Effect(lensDescriptor()), kernels_(kernels) {}

LensParams LensEffect::params() const {
    return {get(kLensRefraction), get(kLensKeepOriginalSurroundings) != 0};
}

void LensEffect::wholeFrame(ConstFrameView in, FrameView out) {
    // The routine writes pixels only; the rows' fill bytes complete the output frame.
    copyFillBytes(in, out);
    LensContext context{slices(), map_};
    kernels_.wholeFrame(in, out, params(), context);
}

void LensEffect::effectAreaFrame(ConstFrameView in, FrameView out) {
    const LensParams p = params();
    const auto area = areaInFrame(effectArea(), in.width, in.height);
    if (!area) {
        // An empty, inverted or out-of-frame area shows only the fill.
        fillLensSurroundings(in, out, p.keepSurroundings, slices());
        return;
    }
    LensContext context{slices(), map_};
    kernels_.effectArea(in, out, *area, p, context);
}

size_t LensEffect::heldBytes() const {
    return map_.heldBytes();
}

std::unique_ptr<Effect> makeLensEffect() {
    return std::make_unique<LensEffect>();
}

std::unique_ptr<Effect> makeLensReferenceEffect() {
    return std::make_unique<LensEffect>(lensReferenceKernels());
}

}  // namespace zk
