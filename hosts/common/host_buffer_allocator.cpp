/*
 * Lends out a single sample again and again, pointing it at the host's buffer or at one allocated
 * on demand. The calls go SetProperties, Commit, optionally setTarget, then GetBuffer and
 * ReleaseBuffer in turn for each frame. One mutex guards the size, the two state flags and both
 * buffer pointers.
 */
#include "hosts/common/host_buffer_allocator.h"

#include <new>

namespace zk::host {

HostBufferAllocator::HostBufferAllocator()
    : CUnknown("host buffer allocator", nullptr), sample_(this, nullptr, 0) {}

HostBufferAllocator::~HostBufferAllocator() = default;

ComPtr<HostBufferAllocator> HostBufferAllocator::Create() {
    return ComPtr<HostBufferAllocator>(new HostBufferAllocator());
}

HRESULT HostBufferAllocator::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IMemAllocator) return GetInterface(static_cast<IMemAllocator*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

void HostBufferAllocator::setTarget(uint8_t* buffer) {
    std::lock_guard lock(mutex_);
    target_ = buffer;
}

HRESULT HostBufferAllocator::SetProperties(ALLOCATOR_PROPERTIES* request,
                                           ALLOCATOR_PROPERTIES* actual) {
    if (!request || !actual) return E_POINTER;
    std::lock_guard lock(mutex_);
    if (committed_) return VFW_E_ALREADY_COMMITTED;
    if (sampleOut_) return VFW_E_BUFFERS_OUTSTANDING;
    if (request->cbBuffer <= 0 || request->cbPrefix != 0) return E_INVALIDARG;
    // GetBuffer allocates only when there is no buffer, so one of the old size must go here. An
    // unchanged size keeps it.
    if (request->cbBuffer != bufferBytes_) own_.reset();
    bufferBytes_ = request->cbBuffer;
    *actual = {1, bufferBytes_, 1, 0};
    return S_OK;
}

HRESULT HostBufferAllocator::GetProperties(ALLOCATOR_PROPERTIES* props) {
    if (!props) return E_POINTER;
    std::lock_guard lock(mutex_);
    *props = {1, bufferBytes_, 1, 0};
    return S_OK;
}

HRESULT HostBufferAllocator::Commit() {
    std::lock_guard lock(mutex_);
    if (bufferBytes_ <= 0) return VFW_E_SIZENOTSET;
    committed_ = true;
    return S_OK;
}

HRESULT HostBufferAllocator::Decommit() {
    std::lock_guard lock(mutex_);
    // This only stops further GetBuffer calls: a sample still out keeps its memory.
    committed_ = false;
    return S_OK;
}

HRESULT HostBufferAllocator::GetBuffer(IMediaSample** sample, REFERENCE_TIME* start,
                                       REFERENCE_TIME* stop, DWORD) {
    if (!sample) return E_POINTER;
    *sample = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (!committed_) return VFW_E_NOT_COMMITTED;
        // Refuses at once instead of waiting, and the flags argument does not change that.
        if (sampleOut_) return VFW_E_TIMEOUT;
        if (!target_ && !own_) {
            own_.reset(new (std::nothrow) uint8_t[bufferBytes_]());
            if (!own_) return E_OUTOFMEMORY;
        }
        // The address is fixed at this moment, so a later setTarget affects the next sample and
        // not the one going out.
        sample_.SetBuffer(target_ ? target_ : own_.get(), bufferBytes_);
        sampleOut_ = true;
    }
    // The sample is a member of this object, so the allocator must live as long as the sample is
    // out.
    AddRef();  // released when the sample comes back
    sample_.ResetProperties();
    sample_.SetTime(start, start ? stop : nullptr);
    sample_.AddRef();
    *sample = &sample_;
    return S_OK;
}

HRESULT HostBufferAllocator::ReleaseBuffer(IMediaSample* sample) {
    if (sample != &sample_) return E_INVALIDARG;
    {
        std::lock_guard lock(mutex_);
        sampleOut_ = false;
    }
    // Done after the lock is gone: this may be the last reference, and the mutex would then be
    // destroyed while held.
    Release();
    return S_OK;
}

}  // namespace zk::host
