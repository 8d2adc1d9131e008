/*
 * Gives tests a frame whose pixel bytes lie between two guard areas, ways to fill it, and a
 * byte-by-byte comparison.
 */
#include "tests/support/test_frames.h"

#include <cstring>
#include <stdexcept>

namespace zk::test {

namespace {
constexpr uint8_t kGuardByte = 0xA5;
}

TestFrame::TestFrame(int32_t width, int32_t height, int bitsPerPixel) {
    const LayoutResult made = makeFrameLayout(width, height, bitsPerPixel);
    if (!made.layout) throw std::invalid_argument(made.error);
    layout_ = *made.layout;
    // The pixels start as guard bytes too, until a fill overwrites them.
    storage_.assign(layout_.bytes + 2 * kGuard, kGuardByte);
}

FrameView TestFrame::view() {
    return viewPacked(data(), layout_);
}
ConstFrameView TestFrame::view() const {
    return viewPacked(data(), layout_);
}

void TestFrame::fillRandom(uint32_t seed) {
    // Adding 1 gives seed 0 a nonzero state; from zero, the shifts and xors would produce nothing
    // but zeros.
    uint32_t state = seed * 2654435761u + 1;
    for (size_t i = 0; i < layout_.bytes; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        data()[i] = static_cast<uint8_t>(state >> 24);
    }
}

void TestFrame::fill(uint8_t value) {
    std::memset(data(), value, layout_.bytes);
}

bool TestFrame::guardsIntact() const {
    for (size_t i = 0; i < kGuard; ++i)
        if (storage_[i] != kGuardByte || storage_[kGuard + layout_.bytes + i] != kGuardByte)
            return false;
    return true;
}

int64_t firstDifference(const TestFrame& a, const TestFrame& b) {
    // Frames of different sizes count as differing at byte 0; -1 means equal.
    if (a.bytes() != b.bytes()) return 0;
    for (size_t i = 0; i < a.bytes(); ++i)
        if (a.data()[i] != b.data()[i]) return static_cast<int64_t>(i);
    return -1;
}

}  // namespace zk::test
