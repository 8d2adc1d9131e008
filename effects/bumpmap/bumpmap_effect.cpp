#include "effects/bumpmap/bumpmap_effect.h"

namespace zk {

BumpMapEffect::BumpMapEffect(const BumpMapKernels& kernels)
    : Effect(bumpMapDescriptor()), kernels_(kernels) {}

int32_t BumpMapEffect::SetMapBuffer(const uint8_t* pBuffer, int32_t lWidth, int32_t lHeight,
                                    size_t readableBytes) {
    return handOver_.stage(pBuffer, lWidth, lHeight, readableBytes);
}

void BumpMapEffect::afterStore(int field) {
    // A put, a registry load and a stream load all change the lighting.
    switch (field) {
        case kBumpLightAngle:
        case kBumpElevation:
        case kBumpDepth:
        case kBumpInvert:
            // Release: the streaming side that sees the flag also sees the new value.
            lightingChanged_.store(true, std::memory_order_release);
            break;
        default:
            break;
    }
}

void BumpMapEffect::clampOnConnect() {
    // The offset puts clamp against the new frame size.
    put(kBumpXOffset, get(kBumpXOffset));
    put(kBumpYOffset, get(kBumpYOffset));
}

void BumpMapEffect::refreshLighting() {
    if (!lightingChanged_.exchange(false, std::memory_order_acq_rel)) return;
    lighting_ = computeBumpLighting(get(kBumpLightAngle), get(kBumpElevation), get(kBumpDepth),
                                    get(kBumpInvert) != 0);
}

void BumpMapEffect::startStreaming() {
    // The bump source is rebuilt from the map source on every frame before it is
    // read, so preparing it means fixing its size; the memory a frame walk needs is
    // reserved by the first frame of the stream and kept.
    work_.release();
    bumpWidth_ = bumpHeight_ = 0;
    const LayoutResult made = makeFrameLayout(frameWidth(), frameHeight(), 24);
    if (!made.layout) return;  // no frame size: frames pass through
    bumpWidth_ = made.layout->width;
    bumpHeight_ = made.layout->height;
    handOver_.refresh(current_);  // a pending map is taken over at stream start
}

size_t BumpMapEffect::heldBytes() const {
    const size_t current = current_.held() ? packedMapBytes(current_.width, current_.height) : 0;
    return current + handOver_.stagedBytes() + work_.heldBytes();
}

std::optional<ConstFrameView> BumpMapEffect::prepareFrame(ConstFrameView in) {
    // A bump source prepared for another frame size counts as none.
    if (bumpWidth_ == 0 || bumpWidth_ != in.width || bumpHeight_ != in.height) return std::nullopt;
    if (get(kBumpUseBuffer) == 0) return in;
    switch (handOver_.refresh(current_)) {
        case MapHandOver::Refresh::NoMap:
            return in;
        case MapHandOver::Refresh::Current:
            return current_.view();
        case MapHandOver::Refresh::Failed:
            break;
    }
    return std::nullopt;
}

bool BumpMapEffect::shade(ConstFrameView in, FrameView out, ConstFrameView map, AreaRect rect) {
    refreshLighting();
    const BumpFrame frame{
        in, out, map, get(kBumpXOffset), get(kBumpYOffset), rect, lighting_, get(kBumpAmbient)};
    return kernels_.frame(frame, kernels_, slices(), work_);
}

void BumpMapEffect::wholeFrame(ConstFrameView in, FrameView out) {
    const auto map = prepareFrame(in);
    if (!map || !shade(in, out, *map, AreaRect{0, 0, in.width, in.height})) copyFrame(in, out);
}

void BumpMapEffect::effectAreaFrame(ConstFrameView in, FrameView out) {
    const auto map = prepareFrame(in);
    const auto area = areaInFrame(effectArea(), in.width, in.height);
    // The frame walk copies what lies outside the area; without it the copy stands.
    if (!map || !area || !shade(in, out, *map, *area)) copyFrame(in, out);
}

std::unique_ptr<Effect> makeBumpMapEffect() {
    return std::make_unique<BumpMapEffect>();
}

std::unique_ptr<Effect> makeBumpMapReferenceEffect() {
    return std::make_unique<BumpMapEffect>(bumpMapReferenceKernels());
}

}  // namespace zk
