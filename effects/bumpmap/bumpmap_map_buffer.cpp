#include "effects/bumpmap/bumpmap_map_buffer.h"

#include <cstring>
#include <new>

namespace zk {
namespace {

bool copyInto(PackedMap& to, const uint8_t* from, int32_t width, int32_t height) {
    const size_t bytes = packedMapBytes(width, height);
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[bytes]);
    if (!block) return false;
    std::memcpy(block.get(), from, bytes);
    to.bytes = std::move(block);
    to.width = width;
    to.height = height;
    return true;
}

}  // namespace

size_t packedMapBytes(int32_t width, int32_t height) {
    if (width < 1 || height < 1) return 0;
    size_t bytes = 0;
    if (__builtin_mul_overflow(static_cast<size_t>(width), static_cast<size_t>(height), &bytes) ||
        __builtin_mul_overflow(bytes, size_t{3}, &bytes) ||
        bytes > static_cast<size_t>(std::numeric_limits<ptrdiff_t>::max()))
        return 0;
    return bytes;
}

int32_t MapHandOver::stage(const uint8_t* buffer, int32_t width, int32_t height,
                           size_t readableBytes) {
    if (buffer == nullptr) return kMapNullBuffer;
    if (width < 1 || height < 1) return kMapRefused;
    // A byte count that cannot be addressed is refused like an unreadable buffer:
    // nothing changes and no short block is ever allocated.
    const size_t bytes = packedMapBytes(width, height);
    if (bytes == 0 || readableBytes < bytes) return kMapRefused;

    std::lock_guard<std::mutex> hold(lock_);
    staged_.release();
    if (!copyInto(staged_, buffer, width, height)) return kMapRefused;  // no map held now
    pending_ = true;
    return kMapOk;
}

MapHandOver::Refresh MapHandOver::refresh(PackedMap& current) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!staged_.held()) return Refresh::NoMap;
    if (pending_) {
        // Still pending after a failed copy: the next frame tries again.
        current.release();
        if (!copyInto(current, staged_.bytes.get(), staged_.width, staged_.height))
            return Refresh::Failed;
        pending_ = false;
    }
    return Refresh::Current;
}

size_t MapHandOver::stagedBytes() const {
    std::lock_guard<std::mutex> hold(lock_);
    return staged_.held() ? packedMapBytes(staged_.width, staged_.height) : 0;
}

}  // namespace zk
