#pragma once
// The memory allocator: a pool of equal buffers, each wrapped in a media sample.
// GetBuffer waits for a free sample; a sample returns to the pool when its last
// reference goes. Every sample handed out keeps the allocator alive.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/dshow/interfaces.h"
#include "platform/dshow/media_sample.h"

class CMemAllocator : public CUnknown, public IMemAllocator {
  public:
    explicit CMemAllocator(const char* name = "memory allocator", IUnknown* outer = nullptr);
    ~CMemAllocator() override;
    // A new allocator with one reference.
    static ComPtr<IMemAllocator> Create();

    ZK_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    HRESULT SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;
    HRESULT GetProperties(ALLOCATOR_PROPERTIES* props) override;
    HRESULT Commit() override;
    HRESULT Decommit() override;
    HRESULT GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                      DWORD flags) override;
    HRESULT ReleaseBuffer(IMediaSample* sample) override;

  private:
    void freeMemoryLocked();

    std::mutex mutex_;
    std::condition_variable returned_;
    ALLOCATOR_PROPERTIES props_{};
    bool propsSet_ = false;
    bool committed_ = false;
    std::vector<std::unique_ptr<BYTE[]>> memory_;
    std::vector<std::unique_ptr<CMediaSample>> samples_;
    std::vector<CMediaSample*> free_;
};
