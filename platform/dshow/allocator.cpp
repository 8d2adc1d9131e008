/*
 * Lends out a fixed pool of media samples and takes them back. SetProperties must come before
 * Commit, and Commit before GetBuffer; Decommit closes the pool and wakes waiting callers. The
 * mutex guards the properties, the committed flag and the three vectors, where equal sizes of
 * samples_ and free_ mean that no sample is out. The pool's memory goes at Decommit if all samples
 * are home, otherwise when ReleaseBuffer brings back the last one.
 */
#include "platform/dshow/allocator.h"

CMemAllocator::CMemAllocator(const char* name, IUnknown* outer) : CUnknown(name, outer) {}

CMemAllocator::~CMemAllocator() {
    std::lock_guard lock(mutex_);
    freeMemoryLocked();
}

ComPtr<IMemAllocator> CMemAllocator::Create() {
    // A new object starts with a count of zero; the ComPtr constructor adds the first reference.
    return ComPtr<IMemAllocator>(static_cast<IMemAllocator*>(new CMemAllocator()));
}

HRESULT CMemAllocator::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IMemAllocator) return GetInterface(static_cast<IMemAllocator*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CMemAllocator::SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) {
    if (!request || !actual) return E_POINTER;
    std::lock_guard lock(mutex_);
    if (committed_) return VFW_E_ALREADY_COMMITTED;
    // Samples still out point into buffers of the old size, so the properties can't change until
    // they return.
    if (samples_.size() != free_.size()) return VFW_E_BUFFERS_OUTSTANDING;
    if (request->cBuffers < 0 || request->cbBuffer < 0 || request->cbPrefix < 0)
        return E_INVALIDARG;
    const LONG align = request->cbAlign <= 0 ? 1 : request->cbAlign;
    // A power of two shares no bits with its predecessor: 16 & 15 is 0, while 12 & 11 is 8 and is
    // refused.
    if ((align & (align - 1)) != 0) return hresultFromBits(0x8004020Eu);  // VFW_E_BADALIGN
    // Rounds the size up to a multiple of the alignment: 1000 bytes at 16 become 1008. The 64-bit
    // arithmetic keeps the sum from overflowing before the limit check.
    const int64_t rounded = (int64_t{request->cbBuffer} + align - 1) / align * align;
    if (rounded + request->cbPrefix > INT32_MAX) return E_OUTOFMEMORY;
    props_ = {request->cBuffers, static_cast<LONG>(rounded), align, request->cbPrefix};
    propsSet_ = true;
    *actual = props_;
    return S_OK;
}

HRESULT CMemAllocator::GetProperties(ALLOCATOR_PROPERTIES* props) {
    if (!props) return E_POINTER;
    std::lock_guard lock(mutex_);
    *props = props_;
    return S_OK;
}

HRESULT CMemAllocator::Commit() {
    std::lock_guard lock(mutex_);
    if (committed_) return S_OK;
    if (!propsSet_ || props_.cBuffers <= 0 || props_.cbBuffer <= 0) return VFW_E_SIZENOTSET;
    // Samples still out from an earlier commit keep their old buffers until they return.
    if (samples_.empty()) {
        try {
            for (LONG i = 0; i < props_.cBuffers; ++i) {
                // The prefix lies directly in front of the address the sample is given, and the
                // whole block starts zeroed.
                memory_.emplace_back(new BYTE[props_.cbPrefix + props_.cbBuffer]());
                samples_.push_back(std::make_unique<CMediaSample>(
                    this, memory_.back().get() + props_.cbPrefix, props_.cbBuffer));
                free_.push_back(samples_.back().get());
            }
        } catch (const std::bad_alloc&) {
            // A partly built pool is torn down completely, and committed_ stays false, so a later
            // Commit starts from empty.
            freeMemoryLocked();
            return E_OUTOFMEMORY;
        }
    }
    committed_ = true;
    return S_OK;
}

HRESULT CMemAllocator::Decommit() {
    std::lock_guard lock(mutex_);
    committed_ = false;
    if (samples_.size() == free_.size()) freeMemoryLocked();
    returned_.notify_all();  // waiters in GetBuffer give up
    return S_OK;
}

// The caller must hold mutex_. The samples go before the memory they point into, and the raw
// pointers in free_ go before the samples.
void CMemAllocator::freeMemoryLocked() {
    free_.clear();
    samples_.clear();
    memory_.clear();
}

HRESULT CMemAllocator::GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                                 DWORD flags) {
    if (!sample) return E_POINTER;
    *sample = nullptr;
    CMediaSample* s = nullptr;
    {
        std::unique_lock lock(mutex_);
        // Without AM_GBF_NOWAIT the caller sleeps until a sample is free or the pool is
        // decommitted; with it, an empty pool gives VFW_E_TIMEOUT at once.
        if (!(flags & AM_GBF_NOWAIT))
            returned_.wait(lock, [&] { return !committed_ || !free_.empty(); });
        if (!committed_) return VFW_E_NOT_COMMITTED;
        if (free_.empty()) return VFW_E_TIMEOUT;
        s = free_.back();
        free_.pop_back();
    }
    AddRef();  // released when the sample comes back
    // Clears what the previous user set on the recycled sample.
    s->ResetProperties();
    s->SetTime(start, start ? stop : nullptr);
    s->AddRef();
    *sample = s;
    return S_OK;
}

HRESULT CMemAllocator::ReleaseBuffer(IMediaSample* sample) {
    if (!sample) return E_POINTER;
    {
        std::lock_guard lock(mutex_);
        free_.push_back(static_cast<CMediaSample*>(sample));
        if (!committed_ && samples_.size() == free_.size()) freeMemoryLocked();
        returned_.notify_one();
    }
    // Called after the lock's scope has ended, because this may be the last reference and destroy
    // the allocator together with its mutex.
    Release();
    return S_OK;
}
