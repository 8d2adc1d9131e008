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

template <typename Byte>
BasicAgingRegion<Byte> regionOf(BasicFrameView<Byte> frame, AreaRect r) {
    return {frame.pixel(r.x0, r.y0), frame.stride, r.width, r.height};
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

void AgingEffect::startFrame(ConstFrameView in, FrameView out, AreaRect r) {
    // Movie colours read their setting when the frame starts; 0 leaves only the copy.
    const int32_t mode =
        isOn(kAgingEnableMovieColors) ? knownMovieColors(get(kAgingMovieColors)) : 0;
    kernels_.frameStart(in, out, r, mode, kernels_.movieColors, state_.generator, slices());
}

void AgingEffect::runPasses(FrameView out, AreaRect r, int64_t runLength) {
    const AgingRegion region = regionOf(out, r);
    // Each pass reads its settings when it starts.
    if (isOn(kAgingEnableScratches))
        kernels_.scratches(region, {get(kAgingMaximumScratches), runLength}, state_, slices());
    if (isOn(kAgingEnablePits)) kernels_.pits(region, pitsParams(), state_, slices());
    if (isOn(kAgingEnableDust)) kernels_.dust(region, dustParams(), state_, slices());
}

void AgingEffect::wholeFrame(ConstFrameView in, FrameView out) {
    const AreaRect whole{0, 0, in.width, in.height};
    startFrame(in, out, whole);
    runPasses(out, whole, get(kAgingScratchHeight));
}

void AgingEffect::effectAreaFrame(ConstFrameView in, FrameView out) {
    // An empty, inverted or out-of-frame area (stored values can hold one) is only copied.
    const auto area = areaInFrame(effectArea(), in.width, in.height);
    if (!area) {
        kernels_.frameStart(in, out, AreaRect{}, 0, kernels_.movieColors, state_.generator,
                            slices());
        return;
    }
    startFrame(in, out, *area);
    // A scratch keeps the share of the area's height that it has of the frame's.
    const int64_t runLength = int64_t{get(kAgingScratchHeight)} * area->height / in.height;
    runPasses(out, *area, runLength);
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
