#pragma once
// The allocator at either end of a host's chain: one sample, which wraps the
// host's own frame buffer when the host has one laid out as the pins carry
// frames (packed rows, the picture's bottom line first), and a buffer of the
// allocator's own otherwise. So a frame enters the first filter and leaves the
// last one without a copy by the graph.

#include <memory>
#include <mutex>

#include "platform/dshow/interfaces.h"
#include "platform/dshow/media_sample.h"

namespace zk::host {

class HostBufferAllocator final : public CUnknown, public IMemAllocator {
  public:
    HostBufferAllocator();
    ~HostBufferAllocator() override;
    static ComPtr<HostBufferAllocator> Create();

    ZK_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // The buffer the next sample wraps (at least the negotiated buffer size);
    // null: the allocator's own buffer.
    void setTarget(uint8_t* buffer);

    // One buffer of the requested size, alignment 1, no prefix.
    HRESULT SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;
    HRESULT GetProperties(ALLOCATOR_PROPERTIES* props) override;
    HRESULT Commit() override;
    HRESULT Decommit() override;
    // VFW_E_TIMEOUT while the one sample is out: frames go through one at a time.
    HRESULT GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                      DWORD flags) override;
    HRESULT ReleaseBuffer(IMediaSample* sample) override;

  private:
    std::mutex mutex_;
    LONG bufferBytes_ = 0;
    bool committed_ = false;
    bool sampleOut_ = false;
    uint8_t* target_ = nullptr;
    std::unique_ptr<uint8_t[]> own_;
    CMediaSample sample_;
};

}  // namespace zk::host
