#pragma once
// An image file read as a Bump Map height map, laid out as the filter's
// SetMapBuffer takes it.

#include <cstdint>
#include <string>
#include <vector>

#include "core/frame.h"

namespace zk::host {

// Packed BGR rows of exactly width × 3 bytes, the first row holding the
// picture's bottom line.
struct MapImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> bytes;

    ConstFrameView view() const {
        return {bytes.data(), width, height, static_cast<ptrdiff_t>(width) * 3, 3};
    }
};

// A PNG file of any kind as a map: palettes and greys become their colours and
// alpha is dropped, as FFmpeg's conversion to 24-bit BGR gives them; 16-bit
// samples keep their high byte (FFmpeg dithers them). Throws HostFailure naming
// the file and the problem.
// A FIFO, device or directory is refused at once ("not a regular file"): the
// file is looked at without waiting, so nobody is held in an open.
MapImage readPngMap(const std::string& path);

// Throws HostFailure unless `path` is a regular file that can be opened, looked
// at without waiting (what every map reader checks first).
void requireRegularFile(const std::string& path);

}  // namespace zk::host
