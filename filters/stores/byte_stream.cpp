/*
 * Reads and writes share one cursor over the vector, so each call starts where the last one ended
 * and written data can be read back after a rewind.
 */
#include "filters/stores/byte_stream.h"

#include <algorithm>
#include <cstring>

namespace zk {

HRESULT MemoryByteStream::read(void* data, uint32_t count, uint32_t* done) {
    // position_ stays at or below the size, so this subtraction cannot wrap.
    const size_t n = std::min<size_t>(count, bytes_.size() - position_);
    if (n) std::memcpy(data, bytes_.data() + position_, n);
    position_ += n;
    if (done) *done = static_cast<uint32_t>(n);
    return S_OK;
}

HRESULT MemoryByteStream::write(const void* data, uint32_t count, uint32_t* done) {
    const auto* in = static_cast<const uint8_t*>(data);
    // Writing 4 bytes at position 2 of a 5-byte vector grows it to 6.
    if (position_ + count > bytes_.size()) bytes_.resize(position_ + count);
    std::copy(in, in + count, bytes_.begin() + static_cast<std::ptrdiff_t>(position_));
    position_ += count;
    if (done) *done = count;
    return S_OK;
}

}  // namespace zk
