// The vectorised BGRA conversions against the plain loops, byte for byte, on
// every width up to a few vector steps and a few heights.

#include "hosts/frei0r/bgra_frames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/cpu_features.h"
#include "tests/support/test_frames.h"

namespace zk::frei0r {
namespace {

// A BGRA frame of random bytes; `opaque` sets every alpha byte to 255.
std::vector<uint8_t> randomBgra(int32_t width, int32_t height, uint32_t seed, bool opaque) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(static_cast<size_t>(width) * height * 4);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    if (opaque)
        for (size_t i = 3; i < bytes.size(); i += 4) bytes[i] = 0xFF;
    return bytes;
}

struct Size {
    int32_t width;
    int32_t height;
};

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
    ScopedCpuMask mask_{GetParam().features};
};

INSTANTIATE_TEST_SUITE_P(Levels, BgraFramesTest, testing::ValuesIn(cpuLevels()),
                         [](const auto& info) {
                             std::string name(info.param.name);
                             name.erase(std::remove(name.begin(), name.end(), '.'), name.end());
                             return name;
                         });

TEST_P(BgraFramesTest, PackMatchesThePlainLoopAndTellsWhetherEveryPixelIsOpaque) {
    for (const Size s : sizes())
        for (const bool opaque : {true, false}) {
            SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << " opaque " << opaque);
            std::vector<uint8_t> bgra = randomBgra(s.width, s.height, s.width + s.height, opaque);
            if (!opaque) bgra[bgra.size() - 1] = 0xFE;  // the very last pixel alone
            test::TestFrame fast(s.width, s.height), plain(s.width, s.height);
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
            for (size_t i = 0; i < alpha.size(); ++i) ASSERT_EQ(alpha[i], bgra[4 * i + 3]);
        }
}

TEST_P(BgraFramesTest, UnpackMatchesThePlainLoopAndRestoresThePackedFrame) {
    for (const Size s : sizes())
        for (const bool opaque : {true, false}) {
            SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << " opaque " << opaque);
            const std::vector<uint8_t> original = randomBgra(s.width, s.height, s.width, opaque);
            test::TestFrame bgr(s.width, s.height);
            bgr.fillRandom(s.height);
            packBgraPlain(original.data(), bgr.view());
            std::vector<uint8_t> alpha(size_t(s.width) * s.height);
            copyAlphaPlain(original.data(), s.width, s.height, alpha.data());
            const uint8_t* plane = opaque ? nullptr : alpha.data();

            std::vector<uint8_t> fast(original.size(), 0x5A), plain(original.size(), 0x5A);
            unpackToBgra(bgr.view(), plane, fast.data());
            unpackToBgraPlain(bgr.view(), plane, plain.data());
            ASSERT_EQ(fast, plain);
            ASSERT_EQ(fast, original);
        }
}

}  // namespace
}  // namespace zk::frei0r
