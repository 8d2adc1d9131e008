// The vectorised BGRA conversions against the plain loops, byte for byte, on
// every width up to a few vector steps and a few heights, and on frames large
// enough for streaming stores, with lines on and off 32-byte boundaries.

#include "hosts/frei0r/bgra_frames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/cpu_features.h"
#include "hosts/frei0r/bgra_kernels.h"
#include "tests/support/test_frames.h"

namespace zk::frei0r {
namespace {

// A BGRA frame of random bytes; `opaque` sets every alpha byte to 255.
std::vector<uint8_t> randomBgra(int32_t width, int32_t height, uint32_t seed, bool opaque) {
    // The sequence of std::mt19937 is fixed by the standard, so a failing size and seed give the
    // same bytes on every machine.
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < bytes.size(); i += 4) {
        const uint32_t word = random();
        std::memcpy(&bytes[i], &word, 4);
    }
    if (opaque)
        for (size_t i = 3; i < bytes.size(); i += 4) bytes[i] = 0xFF;
    return bytes;
}

struct Size {
    int32_t width;
    int32_t height;
};

// Heights cycle through 1 to 5 as the width grows: width 4 gives 5 lines, width 5 gives 1. The two
// larger sizes add one wide frame of few lines and one of odd width and height.
std::vector<Size> sizes() {
    std::vector<Size> all;
    for (int32_t w = 1; w <= 100; ++w) all.push_back({w, 1 + w % 5});
    all.push_back({720, 9});
    all.push_back({321, 241});
    return all;
}

// Every instruction-set level this machine has, one after the other.
class BgraFramesTest : public testing::TestWithParam<CpuLevel> {
  protected:
    void SetUp() override {
        if ((detectedCpuFeatures() & GetParam().features) != GetParam().features)
            GTEST_SKIP() << "this machine has no " << GetParam().name;
    }
    // As a member, the mask is set before SetUp runs and lifted only after the test body, so every
    // conversion called in the test runs under this level's features.
    ScopedCpuMask mask_{GetParam().features};
};

INSTANTIATE_TEST_SUITE_P(Levels, BgraFramesTest, testing::ValuesIn(cpuLevels()),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter name, so dots are dropped: a level called SSE4.1 would
                             // show as SSE41.
                             std::string name(info.param.name);
                             name.erase(std::remove(name.begin(), name.end(), '.'), name.end());
                             return name;
                         });

TEST_P(BgraFramesTest, PackMatchesThePlainLoopAndTellsWhetherEveryPixelIsOpaque) {
    for (const Size s : sizes())
        for (const bool opaque : {true, false}) {
            SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << " opaque " << opaque);
            std::vector<uint8_t> bgra = randomBgra(s.width, s.height, s.width + s.height, opaque);
            // Random alpha bytes could all happen to be 255, above all in a 1-pixel frame. Forcing
            // the last one to 254 makes false the right answer for every size, and puts a
            // non-opaque pixel at the end, where a vector loop has its leftover pixels.
            if (!opaque) bgra[bgra.size() - 1] = 0xFE;  // the very last pixel alone
            test::TestFrame fast(s.width, s.height), plain(s.width, s.height);
            // Both frames start from the same fill, so a pixel that only one of the two versions
            // writes shows up as a difference.
            fast.fill(0xA5);
            plain.fill(0xA5);
            EXPECT_EQ(packBgra(bgra.data(), fast.view()), opaque);
            EXPECT_EQ(packBgraPlain(bgra.data(), plain.view()), opaque);
            EXPECT_EQ(test::firstDifference(fast, plain), -1);
            EXPECT_TRUE(fast.guardsIntact());
            // The top line of the picture is the last buffer row.
            EXPECT_EQ(0, std::memcmp(fast.pixel(0, s.height - 1), bgra.data(), 3));

            std::vector<uint8_t> alpha(size_t(s.width) * s.height), alphaPlain(alpha.size());
            copyAlpha(bgra.data(), s.width, s.height, alpha.data());
            copyAlphaPlain(bgra.data(), s.width, s.height, alphaPlain.data());
            ASSERT_EQ(alpha, alphaPlain);
            // The two alpha planes agreeing is not enough, as both could be wrong alike; this ties
            // the plane to byte 3 of each source pixel, top line first.
            for (size_t i = 0; i < alpha.size(); ++i) ASSERT_EQ(alpha[i], bgra[4 * i + 3]);

            // The pass that keeps the alpha too: the same frame and plane.
            test::TestFrame merged(s.width, s.height);
            merged.fill(0xA5);
            // The fill differs from the zeros in alphaPlain's initial state, so a byte the merged
            // pass leaves out does not pass as a copied zero.
            std::vector<uint8_t> alphaMerged(alpha.size(), 0x5A);
            EXPECT_EQ(packBgraWithAlpha(bgra.data(), merged.view(), alphaMerged.data()), opaque);
            EXPECT_EQ(test::firstDifference(merged, plain), -1);
            EXPECT_TRUE(merged.guardsIntact());
            ASSERT_EQ(alphaMerged, alphaPlain);
        }
}

// A BGRA frame packed into its own memory (the 24-bit frame top-down from the
// same first byte) and widened back there, as an update does when the host
// hands one buffer for input and output.
TEST_P(BgraFramesTest, PackAndUnpackInPlaceMatchTheSeparateFrames) {
    for (const Size s : sizes())
        for (const bool keepAlpha : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << s.width << "x" << s.height << " alpha " << keepAlpha);
            std::vector<uint8_t> original = randomBgra(s.width, s.height, s.height, false);
            // Pixel 0 is made non-opaque, so both pack calls must return false at every size, even
            // 1 x 1.
            original[3] = 0x7F;
            const FrameLayout layout = *makeFrameLayout(s.width, s.height, 24).layout;
            std::vector<uint8_t> separate(layout.bytes, 0xA5), alphaPlain(original.size() / 4);
            // The reference is packed by the plain loop into separate memory, where no write can
            // touch a source byte still to be read.
            packBgraPlain(original.data(), viewPacked(separate.data(), layout, RowOrder::TopDown));
            copyAlphaPlain(original.data(), s.width, s.height, alphaPlain.data());

            std::vector<uint8_t> buffer = original, alpha(alphaPlain.size(), 0x5A);
            // The view lies over the BGRA bytes themselves. Within the first line pixel x moves
            // from byte 4x to byte 3x, so a forward pass writes at or before the pixel it has just
            // read; a vector step must also not store past what it has loaded.
            const FrameView packed = viewPacked(buffer.data(), layout, RowOrder::TopDown);
            EXPECT_FALSE(keepAlpha ? packBgraWithAlpha(buffer.data(), packed, alpha.data())
                                   : packBgra(buffer.data(), packed));
            // Only the width * 3 pixel bytes of each line are compared. Any bytes after them hold
            // leftovers of the BGRA frame in one buffer and the 0xA5 fill in the other.
            for (int32_t y = 0; y < s.height; ++y)
                ASSERT_EQ(0, std::memcmp(buffer.data() + layout.stride * y,
                                         separate.data() + layout.stride * y, size_t(s.width) * 3))
                    << "line " << y;
            if (keepAlpha) {
                ASSERT_EQ(alpha, alphaPlain);
            }

            // The plane from the plain loop is used because alpha is filled only when keepAlpha is
            // set. Widening in place is the harder direction: pixel 3 goes to bytes 12 to 15,
            // where packed pixels 4 and 5 begin, so those must have been read before it is stored.
            unpackToBgra(packed, alphaPlain.data(), buffer.data());
            ASSERT_EQ(buffer, original);
        }
}

TEST_P(BgraFramesTest, UnpackMatchesThePlainLoopAndRestoresThePackedFrame) {
    for (const Size s : sizes())
        for (const bool opaque : {true, false}) {
            SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << " opaque " << opaque);
            const std::vector<uint8_t> original = randomBgra(s.width, s.height, s.width, opaque);
            test::TestFrame bgr(s.width, s.height);
            // Bytes of the frame that the pack does not overwrite hold random values, so an unpack
            // that let them into its result would be caught.
            bgr.fillRandom(s.height);
            packBgraPlain(original.data(), bgr.view());
            std::vector<uint8_t> alpha(size_t(s.width) * s.height);
            copyAlphaPlain(original.data(), s.width, s.height, alpha.data());
            // A null plane stands for alpha 255 everywhere, so the opaque frames must come back
            // whole without one.
            const uint8_t* plane = opaque ? nullptr : alpha.data();

            std::vector<uint8_t> fast(original.size(), 0x5A), plain(original.size(), 0x5A);
            unpackToBgra(bgr.view(), plane, fast.data());
            unpackToBgraPlain(bgr.view(), plane, plain.data());
            ASSERT_EQ(fast, plain);
            // Equality with the original, beyond agreement with the plain loop, shows that pack,
            // alpha copy and unpack together lose nothing.
            ASSERT_EQ(fast, original);
        }
}

// A buffer whose first byte lies on a 64-byte boundary, as FFmpeg's frames do.
class AlignedBytes {
  public:
    // The offset is at most 63, so 64 spare bytes always leave n usable ones. Storage at an
    // address 10 past a boundary gets offset 54; storage already on one gets 0, thanks to the
    // outer remainder.
    explicit AlignedBytes(size_t n, uint8_t fill) : storage_(n + 64, fill) {
        const auto at = reinterpret_cast<uintptr_t>(storage_.data());
        offset_ = (64 - at % 64) % 64;
    }
    uint8_t* data() { return storage_.data() + offset_; }
    std::vector<uint8_t> contents(size_t n) { return {data(), data() + n}; }

  private:
    std::vector<uint8_t> storage_;
    // This fits only the address storage_ had in the constructor; a copied object would have other
    // storage and the old offset, so pass these buffers by reference.
    size_t offset_ = 0;
};

TEST_P(BgraFramesTest, LargeFramesMatchThePlainLoopsOnLinesOnAndOffTheStreamingBoundary) {
    // 1920: every line starts on a 32-byte boundary; 1921: every eighth.
    for (const Size s : {Size{1920, 1080}, Size{1921, 900}})
        for (const bool opaque : {true, false}) {
            SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << " opaque " << opaque);
            // The test means something only if these sizes take the streaming path, so it stops
            // here if the threshold ever moves above them. A BGRA line of 1920 pixels is 7680
            // bytes, 240 times 32; one of 1921 is 7684, which shifts each line by 4 bytes and
            // returns to the boundary after eight.
            ASSERT_TRUE(streamsFrames(s.width, s.height));
            const std::vector<uint8_t> bgra = randomBgra(s.width, s.height, s.width, opaque);
            const FrameLayout layout = *makeFrameLayout(s.width, s.height, 24).layout;
            AlignedBytes fast(layout.bytes, 0xA5);
            std::vector<uint8_t> plain(layout.bytes, 0xA5);
            EXPECT_EQ(packBgra(bgra.data(), viewPacked(fast.data(), layout)), opaque);
            EXPECT_EQ(packBgraPlain(bgra.data(), viewPacked(plain.data(), layout)), opaque);
            // The whole buffer is compared, bytes beyond the pixels included: both start as 0xA5,
            // so a wide store that spills past a line's end is seen unless it is put right.
            ASSERT_EQ(fast.contents(layout.bytes), plain);

            std::vector<uint8_t> alpha(size_t(s.width) * s.height);
            copyAlpha(bgra.data(), s.width, s.height, alpha.data());
            const uint8_t* plane = opaque ? nullptr : alpha.data();
            AlignedBytes widened(bgra.size(), 0x5A);
            // The source is the plain loop's frame, so a fault in the fast pack cannot show up
            // here as a fault in the unpack.
            unpackToBgra(viewPacked(plain.data(), layout), plane, widened.data());
            ASSERT_EQ(widened.contents(bgra.size()), bgra);

            // In place, the 24-bit frame top-down at the start of the BGRA frame.
            AlignedBytes buffer(bgra.size(), 0);
            std::memcpy(buffer.data(), bgra.data(), bgra.size());
            const FrameView packed = viewPacked(buffer.data(), layout, RowOrder::TopDown);
            std::vector<uint8_t> alphaInPlace(alpha.size());
            EXPECT_EQ(packBgraWithAlpha(buffer.data(), packed, alphaInPlace.data()), opaque);
            // Going through row(y) of each view compares the same line of the picture, whatever
            // order each buffer stores its lines in.
            for (int32_t y = 0; y < s.height; ++y)
                ASSERT_EQ(0, std::memcmp(packed.row(y), viewPacked(plain.data(), layout).row(y),
                                         size_t(s.width) * 3))
                    << "row " << y;
            ASSERT_EQ(alphaInPlace, alpha);
            unpackToBgra(packed, plane, buffer.data());
            ASSERT_EQ(buffer.contents(bgra.size()), bgra);
        }
}

}  // namespace
}  // namespace zk::frei0r
