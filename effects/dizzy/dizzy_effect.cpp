#include "effects/dizzy/dizzy_effect.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "effects/dizzy/dizzy_rows.h"

namespace zk {

namespace {

// Copies the input frame to the output in row slices, fill bytes included, except
// the pixels of `skip` when given. Rows outside `skip` go as blocks through
// copyFrame, which copies contiguous rows at once.
void copyAround(ConstFrameView in, FrameView out, const AreaRect* skip, SliceExecutor& slices) {
    const size_t rowBytes = in.rowBytes();
    const int32_t top = skip ? skip->y0 : in.height;
    const int32_t bottom = skip ? skip->y0 + skip->height : in.height;
    slices.run(in.height, [&](int32_t begin, int32_t end) {
        const auto copyRows = [&](int32_t first, int32_t last) {
            if (first >= last) return;
            ConstFrameView from = in;
            FrameView to = out;
            from.base = in.row(first);
            to.base = out.row(first);
            from.height = to.height = last - first;
            copyFrame(from, to);
        };
        copyRows(begin, std::min(end, top));
        for (int32_t y = std::max(begin, top); y < std::min(end, bottom); ++y) {
            const size_t left = static_cast<size_t>(skip->x0) * 3;
            const size_t right = left + static_cast<size_t>(skip->width) * 3;
            std::memcpy(out.row(y), in.row(y), left);
            std::memcpy(out.row(y) + right, in.row(y) + right, rowBytes - right);
        }
        copyRows(std::max(begin, bottom), end);
    });
}

}  // namespace

DizzyEffect::DizzyEffect(const DizzyKernels& kernels)
    : Effect(dizzyDescriptor()), kernels_(kernels) {}

void DizzyEffect::startStreaming() {
    buildImages(frameWidth(), frameHeight());
    t_ = 0.0;
}

void DizzyEffect::stopStreaming() {
    block_.reset();
    previous_ = next_ = nullptr;
    width_ = height_ = -1;
}

std::unique_ptr<uint8_t[]> DizzyEffect::allocateImages(size_t bytes) {
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[bytes]());
}

void DizzyEffect::buildImages(int32_t width, int32_t height) {
    block_.reset();
    previous_ = next_ = nullptr;
    width_ = width;
    height_ = height;
    blackImages_ = true;
    if (width <= 0 || height <= 0) return;
    // Two images of width × height pixels of 3 bytes; a size this process cannot
    // address counts as a failed allocation.
    const int64_t pixels = int64_t{width} * height;
    if (pixels > (std::numeric_limits<ptrdiff_t>::max() - 64) / 6) return;
    const size_t span = dizzyImageSpan(static_cast<size_t>(pixels) * 3);
    block_ = allocateImages(2 * span);
    if (!block_) return;
    previous_ = block_.get();
    next_ = block_.get() + span;
}

bool DizzyEffect::imagesFit(ConstFrameView in) {
    // A new frame size starts fresh images (black); the phase runs on.
    if (in.width != width_ || in.height != height_) buildImages(in.width, in.height);
    if (blackImages_) {
        downwards_ = in.stride < 0;
        blackImages_ = false;
    }
    return block_ != nullptr;
}

DizzyImages DizzyEffect::images() const {
    const ptrdiff_t row = static_cast<ptrdiff_t>(width_) * 3;
    if (!downwards_) return {previous_, next_, row};
    const ptrdiff_t top = static_cast<ptrdiff_t>(height_ - 1) * row;
    return {previous_ + top, next_ + top, -row};
}

DizzyEffect::FrameSettings DizzyEffect::frameSettings() const {
    // In double so that no stored value overflows the sum.
    const double zoom = (static_cast<double>(get(kDizzyZoomLevel)) + 1000.0) * 0.001;
    return {get(kDizzyRotationSpeed) * 0.001, zoom, effectArea()};
}

DizzyTransform DizzyEffect::frameTransform(const FrameSettings& s, int32_t w, int32_t h) {
    const DizzyTransform tf = dizzyTransform(w, h, t_, s.zoom);
    t_ += s.rotationStep;
    if (t_ > 5.7e6) t_ = 0.0;
    return tf;
}

void DizzyEffect::wholeFrame(ConstFrameView in, FrameView out) {
    const FrameSettings s = frameSettings();
    if (!imagesFit(in)) {
        copyFrame(in, out);
        return;
    }
    const DizzyTransform tf = frameTransform(s, in.width, in.height);
    const AreaRect frame{0, 0, in.width, in.height};
    kernels_.blend(in, images(), frame, tf, out, slices());
    // The result rows hold pixels only; the rows' fill bytes come from the input.
    copyFillBytes(in, out);
    exchangeImages();
}

void DizzyEffect::effectAreaFrame(ConstFrameView in, FrameView out) {
    const FrameSettings s = frameSettings();
    if (!imagesFit(in)) {
        copyFrame(in, out);
        return;
    }
    // An empty area, or one that stored values leave reaching outside the frame, is
    // only copied; the phase still advances and the images still exchange roles.
    const auto area = areaInFrame(s.area, in.width, in.height);
    // The output is the input around the area; the blend writes the area itself.
    copyAround(in, out, area ? &*area : nullptr, slices());
    const int32_t w = area ? area->width : 0;
    const int32_t h = area ? area->height : 0;
    const DizzyTransform tf = frameTransform(s, w, h);
    if (area) kernels_.blend(in, images(), *area, tf, out, slices());
    exchangeImages();
}

size_t DizzyEffect::heldBytes() const {
    const size_t imageBytes = 3 * static_cast<size_t>(width_) * static_cast<size_t>(height_);
    return block_ ? 2 * dizzyImageSpan(imageBytes) : 0;
}

std::unique_ptr<Effect> makeDizzyEffect() {
    return std::make_unique<DizzyEffect>();
}

std::unique_ptr<Effect> makeDizzyReferenceEffect() {
    return std::make_unique<DizzyEffect>(dizzyReferenceKernels());
}

}  // namespace zk
