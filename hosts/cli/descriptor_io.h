#pragma once
// An FFmpeg I/O context that writes to and seeks in a file descriptor it does
// not own, so that a muxer writes the output's temporary file without opening
// anything by name.

#include <memory>

extern "C" {
#include <libavformat/avio.h>
}

namespace zk::cli {

struct DescriptorIoFree {
    void operator()(AVIOContext* io) const;
};
using DescriptorIoPtr = std::unique_ptr<AVIOContext, DescriptorIoFree>;

// Writing starts at the descriptor's current offset. Throws Failure when out of memory.
DescriptorIoPtr openDescriptorIo(int fd);

}  // namespace zk::cli
