/*
 * Draws a synthetic clip from the frame number and size alone, so every run gives the same
 * pictures. TestClip keeps its position in index_, which next and readInto share: mixing the two
 * calls walks through one sequence without repeating a frame. Both report the end once frameCount
 * frames have been drawn.
 */
#include "hosts/cli/test_clip.h"

#include <algorithm>

#include "hosts/cli/ffmpeg_util.h"

namespace zk::cli {
namespace {

// Three bytes without padding, in the memory order of a packed BGR frame, so a row can be
// addressed as an array of these.
struct Bgr {
    uint8_t b, g, r;
};

// White, yellow, cyan, green, magenta, red, blue, black.
constexpr Bgr kBars[8] = {{255, 255, 255}, {0, 255, 255}, {255, 255, 0}, {0, 255, 0},
                          {255, 0, 255},   {0, 0, 255},   {255, 0, 0},   {0, 0, 0}};

// Three bands from the top: colour bars scrolling left, a colour gradient with a
// grey ramp drifting through it, and a checkerboard with a bright square moving
// across it.
void drawFrame(AVFrame* frame, int64_t t) {
    const int32_t w = frame->width;
    const int32_t h = frame->height;
    const int32_t band1 = std::max(1, h / 3);
    const int32_t band2 = std::max(band1, 2 * h / 3);
    // The lower bound of 1, here and in the other sizes, keeps very small frames from dividing by
    // zero.
    const int64_t span = std::max(1, w - 1);
    const int32_t cell = std::max(2, std::min(w, h) / 15);
    const int32_t box = std::max(1, (h - band2) / 2);
    const int64_t travel = std::max(1, w - box);
    const int64_t boxX = (t * 7) % (2 * travel);
    // A triangle wave: the box runs right, then back. At 640x480, box is 80 and travel 560; at t =
    // 100 boxX is 700, so boxLeft is 1120 - 700 = 420.
    const int64_t boxLeft = boxX < travel ? boxX : 2 * travel - boxX;
    const int32_t boxTop = band2 + (h - band2 - box) / 2;

    for (int32_t y = 0; y < h; ++y) {
        auto* px =
            reinterpret_cast<Bgr*>(frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0]);
        for (int32_t x = 0; x < w; ++x) {
            if (y < band1) {
                // The bars move left 4 pixels a frame and wrap. At width 640 a bar is 80 wide, so
                // frame 20 is shifted by exactly one bar.
                const int64_t xs = (x + t * 4) % w;
                px[x] = kBars[xs * 8 / w];
            } else if (y < band2) {
                const int64_t rowSpan = std::max(1, band2 - band1 - 1);
                const auto red = static_cast<uint8_t>(255 * x / span);
                const auto green = static_cast<uint8_t>(255 * (y - band1) / rowSpan);
                const auto blue = static_cast<uint8_t>((t * 6 + x / 2) & 255);
                px[x] = {blue, green, red};
            } else {
                const bool inBox =
                    x >= boxLeft && x < boxLeft + box && y >= boxTop && y < boxTop + box;
                const bool light = ((x + t) / cell + (y - band2) / cell) % 2 == 0;
                const uint8_t v = light ? 230 : 20;
                px[x] = inBox ? Bgr{40, 220, 255} : Bgr{v, v, v};
            }
        }
    }
}

class TestClip : public FrameSource {
  public:
    TestClip(int32_t width, int32_t height, int64_t frames)
        : info_{width, height, {kTestClipRate, 1}, frames}, frame_(allocBgrFrame(width, height)) {}

    const ClipInfo& info() const override { return info_; }

    const AVFrame* next() override {
        if (index_ >= info_.frameCount) return nullptr;
        drawFrame(frame_.get(), index_++);
        // The caller gets the clip's own frame, which the following next call draws over.
        return frame_.get();
    }

    bool readInto(AVFrame* into) override {
        if (index_ >= info_.frameCount) return false;
        drawFrame(into, index_++);
        return true;
    }

  private:
    ClipInfo info_;
    FramePtr frame_;
    int64_t index_ = 0;
};

}  // namespace

std::unique_ptr<FrameSource> makeTestClip(int32_t width, int32_t height, int64_t frames) {
    return std::make_unique<TestClip>(width, height, frames);
}

}  // namespace zk::cli
