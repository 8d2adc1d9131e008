#pragma once
// The upstream end of a host's chain: a filter with one output pin that offers
// the host's frame type and delivers each frame on the caller's thread, in a
// sample of its own allocator (over the host's buffer when it is laid out as
// the pin carries frames, in either row order the type names). No streaming
// thread of its own.

#include "core/frame.h"
#include "core/slice_executor.h"
#include "hosts/common/host_buffer_allocator.h"
#include "platform/dshow/base_filter.h"
#include "platform/dshow/base_pin.h"

namespace zk::host {

class HostSource final : public CBaseFilter {
  public:
    HostSource();
    ~HostSource() override;
    static ComPtr<HostSource> Create();

    // The type offered, its frames packed as `layout` says with rows in `order`;
    // set while stopped and unconnected.
    void SetMediaType(const CMediaType& type, const FrameLayout& layout, RowOrder order);
    // Time stamps of frame n: n × duration to (n + 1) × duration (100 ns units).
    void SetFrameDuration(REFERENCE_TIME duration) { frameDuration_ = duration; }

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override;

    // Delivers `frame` (of the type's size) as frame number `index` of the
    // stream and answers what the downstream pin answered. A frame that is not
    // laid out as the type says is copied into the sample on `copySlices`.
    HRESULT Deliver(ConstFrameView frame, int64_t index, SliceExecutor& copySlices);

  private:
    class OutputPin;
    CCritSec filterLock_;
    OutputPin* pin_;
    CMediaType type_;
    FrameLayout layout_;
    RowOrder order_ = RowOrder::BottomUp;
    REFERENCE_TIME frameDuration_ = 400000;
    ComPtr<HostBufferAllocator> allocator_;
};

}  // namespace zk::host
