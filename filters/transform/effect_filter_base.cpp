/*
 * Carries the effect through connection and streaming, and turns each sample pair into two frame
 * views before pixels are touched. Transform picks the 8-bit or 24-bit path, and both get their
 * views from FrameViews, which checks the buffer sizes first. The geometry must be set before
 * frames arrive, since the layout is computed from it again for each frame.
 */
#include "filters/transform/effect_filter_base.h"

#include <exception>

#include "core/frame_slices.h"

namespace zk {

EffectFilterBase::EffectFilterBase(const char* name, IUnknown* outer, const CLSID& clsid,
                                   std::unique_ptr<Effect> effect, HRESULT* phr)
    : EffectTransformCore(name, outer, clsid, phr), effect_(std::move(effect)) {}

void EffectFilterBase::SetFrameGeometry(int32_t width, int32_t height) {
    effect_->connectInput(width, height);
}

HRESULT EffectFilterBase::StartStreaming() {
    try {
        // A C++ exception must not cross the COM boundary, so a std::exception becomes E_FAIL here
        // and in StopStreaming.
        effect_->startStreaming();
    } catch (const std::exception&) {
        return E_FAIL;
    }
    return S_OK;
}

HRESULT EffectFilterBase::StopStreaming() {
    try {
        effect_->stopStreaming();
    } catch (const std::exception&) {
        return E_FAIL;
    }
    return S_OK;
}

HRESULT EffectFilterBase::Transform(IMediaSample* in, IMediaSample* out) {
    return InputBitCount() == 8 ? Transform8(in, out) : Transform24(in, out);
}

HRESULT EffectFilterBase::FrameViews(IMediaSample* in, IMediaSample* out, int bitsPerPixel,
                                     ConstFrameView& inView, FrameView& outView) {
    const LayoutResult layout = makeFrameLayout(FrameWidth(), FrameHeight(), bitsPerPixel);
    if (!layout.layout) return E_UNEXPECTED;
    const size_t bytes = layout.layout->bytes;
    // Negative sizes are tested before the cast, because -1 as size_t would pass for a huge
    // buffer. A 320 by 240 frame needs 76800 bytes at 8 bits and 230400 at 24 bits.
    if (in->GetSize() < 0 || static_cast<size_t>(in->GetSize()) < bytes || out->GetSize() < 0 ||
        static_cast<size_t>(out->GetSize()) < bytes)
        return VFW_E_BUFFER_OVERFLOW;
    BYTE* inData = nullptr;
    BYTE* outData = nullptr;
    HRESULT hr = in->GetPointer(&inData);
    if (SUCCEEDED(hr)) hr = out->GetPointer(&outData);
    if (FAILED(hr)) return hr;
    // Both views use the input's row order, so a top-down frame stays top-down in the output.
    const RowOrder order = InputRowOrder();
    inView = viewPacked(static_cast<const uint8_t*>(inData), *layout.layout, order);
    outView = viewPacked(outData, *layout.layout, order);
    return S_OK;
}

HRESULT EffectFilterBase::Transform8(IMediaSample* in, IMediaSample* out) {
    ConstFrameView from;
    FrameView to;
    const HRESULT hr = FrameViews(in, out, 8, from, to);
    if (FAILED(hr)) return hr;
    copyFrameSliced(from, to, effect_->slices());
    return S_OK;
}

HRESULT EffectFilterBase::Transform24(IMediaSample* in, IMediaSample* out) {
    ConstFrameView from;
    FrameView to;
    const HRESULT hr = FrameViews(in, out, 24, from, to);
    if (FAILED(hr)) return hr;
    copyFrameSliced(from, to, effect_->slices());
    // Unlike the 8-bit path, this one also sets the output's data length, after the pixels are
    // written.
    return SampleLength(in, out);
}

HRESULT EffectFilterBase::SampleLength(IMediaSample*, IMediaSample* out) {
    const LayoutResult layout = makeFrameLayout(FrameWidth(), FrameHeight(), 24);
    if (!layout.layout) return E_UNEXPECTED;
    const HRESULT hr = out->SetActualDataLength(static_cast<LONG>(layout.layout->bytes));
    return FAILED(hr) ? hr : S_OK;
}

}  // namespace zk
