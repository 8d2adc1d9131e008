/*
 * Lets FFmpeg write through a file descriptor that is already open. openDescriptorIo packs the
 * descriptor into the opaque pointer of an AVIOContext, and the callbacks writePacket and seekTo
 * unpack it to call write, lseek or fstat. Freeing the context leaves the descriptor open.
 */
#include "hosts/cli/descriptor_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "hosts/cli/errors.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

namespace zk::cli {
namespace {

constexpr int kBufferBytes = 1 << 16;

int descriptorOf(void* opaque) {
    return static_cast<int>(reinterpret_cast<intptr_t>(opaque));
}

int writePacket(void* opaque, uint8_t* data, int size) {
    const int fd = descriptorOf(opaque);
    int done = 0;
    while (done < size) {
        // write may take fewer bytes than asked, so each pass goes on from done.
        const ssize_t n = ::write(fd, data + done, static_cast<size_t>(size - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return AVERROR(errno);
        // Without this, a write that makes no progress would loop forever.
        if (n == 0) return AVERROR(ENOSPC);
        done += static_cast<int>(n);
    }
    return done;
}

int64_t seekTo(void* opaque, int64_t offset, int whence) {
    const int fd = descriptorOf(opaque);
    // A size query must not move the file position, hence fstat rather than lseek.
    if (whence & AVSEEK_SIZE) {
        struct stat st {};
        return ::fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : AVERROR(errno);
    }
    const off_t at = ::lseek(fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : static_cast<int64_t>(at);
}

}  // namespace

void DescriptorIoFree::operator()(AVIOContext* io) const {
    if (!io) return;
    // FFmpeg may have replaced the buffer since openDescriptorIo, and avio_context_free does not
    // free it.
    av_freep(&io->buffer);
    avio_context_free(&io);
}

DescriptorIoPtr openDescriptorIo(int fd) {
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferBytes));
    if (!buffer) throw Failure("out of memory");
    AVIOContext* io = avio_alloc_context(buffer, kBufferBytes, 1,
                                         reinterpret_cast<void*>(static_cast<intptr_t>(fd)),
                                         nullptr, writePacket, seekTo);
    if (!io) {
        av_free(buffer);
        throw Failure("out of memory");
    }
    return DescriptorIoPtr(io);
}

}  // namespace zk::cli
