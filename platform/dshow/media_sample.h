#pragma once
// A media sample: a buffer with its data length, times, flags, stream id and an
// optional changed media type. A sample handed out by an allocator goes back to
// it when its last reference is released; a standalone sample owns its buffer and
// is deleted instead.

#include <atomic>
#include <memory>

#include "platform/dshow/interfaces.h"

class CMediaSample : public IMediaSample2 {
  public:
    // A sample of `allocator`'s pool over `buffer` (not owned); its last release
    // hands it back through the allocator's ReleaseBuffer.
    CMediaSample(IMemAllocator* allocator, BYTE* buffer, LONG size);
    // A standalone sample with its own zeroed buffer of `size` bytes.
    explicit CMediaSample(LONG size);
    virtual ~CMediaSample();
    CMediaSample(const CMediaSample&) = delete;
    CMediaSample& operator=(const CMediaSample&) = delete;

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT GetPointer(BYTE** buffer) override;
    LONG GetSize() override { return size_; }
    HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override;
    HRESULT SetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override;
    HRESULT IsSyncPoint() override { return flag(AM_SAMPLE_SPLICEPOINT); }
    HRESULT SetSyncPoint(BOOL on) override { return setFlag(AM_SAMPLE_SPLICEPOINT, on); }
    HRESULT IsPreroll() override { return flag(AM_SAMPLE_PREROLL); }
    HRESULT SetPreroll(BOOL on) override { return setFlag(AM_SAMPLE_PREROLL, on); }
    LONG GetActualDataLength() override { return actual_; }
    HRESULT SetActualDataLength(LONG length) override;
    HRESULT GetMediaType(AM_MEDIA_TYPE** type) override;
    HRESULT SetMediaType(AM_MEDIA_TYPE* type) override;
    HRESULT IsDiscontinuity() override { return flag(AM_SAMPLE_DATADISCONTINUITY); }
    HRESULT SetDiscontinuity(BOOL on) override { return setFlag(AM_SAMPLE_DATADISCONTINUITY, on); }
    HRESULT GetMediaTime(LONGLONG* start, LONGLONG* end) override;
    HRESULT SetMediaTime(LONGLONG* start, LONGLONG* end) override;
    HRESULT GetProperties(DWORD bytes, BYTE* properties) override;
    HRESULT SetProperties(DWORD bytes, const BYTE* properties) override;

    // Stream identifier of the sample (AM_STREAM_MEDIA unless set).
    void SetStreamId(DWORD id) { streamId_ = id; }
    // Back to the state of a fresh buffer: no times, flags or type. The data
    // length stays as it was (the whole buffer for a new sample).
    void ResetProperties();
    // Points a sample that does not own its buffer at another one (an allocator
    // whose samples wrap its client's memory); the data length becomes `size`.
    HRESULT SetBuffer(BYTE* buffer, LONG size);

  private:
    HRESULT flag(DWORD bit) const { return (flags_ & bit) ? S_OK : S_FALSE; }
    HRESULT setFlag(DWORD bit, BOOL on);

    IMemAllocator* allocator_;
    std::unique_ptr<BYTE[]> owned_;
    BYTE* buffer_;
    LONG size_;
    std::atomic<long> refs_{0};

    DWORD flags_ = 0;
    DWORD typeSpecificFlags_ = 0;
    LONG actual_;
    REFERENCE_TIME start_ = 0, stop_ = 0;
    bool mediaTimeValid_ = false;
    LONGLONG mediaStart_ = 0, mediaEnd_ = 0;
    DWORD streamId_ = AM_STREAM_MEDIA;
    AM_MEDIA_TYPE* mediaType_ = nullptr;
};
