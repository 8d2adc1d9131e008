/*
 * Keeps one media buffer as a COM object together with the properties that travel with it, and
 * gives it back or deletes itself when the last reference goes. The single setters and the bulk
 * SetProperties work on the same fields, and flags_ ties them together: GetTime trusts start_ and
 * stop_ only while their bits are set there, so SetTime changes value and bit as a pair. Media
 * times have a separate valid mark, mediaTimeValid_. Only the reference count is atomic; the other
 * fields rely on the holders of the sample not to change them at the same time.
 */
#include "platform/dshow/media_sample.h"

#include <algorithm>
#include <cstring>

#include "platform/dshow/allocator.h"

CMediaSample::CMediaSample(IMemAllocator* allocator, BYTE* buffer, LONG size)
    : allocator_(allocator), buffer_(buffer), size_(size), actual_(size) {}

// owned_ is declared ahead of buffer_ in the class, so it is already filled when buffer_ takes its
// address; swapping the two declarations would break this. A size of 0 still allocates one byte,
// while size_ and actual_ stay 0.
CMediaSample::CMediaSample(LONG size)
    : allocator_(nullptr),
      owned_(new BYTE[size > 0 ? size : 1]()),
      buffer_(owned_.get()),
      size_(size),
      actual_(size) {}

CMediaSample::~CMediaSample() {
    DeleteMediaType(mediaType_);
}

HRESULT CMediaSample::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IMediaSample || riid == IID_IMediaSample2)
        return GetInterface(static_cast<IMediaSample2*>(this), ppv);
    return E_NOINTERFACE;
}

ULONG CMediaSample::AddRef() {
    // The count starts at 0, so the first AddRef returns 1. Relaxed order is enough because taking
    // a reference publishes no data.
    return static_cast<ULONG>(refs_.fetch_add(1, std::memory_order_relaxed) + 1);
}

ULONG CMediaSample::Release() {
    // The count is kept in a local because the sample may be deleted, or handed out again by its
    // allocator, before the return. The acquire-release order makes writes done under other
    // references visible to the thread that drops the last one.
    const long left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) {
        if (allocator_)
            allocator_->ReleaseBuffer(this);
        else
            delete this;
    }
    return static_cast<ULONG>(left);
}

void CMediaSample::ResetProperties() {
    flags_ = 0;
    typeSpecificFlags_ = 0;
    start_ = stop_ = 0;
    mediaTimeValid_ = false;
    streamId_ = AM_STREAM_MEDIA;
    DeleteMediaType(mediaType_);
    // Cleared because the destructor and the next SetMediaType delete whatever this points to.
    mediaType_ = nullptr;
}

HRESULT CMediaSample::SetBuffer(BYTE* buffer, LONG size) {
    // owned_ doubles as the mark of a standalone sample, whose buffer_ must keep pointing into its
    // own memory.
    if (owned_) return E_UNEXPECTED;
    if (size < 0) return E_INVALIDARG;
    buffer_ = buffer;
    size_ = size;
    actual_ = size;
    return S_OK;
}

HRESULT CMediaSample::GetPointer(BYTE** buffer) {
    if (!buffer) return E_POINTER;
    *buffer = buffer_;
    return S_OK;
}

HRESULT CMediaSample::GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) {
    if (!start || !stop) return E_POINTER;
    if (!(flags_ & AM_SAMPLE_TIMEVALID)) return VFW_E_SAMPLE_TIME_NOT_SET;
    *start = start_;
    // With a start but no stop the caller still gets an interval one unit long: a start of 500
    // gives a stop of 501. The separate success code tells this from a real stop time.
    if (!(flags_ & AM_SAMPLE_STOPVALID)) {
        *stop = start_ + 1;
        return VFW_S_NO_STOP_TIME;
    }
    *stop = stop_;
    return S_OK;
}

HRESULT CMediaSample::SetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) {
    // Both bits go first, so a null start removes both times, and a stop given without a start is
    // ignored.
    flags_ &= ~(AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID);
    if (start) {
        start_ = *start;
        flags_ |= AM_SAMPLE_TIMEVALID;
        if (stop) {
            stop_ = *stop;
            flags_ |= AM_SAMPLE_STOPVALID;
        }
    }
    return S_OK;
}

HRESULT CMediaSample::setFlag(DWORD bit, BOOL on) {
    flags_ = on ? (flags_ | bit) : (flags_ & ~bit);
    return S_OK;
}

HRESULT CMediaSample::SetActualDataLength(LONG length) {
    if (length < 0 || length > size_) return VFW_E_BUFFER_OVERFLOW;
    actual_ = length;
    return S_OK;
}

HRESULT CMediaSample::GetMediaType(AM_MEDIA_TYPE** type) {
    if (!type) return E_POINTER;
    *type = nullptr;
    // S_FALSE passes SUCCEEDED, so a caller has to look at the pointer or the exact code before
    // using the type.
    if (!mediaType_) return S_FALSE;
    *type = CreateMediaType(mediaType_);
    return *type ? S_OK : E_OUTOFMEMORY;
}

HRESULT CMediaSample::SetMediaType(AM_MEDIA_TYPE* type) {
    DeleteMediaType(mediaType_);
    mediaType_ = nullptr;
    // Cleared before the copy is tried, so running out of memory leaves no type and no flag
    // announcing one.
    flags_ &= ~AM_SAMPLE_TYPECHANGED;
    if (!type) return S_OK;
    mediaType_ = CreateMediaType(type);
    if (!mediaType_) return E_OUTOFMEMORY;
    flags_ |= AM_SAMPLE_TYPECHANGED;
    return S_OK;
}

HRESULT CMediaSample::GetMediaTime(LONGLONG* start, LONGLONG* end) {
    if (!start || !end) return E_POINTER;
    if (!mediaTimeValid_) return VFW_E_MEDIA_TIME_NOT_SET;
    *start = mediaStart_;
    *end = mediaEnd_;
    return S_OK;
}

HRESULT CMediaSample::SetMediaTime(LONGLONG* start, LONGLONG* end) {
    if (!start) {
        mediaTimeValid_ = false;
        return S_OK;
    }
    // Checked before anything is written, so a start without an end leaves the earlier media times
    // in place.
    if (!end) return E_POINTER;
    mediaStart_ = *start;
    mediaEnd_ = *end;
    mediaTimeValid_ = true;
    return S_OK;
}

HRESULT CMediaSample::GetProperties(DWORD bytes, BYTE* properties) {
    if (!properties) return E_POINTER;
    if (bytes > sizeof(AM_SAMPLE2_PROPERTIES)) return E_INVALIDARG;
    AM_SAMPLE2_PROPERTIES p{};
    // cbData tells how many bytes were asked for, and a short request receives just the leading
    // fields. pMediaType and pbBuffer go out as the sample's own pointers, so the caller must not
    // free them.
    p.cbData = bytes;
    p.dwTypeSpecificFlags = typeSpecificFlags_;
    p.dwSampleFlags = flags_;
    p.lActual = actual_;
    p.tStart = start_;
    p.tStop = stop_;
    p.dwStreamId = streamId_;
    p.pMediaType = mediaType_;
    p.pbBuffer = buffer_;
    p.cbBuffer = size_;
    std::memcpy(properties, &p, bytes);
    return S_OK;
}

HRESULT CMediaSample::SetProperties(DWORD bytes, const BYTE* properties) {
    if (!properties) return E_POINTER;
    AM_SAMPLE2_PROPERTIES p{};
    if (bytes < sizeof(DWORD) || bytes > sizeof p) return E_INVALIDARG;
    std::memcpy(&p, properties, bytes);
    // Only the fields that lie wholly within both the given bytes and cbData count.
    const size_t meant = std::min<size_t>(bytes, p.cbData);
    // With 16 bytes given and a cbData of 12, meant is 12: dwSampleFlags ends at 12 and counts,
    // while lActual ends at 16 and is left alone.
    const auto covers = [&](size_t offset, size_t size) { return offset + size <= meant; };
    // The range and buffer checks all come before the first assignment, so a call they reject
    // changes nothing. The buffer pointer and size may be repeated here but not changed.
    if (covers(offsetof(AM_SAMPLE2_PROPERTIES, lActual), sizeof p.lActual) &&
        (p.lActual < 0 || p.lActual > size_))
        return VFW_E_BUFFER_OVERFLOW;
    if (covers(offsetof(AM_SAMPLE2_PROPERTIES, pbBuffer), sizeof p.pbBuffer) &&
        p.pbBuffer != buffer_)
        return E_INVALIDARG;
    if (covers(offsetof(AM_SAMPLE2_PROPERTIES, cbBuffer), sizeof p.cbBuffer) && p.cbBuffer != size_)
        return E_INVALIDARG;
    if (covers(offsetof(AM_SAMPLE2_PROPERTIES, dwTypeSpecificFlags), sizeof(DWORD)))
        typeSpecificFlags_ = p.dwTypeSpecificFlags;
    if (covers(offsetof(AM_SAMPLE2_PROPERTIES, dwSampleFlags), sizeof(DWORD)))
        flags_ = p.dwSampleFlags;
    if (covers(offsetof(AM_SAMPLE2_PROPERTIES, lActual), sizeof(LONG))) actual_ = p.lActual;
    if (covers(offsetof(AM_SAMPLE2_PROPERTIES, tStart), sizeof(REFERENCE_TIME))) start_ = p.tStart;
    if (covers(offsetof(AM_SAMPLE2_PROPERTIES, tStop), sizeof(REFERENCE_TIME))) stop_ = p.tStop;
    if (covers(offsetof(AM_SAMPLE2_PROPERTIES, dwStreamId), sizeof(DWORD)))
        streamId_ = p.dwStreamId;
    if (covers(offsetof(AM_SAMPLE2_PROPERTIES, pMediaType), sizeof p.pMediaType)) {
        DeleteMediaType(mediaType_);
        mediaType_ = nullptr;
        // flags_ already holds the incoming flags at this point, since that field lies before
        // pMediaType in the structure. A type sent without AM_SAMPLE_TYPECHANGED is not stored.
        if (p.pMediaType && (flags_ & AM_SAMPLE_TYPECHANGED)) {
            mediaType_ = CreateMediaType(p.pMediaType);
            if (!mediaType_) return E_OUTOFMEMORY;
        }
    }
    return S_OK;
}
