#pragma once
// An image file read as a Bump Map height map.

#include <cstdint>
#include <string>
#include <vector>

namespace zk::cli {

// Laid out as a frame: packed BGR rows of exactly width × 3 bytes, the first row
// holding the picture's bottom line.
struct MapImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> bytes;
};

// The first frame of `path` (any image or video FFmpeg reads). Throws Failure.
MapImage readMapImage(const std::string& path);

}  // namespace zk::cli
