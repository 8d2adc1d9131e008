#pragma once
// Pictures and videos for the command's tests, written and read with FFmpeg's
// own libraries (not with the command under test).

#include <cstdint>
#include <string>
#include <vector>

namespace zk::test {

// RGB24 pixels, rows from the picture's top line, packed.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;

    uint8_t* at(int x, int y) { return rgb.data() + (static_cast<size_t>(y) * width + x) * 3; }
    const uint8_t* at(int x, int y) const {
        return rgb.data() + (static_cast<size_t>(y) * width + x) * 3;
    }
    bool operator==(const Picture&) const = default;
};

Picture randomPicture(int width, int height, uint32_t seed);
void writePng(const std::string& path, const Picture& picture);
// The first frame of any image or video file.
Picture readPicture(const std::string& path);

struct VideoFacts {
    int width = 0;
    int height = 0;
    int frames = 0;           // frames decoded
    std::string pixelFormat;  // FFmpeg's name of the decoded frames' format
};
VideoFacts probeVideo(const std::string& path);

}  // namespace zk::test
