#include "effects/rain/rain_effect.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "effects/rain/rain_rows.h"

namespace zk {

namespace {

// copyFrame with the rows split over the slices. Each slice copies its rows as one
// block where they are contiguous, as copyFrame does for the whole frame.
void copyFrameInSlices(ConstFrameView in, FrameView out, SliceExecutor& slices) {
    slices.run(in.height, [&](int32_t begin, int32_t end) {
        ConstFrameView from = in;
        FrameView to = out;
        from.base = in.row(begin);
        to.base = out.row(begin);
        from.height = to.height = end - begin;
        copyFrame(from, to);
    });
}

}  // namespace

RainEffect::RainEffect(const RainKernels& kernels) : Effect(rainDescriptor()), kernels_(kernels) {}

bool RainEffect::acceptsInputSize(int32_t width, int32_t height) const {
    return width >= kRainMinimumFrameSize && height >= kRainMinimumFrameSize;
}

void RainEffect::startStreaming() {
    // The stream starts with a fresh weather cycle, which also makes any reset a put
    // has asked for.
    weather_.reset();
    weatherResetPending_.store(false, std::memory_order_relaxed);
    buildState(frameWidth(), frameHeight());
}

void RainEffect::stopStreaming() {
    state_.release();
    stateReady_ = false;
    stateWidth_ = stateHeight_ = -1;
}

void RainEffect::afterPut(int field, int32_t previous) {
    // The put stores 1 for on; any other stored value (a load may hold 5) differs
    // from it, so the put switches the rain on and resets the cycle.
    if (field == kRainRandomRain && previous != 1 && get(field) == 1)
        weatherResetPending_.store(true, std::memory_order_release);
}

void RainEffect::buildState(int32_t width, int32_t height) {
    stateWidth_ = width;
    stateHeight_ = height;
    stateReady_ = acceptsInputSize(width, height) && allocateState(width, height);
}

bool RainEffect::stateFits(ConstFrameView in) {
    if (in.width != stateWidth_ || in.height != stateHeight_) buildState(in.width, in.height);
    return stateReady_;
}

RainEffect::FrameSettings RainEffect::frameSettings() const {
    // Loads store any value; a frame makes at most as many steps and drops as the
    // puts allow, so that a stored 2^31 cannot stall the stream.
    return {get(kRainRandomRain) != 0, std::min(get(kRainWaveSpeed), kRainMaxWaveSpeed),
            std::min(get(kRainDensity), kRainMaxDensity), effectArea()};
}

void RainEffect::simulate(const FrameSettings& s) {
    if (weatherResetPending_.exchange(false, std::memory_order_acquire)) weather_.reset();
    RainGrids& grids = state_.grids();
    if (s.randomRain) {
        const int32_t drops = weatherFrame(weather_, generator_);
        for (int32_t i = 0; i < drops; ++i) stampDrop(grids, generator_, weather_.dropStrength);
    } else {
        weather_.dropStrength = drawDropStrength(generator_);
        for (int32_t i = 0; i < s.density; ++i) stampDrop(grids, generator_, weather_.dropStrength);
    }
    if (s.waveSpeed >= 1)
        kernels_.waveStepsAndMap(grids, s.waveSpeed, state_.squares(), state_.map(), slices());
    else
        kernels_.displacementMap(grids, state_.squares(), state_.map(), slices());
}

void RainEffect::wholeFrame(ConstFrameView in, FrameView out) {
    const FrameSettings s = frameSettings();
    if (!stateFits(in)) {
        copyFrame(in, out);
        return;
    }
    simulate(s);
    // Blocks cover the pixels of even-width rows; an odd width's last column and
    // the rows' fill bytes come from the input.
    copyFillBytes(in, out);
    if (in.width % 2 != 0)
        for (int32_t y = 0; y < in.height; ++y)
            std::memcpy(out.pixel(in.width - 1, y), in.pixel(in.width - 1, y), 3);
    constexpr int64_t kAll = std::numeric_limits<int64_t>::max();
    kernels_.render(in, out, state_.map(), {0, kAll, 0, kAll}, slices());
}

void RainEffect::effectAreaFrame(ConstFrameView in, FrameView out) {
    const FrameSettings s = frameSettings();
    copyFrameInSlices(in, out, slices());
    const EffectArea& a = s.area;
    // A very small area freezes the simulation: nothing advances for this frame.
    if (int64_t{a.right} - a.left < 4 || int64_t{a.bottom} - a.top < 4) return;
    if (!stateFits(in)) return;
    simulate(s);
    // The test is inclusive and made on each block's first pixel only.
    const int64_t H = in.height;
    kernels_.render(in, out, state_.map(), {a.left, a.right, H - a.bottom, H - a.top}, slices());
}

size_t RainEffect::heldBytes() const {
    return state_.heldBytes();
}

std::unique_ptr<Effect> makeRainEffect() {
    return std::make_unique<RainEffect>();
}

std::unique_ptr<Effect> makeRainReferenceEffect() {
    return std::make_unique<RainEffect>(rainReferenceKernels());
}

}  // namespace zk
