/*
 * Keeps a stream's contents in a byte vector with one read/write position that Read, Write and
 * Seek share. Read and Write start at that position and advance it by the bytes moved, so data
 * just written is read back only after a Seek. The position may lie beyond the end; Write and
 * SetSize grow the vector, up to 2 GiB.
 */
#include "platform/com/memory_stream.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace zk {
namespace {

// Records and graph files are small; a stream this large is a caller's mistake.
constexpr uint64_t kMaxStreamBytes = uint64_t{1} << 31;

}  // namespace

HRESULT MemoryStream::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    // Both identifiers get the same pointer, since IStream derives from ISequentialStream; the
    // cast selects that base before the address becomes a void pointer.
    if (riid == IID_IStream || riid == IID_ISequentialStream)
        return GetInterface(static_cast<IStream*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT MemoryStream::Read(void* pv, ULONG cb, ULONG* read) {
    if (read) *read = 0;
    if (!pv && cb) return STG_E_INVALIDPOINTER;
    // The comparison keeps the unsigned subtraction from wrapping when the position is past the
    // end.
    const uint64_t available = position_ < bytes_.size() ? bytes_.size() - position_ : 0;
    const auto n = static_cast<ULONG>(std::min<uint64_t>(cb, available));
    if (n) std::memcpy(pv, bytes_.data() + position_, n);
    position_ += n;
    if (read) *read = n;
    return S_OK;
}

HRESULT MemoryStream::Write(const void* pv, ULONG cb, ULONG* written) {
    if (written) *written = 0;
    if (!pv && cb) return STG_E_INVALIDPOINTER;
    if (position_ + cb > kMaxStreamBytes) return STG_E_MEDIUMFULL;
    try {
        // After a seek past the end, resize fills the gap with zeros: with 4 bytes held and
        // position 10, writing 2 gives 12 bytes, 4 to 9 zero. If it throws, contents and position
        // are unchanged.
        if (position_ + cb > bytes_.size()) bytes_.resize(position_ + cb);
    } catch (const std::bad_alloc&) {
        return STG_E_INSUFFICIENTMEMORY;
    }
    if (cb) std::memcpy(bytes_.data() + position_, pv, cb);
    position_ += cb;
    if (written) *written = cb;
    return S_OK;
}

HRESULT MemoryStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) {
    int64_t base = 0;
    switch (origin) {
        case STREAM_SEEK_SET:
            break;
        case STREAM_SEEK_CUR:
            base = static_cast<int64_t>(position_);
            break;
        case STREAM_SEEK_END:
            base = static_cast<int64_t>(bytes_.size());
            break;
        default:
            return STG_E_INVALIDFUNCTION;
    }
    // Moves before the start or beyond the size limit are refused before the sum
    // is formed, so it cannot overflow.
    if (move.QuadPart < -base || move.QuadPart > static_cast<int64_t>(kMaxStreamBytes))
        return STG_E_SEEKERROR;
    const int64_t target = base + move.QuadPart;
    if (target > static_cast<int64_t>(kMaxStreamBytes)) return STG_E_SEEKERROR;
    position_ = static_cast<uint64_t>(target);
    if (newPosition) newPosition->QuadPart = position_;
    return S_OK;
}

HRESULT MemoryStream::SetSize(ULARGE_INTEGER newSize) {
    if (newSize.QuadPart > kMaxStreamBytes) return STG_E_MEDIUMFULL;
    try {
        // The position stays put, so shrinking can leave it past the end.
        bytes_.resize(newSize.QuadPart);
    } catch (const std::bad_alloc&) {
        return STG_E_INSUFFICIENTMEMORY;
    }
    return S_OK;
}

HRESULT MemoryStream::Stat(STATSTG* stat, DWORD) {
    if (!stat) return STG_E_INVALIDPOINTER;
    *stat = STATSTG{};
    stat->type = STGTY_STREAM;
    stat->cbSize.QuadPart = bytes_.size();
    return S_OK;
}

}  // namespace zk
