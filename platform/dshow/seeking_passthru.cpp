/*
 * Answers seeking calls by handing them to the neighbour upstream. Each call looks that neighbour
 * up anew: the input pin names its connected peer, the peer is asked for IMediaSeeking, and the
 * arguments and the result pass through unchanged. Nothing is cached, so a reconnection between
 * two calls takes effect at the next one. When the lookup fails, its error is the answer and the
 * caller's output parameters are not written.
 */
#include "platform/dshow/seeking_passthru.h"

// The input pin is kept as a plain pointer without a reference, so it must outlive this object.
CPosPassThru::CPosPassThru(const char* name, IUnknown* outer, HRESULT*, IPin* input, bool renderer)
    : CUnknown(name, outer), input_(input), renderer_(renderer) {}

HRESULT CPosPassThru::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// The error tells the two cases apart: VFW_E_NOT_CONNECTED for an input pin without a peer,
// E_NOTIMPL when there is no input pin or the peer offers no seeking.
HRESULT CPosPassThru::upstream(ComPtr<IMediaSeeking>& seeking) {
    if (!input_) return E_NOTIMPL;
    ComPtr<IPin> peer;
    if (FAILED(input_->ConnectedTo(peer.put())) || !peer) return VFW_E_NOT_CONNECTED;
    // The peer pin itself is asked, so where its filter uses a pass-through too, the call climbs
    // one more step.
    if (FAILED(peer->QueryInterface(IID_IMediaSeeking, seeking.putVoid())) || !seeking)
        return E_NOTIMPL;
    return S_OK;
}

HRESULT CPosPassThru::GetCapabilities(DWORD* caps) {
    return forward([&](IMediaSeeking* s) { return s->GetCapabilities(caps); });
}
HRESULT CPosPassThru::CheckCapabilities(DWORD* caps) {
    return forward([&](IMediaSeeking* s) { return s->CheckCapabilities(caps); });
}
HRESULT CPosPassThru::IsFormatSupported(const GUID* format) {
    return forward([&](IMediaSeeking* s) { return s->IsFormatSupported(format); });
}
HRESULT CPosPassThru::QueryPreferredFormat(GUID* format) {
    return forward([&](IMediaSeeking* s) { return s->QueryPreferredFormat(format); });
}
HRESULT CPosPassThru::GetTimeFormat(GUID* format) {
    return forward([&](IMediaSeeking* s) { return s->GetTimeFormat(format); });
}
HRESULT CPosPassThru::IsUsingTimeFormat(const GUID* format) {
    return forward([&](IMediaSeeking* s) { return s->IsUsingTimeFormat(format); });
}
HRESULT CPosPassThru::SetTimeFormat(const GUID* format) {
    return forward([&](IMediaSeeking* s) { return s->SetTimeFormat(format); });
}
HRESULT CPosPassThru::GetDuration(LONGLONG* duration) {
    return forward([&](IMediaSeeking* s) { return s->GetDuration(duration); });
}
HRESULT CPosPassThru::GetStopPosition(LONGLONG* stop) {
    return forward([&](IMediaSeeking* s) { return s->GetStopPosition(stop); });
}
HRESULT CPosPassThru::GetCurrentPosition(LONGLONG* current) {
    // A renderer would answer from the samples it has shown; a transform asks upstream.
    return forward([&](IMediaSeeking* s) { return s->GetCurrentPosition(current); });
}
HRESULT CPosPassThru::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                        const GUID* sourceFormat) {
    // The conversion is left to the upstream pin, since no time format is kept here.
    return forward([&](IMediaSeeking* s) {
        return s->ConvertTimeFormat(target, targetFormat, source, sourceFormat);
    });
}
HRESULT CPosPassThru::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                   DWORD stopFlags) {
    // Both position pointers go on as they are, so whatever the upstream pin writes back lands
    // directly in the caller's variables.
    return forward(
        [&](IMediaSeeking* s) { return s->SetPositions(current, currentFlags, stop, stopFlags); });
}
HRESULT CPosPassThru::GetPositions(LONGLONG* current, LONGLONG* stop) {
    return forward([&](IMediaSeeking* s) { return s->GetPositions(current, stop); });
}
HRESULT CPosPassThru::GetAvailable(LONGLONG* earliest, LONGLONG* latest) {
    return forward([&](IMediaSeeking* s) { return s->GetAvailable(earliest, latest); });
}
HRESULT CPosPassThru::SetRate(double rate) {
    // The rate is not remembered here; GetRate asks upstream again.
    return forward([&](IMediaSeeking* s) { return s->SetRate(rate); });
}
HRESULT CPosPassThru::GetRate(double* rate) {
    return forward([&](IMediaSeeking* s) { return s->GetRate(rate); });
}
HRESULT CPosPassThru::GetPreroll(LONGLONG* preroll) {
    return forward([&](IMediaSeeking* s) { return s->GetPreroll(preroll); });
}
