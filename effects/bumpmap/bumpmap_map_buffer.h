#pragma once
// The still image a caller hands to the Bump Map filter as its height map. The
// caller's thread stages a copy under a lock; the streaming thread takes the staged
// copy over at the next frame that uses it. Neither keeps the caller's pointer.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>

#include "core/frame.h"

namespace zk {

// Result codes of the map hand-over, with the values of the interface's result codes.
inline constexpr int32_t kMapOk = 0;                                          // S_OK
inline constexpr int32_t kMapRefused = 1;                                     // S_FALSE
inline constexpr int32_t kMapNullBuffer = static_cast<int32_t>(0x80004003u);  // E_POINTER

// Readable size of a caller's buffer when the caller cannot tell it.
inline constexpr size_t kUnknownExtent = std::numeric_limits<size_t>::max();

// A packed map: height rows of exactly width × 3 bytes, the first row placed on the
// frame's first buffer row.
struct PackedMap {
    std::unique_ptr<uint8_t[]> bytes;
    int32_t width = -1;  // -1 × -1 while no map is held
    int32_t height = -1;

    bool held() const { return bytes != nullptr; }
    ConstFrameView view() const {
        return {bytes.get(), width, height, static_cast<ptrdiff_t>(width) * 3, 3};
    }
    void release() { *this = PackedMap{}; }
};

// Bytes of a width × height map, or 0 when the count cannot be addressed.
size_t packedMapBytes(int32_t width, int32_t height);

class MapHandOver {
  public:
    // Copies the caller's map and marks it pending. `readableBytes` is how much of
    // `buffer` the caller vouches for; fewer than width × height × 3 refuses the map.
    int32_t stage(const uint8_t* buffer, int32_t width, int32_t height,
                  size_t readableBytes = kUnknownExtent);

    enum class Refresh {
        NoMap,    // no map is held: the frame is the map
        Current,  // `current` holds the latest map
        Failed,   // a pending map could not be copied: no memory
    };
    // Streaming side: when a map is held and pending, copies it into `current`.
    Refresh refresh(PackedMap& current);
    // Bytes of the staged map.
    size_t stagedBytes() const;

  private:
    mutable std::mutex lock_;
    PackedMap staged_;
    bool pending_ = false;
};

}  // namespace zk
