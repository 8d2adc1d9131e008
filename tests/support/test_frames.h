#pragma once
// Owned frames for tests: a packed bottom-up buffer with guard bytes around it,
// so that a routine writing outside the frame is caught.

#include <cstdint>
#include <vector>

#include "core/frame.h"

namespace zk::test {

class TestFrame {
  public:
    TestFrame(int32_t width, int32_t height, int bitsPerPixel = 24);
    FrameView view();
    ConstFrameView view() const;
    uint8_t* data() { return storage_.data() + kGuard; }
    const uint8_t* data() const { return storage_.data() + kGuard; }
    size_t bytes() const { return layout_.bytes; }
    const FrameLayout& layout() const { return layout_; }
    int32_t width() const { return layout_.width; }
    int32_t height() const { return layout_.height; }
    // Fills every byte (fill bytes too) with a deterministic pseudo-random sequence.
    void fillRandom(uint32_t seed);
    void fill(uint8_t value);
    // Pixel bytes at column x of buffer row y.
    uint8_t* pixel(int32_t x, int32_t y) { return view().pixel(x, y); }
    // True when the guard bytes are as they were made.
    bool guardsIntact() const;
    std::vector<uint8_t> contents() const { return {data(), data() + bytes()}; }

  private:
    static constexpr size_t kGuard = 64;
    FrameLayout layout_;
    std::vector<uint8_t> storage_;
};

// Index of the first differing byte of two equal-sized frames, or -1.
int64_t firstDifference(const TestFrame& a, const TestFrame& b);

}  // namespace zk::test
