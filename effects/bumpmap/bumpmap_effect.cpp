#include "effects/bumpmap/bumpmap_effect.h"

#include <cstring>
#include <new>

namespace zk {

BumpMapEffect::BumpMapEffect(const BumpMapKernels& kernels)
    : Effect(bumpMapDescriptor()), kernels_(kernels) {}

int32_t BumpMapEffect::SetMapBuffer(const uint8_t* pBuffer, int32_t lWidth, int32_t lHeight,
                                    size_t readableBytes) {
    return handOver_.stage(pBuffer, lWidth, lHeight, readableBytes);
}

void BumpMapEffect::afterPut(int field, int32_t /*previous*/) {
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

FrameView BumpMapEffect::bumpView() const {
    return {bump_.get(), bumpWidth_, bumpHeight_, static_cast<ptrdiff_t>(stride24(bumpWidth_)), 3};
}

void BumpMapEffect::startStreaming() {
    bump_.reset();
    bumpWidth_ = bumpHeight_ = 0;
    const LayoutResult made = makeFrameLayout(frameWidth(), frameHeight(), 24);
    if (!made.layout) return;  // no frame size: frames pass through
    bump_.reset(new (std::nothrow) uint8_t[made.layout->bytes]);
    if (!bump_) return;  // no memory: frames pass through
    bumpWidth_ = made.layout->width;
    bumpHeight_ = made.layout->height;
    if (handOver_.refresh(current_) == MapHandOver::Refresh::Current)
        placeBumpMap(current_.view(), get(kBumpXOffset), get(kBumpYOffset), bumpView());
    else
        std::memset(bump_.get(), 255, made.layout->bytes);  // flat white
}

bool BumpMapEffect::prepareFrame(ConstFrameView in) {
    // A bump source prepared for another frame size counts as none.
    if (!bump_ || bumpWidth_ != in.width || bumpHeight_ != in.height) return false;
    ConstFrameView map = in;
    if (get(kBumpUseBuffer) != 0) {
        switch (handOver_.refresh(current_)) {
            case MapHandOver::Refresh::NoMap:
                break;
            case MapHandOver::Refresh::Current:
                map = current_.view();
                break;
            case MapHandOver::Refresh::Failed:
                return false;
        }
    }
    placeBumpMap(map, get(kBumpXOffset), get(kBumpYOffset), bumpView());
    return true;
}

bool BumpMapEffect::reserveWorkRows(int32_t width) {
    if (width <= workRowsWidth_) return true;
    workRows_.reset(new (std::nothrow) uint8_t[3 * static_cast<size_t>(width)]);
    workRowsWidth_ = workRows_ ? width : 0;
    return workRows_ != nullptr;
}

void BumpMapEffect::shade(ConstFrameView in, FrameView out, AreaRect rect) {
    refreshLighting();
    shadeBumpRect(in, out, bumpView(), rect, lighting_, get(kBumpAmbient), kernels_,
                  workRows_.get());
}

void BumpMapEffect::wholeFrame(ConstFrameView in, FrameView out) {
    if (!prepareFrame(in) || !reserveWorkRows(in.width)) {
        copyFrame(in, out);
        return;
    }
    // The routine writes pixels only; the rows' fill bytes complete the output frame.
    copyFillBytes(in, out);
    shade(in, out, AreaRect{0, 0, in.width, in.height});
}

void BumpMapEffect::effectAreaFrame(ConstFrameView in, FrameView out) {
    const bool ready = prepareFrame(in);
    copyFrame(in, out);
    const auto area = areaInFrame(effectArea(), in.width, in.height);
    if (!ready || !area || !reserveWorkRows(area->width)) return;
    shade(in, out, *area);
}

std::unique_ptr<Effect> makeBumpMapEffect() {
    return std::make_unique<BumpMapEffect>();
}

std::unique_ptr<Effect> makeBumpMapReferenceEffect() {
    return std::make_unique<BumpMapEffect>(bumpMapReferenceKernels());
}

}  // namespace zk
