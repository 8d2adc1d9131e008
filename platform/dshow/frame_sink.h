#pragma once
// A renderer for hosts and tests: one input pin that accepts video with a
// VIDEOINFOHEADER (or what the host's check accepts), hands every delivered
// sample to a host callback and reports EC_COMPLETE at end of stream.

#include <functional>

#include "platform/dshow/base_filter.h"
#include "platform/dshow/base_pin.h"

// One delivered sample: its data and properties. The answer goes back upstream
// (S_OK, or S_FALSE to ask for no more samples).
using FrameConsumer =
    std::function<HRESULT(const BYTE* data, LONG length, const AM_SAMPLE2_PROPERTIES& props)>;
using MediaTypeCheck = std::function<HRESULT(const CMediaType& type)>;

class CFrameSink : public CBaseFilter {
  public:
    CFrameSink();
    ~CFrameSink() override;
    static ComPtr<CFrameSink> Create();

    void SetConsumer(FrameConsumer consumer);
    // Replaces the default check (video, FORMAT_VideoInfo, a whole VIDEOINFOHEADER).
    void SetMediaTypeCheck(MediaTypeCheck check);
    // An allocator the input pin offers upstream instead of a memory allocator of its own.
    void SetAllocator(IMemAllocator* allocator);

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override;
    HRESULT Stop() override;
    HRESULT Pause() override;

    int64_t FramesReceived() const { return received_.load(); }
    int EndOfStreamCount() const { return endOfStreams_.load(); }

  private:
    class InputPin;
    InputPin* pin_;
    CCritSec filterLock_;
    CCritSec receiveLock_;
    FrameConsumer consumer_;
    MediaTypeCheck check_;
    std::atomic<int64_t> received_{0};
    std::atomic<int> endOfStreams_{0};
};
