#pragma once
// The seeking pass-through of a transform: an object, aggregated by the output
// pin, whose IMediaSeeking forwards every call to the pin connected upstream of
// the filter's input pin.

#include "platform/dshow/interfaces.h"

class CPosPassThru : public CUnknown, public IMediaSeeking {
  public:
    // `input` is the filter's input pin; `renderer` marks a renderer's pass-through.
    CPosPassThru(const char* name, IUnknown* outer, HRESULT* phr, IPin* input,
                 bool renderer = false);

    ZK_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    HRESULT GetCapabilities(DWORD* caps) override;
    HRESULT CheckCapabilities(DWORD* caps) override;
    HRESULT IsFormatSupported(const GUID* format) override;
    HRESULT QueryPreferredFormat(GUID* format) override;
    HRESULT GetTimeFormat(GUID* format) override;
    HRESULT IsUsingTimeFormat(const GUID* format) override;
    HRESULT SetTimeFormat(const GUID* format) override;
    HRESULT GetDuration(LONGLONG* duration) override;
    HRESULT GetStopPosition(LONGLONG* stop) override;
    HRESULT GetCurrentPosition(LONGLONG* current) override;
    HRESULT ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                              const GUID* sourceFormat) override;
    HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                         DWORD stopFlags) override;
    HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) override;
    HRESULT GetAvailable(LONGLONG* earliest, LONGLONG* latest) override;
    HRESULT SetRate(double rate) override;
    HRESULT GetRate(double* rate) override;
    HRESULT GetPreroll(LONGLONG* preroll) override;

  private:
    // The upstream pin's IMediaSeeking, or an error when there is none.
    HRESULT upstream(ComPtr<IMediaSeeking>& seeking);
    template <class F>
    HRESULT forward(F call) {
        ComPtr<IMediaSeeking> seeking;
        const HRESULT hr = upstream(seeking);
        return FAILED(hr) ? hr : call(seeking.get());
    }

    IPin* input_;
    bool renderer_;
};
