#pragma once
// ByteStreamOnIStream, which lets the settings stores read and write any
// caller's storage stream (the platform's MemoryStream among them).

#include <cstdint>

#include "filters/stores/byte_stream.h"
#include "platform/com/memory_stream.h"
#include "platform/com/stream.h"

namespace zk {

// The two calls a stream record needs, answered by a caller's IStream. A read
// answering S_FALSE (fewer bytes at the end) counts as a success with fewer bytes.
class ByteStreamOnIStream : public ByteStream {
  public:
    explicit ByteStreamOnIStream(IStream& stream) : stream_(stream) {}
    HRESULT read(void* data, uint32_t count, uint32_t* done) override;
    HRESULT write(const void* data, uint32_t count, uint32_t* done) override;

  private:
    IStream& stream_;
};

}  // namespace zk
