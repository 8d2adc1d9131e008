#pragma once
// A push source for hosts and tests: one output pin offering a media type the
// host sets, and a streaming thread that, while the filter runs, takes a buffer
// from the downstream allocator, has the host fill it and delivers it.

#include <functional>
#include <thread>

#include "platform/dshow/base_filter.h"
#include "platform/dshow/base_pin.h"

// Fills one frame: S_OK delivers it, S_FALSE ends the stream (nothing delivered),
// a failure aborts the stream with that code.
using FrameProducer = std::function<HRESULT(BYTE* data, LONG size, int64_t frameIndex)>;

class CFrameSource : public CBaseFilter {
  public:
    CFrameSource();
    ~CFrameSource() override;
    static ComPtr<CFrameSource> Create();

    // The type offered and the producer; set while stopped and unconnected.
    void SetMediaType(const CMediaType& type);
    void SetProducer(FrameProducer producer);
    // Time stamps of frame n: n × duration to (n + 1) × duration (100 ns units).
    void SetFrameDuration(REFERENCE_TIME duration) { frameDuration_ = duration; }

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override;
    HRESULT Stop() override;

    // The result of the stream's last failing call (S_OK while none failed).
    HRESULT StreamResult() const { return streamResult_.load(); }
    // Frames delivered since the last start.
    int64_t FramesDelivered() const { return delivered_.load(); }

  private:
    class OutputPin;
    LONG frameBytes() const;
    void startStreaming();
    void stopStreaming();
    void streamLoop();

    CCritSec filterLock_;
    OutputPin* pin_;
    CMediaType type_;
    FrameProducer producer_;
    REFERENCE_TIME frameDuration_ = 400000;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<HRESULT> streamResult_{S_OK};
    std::atomic<int64_t> delivered_{0};
};
