#include "effects/aging/aging_effect.h"

#include <algorithm>

namespace zk {
namespace {

constexpr int32_t kMinimumFrameSize = 2;

// Stored values (registry, stream record) reach the passes unchecked; values
// outside an enumeration act as its default and counts are held to the put's range.
int32_t knownMovieColors(int32_t mode) {
    switch (mode) {
        case kColorAll:
        case kColorCh1:
        case kColorCh2:
        case kColorCh3:
        case kColorLuminance:
            return mode;
        default:
            return kColorAll;
    }
}

int32_t knownColorType(int32_t type) {
    return type == kNoiseRandom || type == kNoiseCustom ? type : kNoiseOriginal;
}

}  // namespace

AgingEffect::AgingEffect(const AgingKernels& kernels)
    : Effect(agingDescriptor()), kernels_(kernels) {
    seedGenerator(kDefaultGeneratorSeed);
}

bool AgingEffect::acceptsInputSize(int32_t width, int32_t height) const {
    return width >= kMinimumFrameSize && height >= kMinimumFrameSize;
}

void AgingEffect::clampOnConnect() {
    if (get(kAgingScratchHeight) > frameHeight()) store(kAgingScratchHeight, frameHeight());
}

void AgingEffect::startStreaming() {
    state_.dustBurst = 0;
    state_.pitsBurst = 0;
    state_.directions = kCompassSteps;
    const int64_t frameArea = int64_t{frameWidth()} * frameHeight();
    int64_t area = frameArea;
    if (effectAreaEnabled()) {
        const EffectArea a = effectArea();
        area = (int64_t{a.right} - a.left) * (int64_t{a.bottom} - a.top);
    }
    // A stored area larger than the frame cannot be processed; it must not give a
    // unit (and so counts) beyond what the whole frame gives.
    state_.densityUnit = std::min(agingDensityUnit(area), agingDensityUnit(frameArea));
}

NoiseParams AgingEffect::dustParams() const {
    return {isOn(kAgingRandomDust),
            isOn(kAgingRandomDustDensity),
            isOn(kAgingAlwaysAddDust),
            std::clamp(get(kAgingDustDensity), 0, 100),
            knownColorType(get(kAgingDustColorType)),
            get(kAgingDustColor)};
}

NoiseParams AgingEffect::pitsParams() const {
    return {isOn(kAgingRandomPits),
            isOn(kAgingRandomPitsDensity),
            isOn(kAgingAlwaysAddPits),
            std::clamp(get(kAgingPitsDensity), 0, 100),
            knownColorType(get(kAgingPitsColorType)),
            get(kAgingPitsColor)};
}

AgingPasses AgingEffect::passes(int64_t runLength) const {
    AgingPasses p;
    // Movie colours read their setting when the frame starts; 0 leaves only the copy.
    if (isOn(kAgingEnableMovieColors)) p.mode = knownMovieColors(get(kAgingMovieColors));
    if (isOn(kAgingEnableScratches))
        p.scratches = ScratchParams{get(kAgingMaximumScratches), runLength};
    if (isOn(kAgingEnablePits)) p.pits = pitsParams();
    if (isOn(kAgingEnableDust)) p.dust = dustParams();
    return p;
}

void AgingEffect::wholeFrame(ConstFrameView in, FrameView out) {
    const AreaRect whole{0, 0, in.width, in.height};
    kernels_.frame(in, out, whole, passes(get(kAgingScratchHeight)), kernels_, state_, slices());
}

void AgingEffect::effectAreaFrame(ConstFrameView in, FrameView out) {
    // An empty, inverted or out-of-frame area (stored values can hold one) is only copied.
    const auto area = areaInFrame(effectArea(), in.width, in.height);
    if (!area) {
        kernels_.frame(in, out, AreaRect{}, AgingPasses{}, kernels_, state_, slices());
        return;
    }
    // A scratch keeps the share of the area's height that it has of the frame's.
    const int64_t runLength = int64_t{get(kAgingScratchHeight)} * area->height / in.height;
    kernels_.frame(in, out, *area, passes(runLength), kernels_, state_, slices());
}

size_t AgingEffect::heldBytes() const {
    return sizeof(state_);
}

std::unique_ptr<Effect> makeAgingEffect() {
    return std::make_unique<AgingEffect>();
}

std::unique_ptr<Effect> makeAgingReferenceEffect() {
    return std::make_unique<AgingEffect>(agingReferenceKernels());
}

}  // namespace zk
