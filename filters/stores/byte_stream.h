#pragma once
// The byte stream a stream record is saved to and loaded from: the two calls of a
// storage stream that the record needs.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/com/hresult.h"

namespace zk {

class ByteStream {
  public:
    virtual ~ByteStream() = default;
    // Reads up to `count` bytes. Reaching the end is not an error: fewer bytes
    // arrive and the answer is still a success code. `done` may be null.
    virtual HRESULT read(void* data, uint32_t count, uint32_t* done) = 0;
    // Writes `count` bytes; any answer but a failure means all were written.
    virtual HRESULT write(const void* data, uint32_t count, uint32_t* done) = 0;
};

// A stream over a byte vector, for tests and for hosts that keep records in memory.
class MemoryByteStream : public ByteStream {
  public:
    MemoryByteStream() = default;
    explicit MemoryByteStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

    HRESULT read(void* data, uint32_t count, uint32_t* done) override;
    HRESULT write(const void* data, uint32_t count, uint32_t* done) override;

    const std::vector<uint8_t>& bytes() const { return bytes_; }
    std::size_t position() const { return position_; }
    void rewind() { position_ = 0; }

  private:
    std::vector<uint8_t> bytes_;
    std::size_t position_ = 0;
};

}  // namespace zk
