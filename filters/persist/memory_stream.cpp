#include "filters/persist/memory_stream.h"

#include <algorithm>

namespace zk {

HRESULT ByteStreamOnIStream::read(void* data, uint32_t count, uint32_t* done) {
    ULONG got = 0;
    const HRESULT hr = stream_.Read(data, count, &got);
    // Clamped to `count`, so a stream that reports more than was asked cannot make the caller
    // trust bytes beyond its buffer.
    if (done) *done = FAILED(hr) ? 0 : std::min<ULONG>(got, count);
    // Other success codes, such as S_FALSE at the end of a stream, become S_OK; a short read shows
    // only in `done`.
    return FAILED(hr) ? hr : S_OK;
}

HRESULT ByteStreamOnIStream::write(const void* data, uint32_t count, uint32_t* done) {
    ULONG put = 0;
    const HRESULT hr = stream_.Write(data, count, &put);
    if (done) *done = FAILED(hr) ? 0 : std::min<ULONG>(put, count);
    if (FAILED(hr)) return hr;
    // A stream that takes fewer bytes without saying why has not stored the record.
    return put < count ? STG_E_MEDIUMFULL : S_OK;
}

}  // namespace zk
