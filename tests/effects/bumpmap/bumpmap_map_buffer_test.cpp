#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "effects/bumpmap/bumpmap_effect.h"
#include "tests/effects/bumpmap/bumpmap_oracle.h"
#include "tests/support/test_frames.h"

namespace zk {
namespace {

using test::BumpOracle;
using test::BumpSettings;
using test::TestFrame;

constexpr int32_t W = 24, H = 14;
const AreaRect kWhole{0, 0, W, H};

std::vector<uint8_t> randomMap(int32_t w, int32_t h, uint32_t seed) {
    std::vector<uint8_t> bytes(size_t(w) * h * 3);
    for (uint8_t& b : bytes) b = uint8_t((seed = seed * 1103515245u + 12345u) >> 24);
    return bytes;
}

ConstFrameView mapView(const std::vector<uint8_t>& bytes, int32_t w, int32_t h) {
    return {bytes.data(), w, h, ptrdiff_t(w) * 3, 3};
}

// A streaming Bump Map with UseBuffer on, and one input frame to push through it.
struct Stream : ::testing::Test {
    BumpMapEffect fx;
    TestFrame in{W, H}, out{W, H};

    void SetUp() override {
        fx.connectInput(W, H);
        fx.put(kBumpUseBuffer, 1);
        fx.startStreaming();
        in.fillRandom(21);
    }
    // True when the next frame is shaded with `map` as the height map.
    bool nextFrameUses(ConstFrameView map) {
        out.fill(0);
        fx.transform24(in.view(), out.view());
        TestFrame expected(W, H);
        std::memcpy(expected.data(), in.data(), in.bytes());
        BumpOracle(map, BumpSettings{}).apply(in.view(), expected.view(), kWhole);
        return test::firstDifference(out, expected) == -1;
    }
};

TEST_F(Stream, MapShowsFromTheNextFrameOnAndFollowsUseBuffer) {
    EXPECT_TRUE(nextFrameUses(in.view()));  // no map yet: the frame is the map
    const auto a = randomMap(10, 10, 1), b = randomMap(30, 5, 2);
    ASSERT_EQ(fx.SetMapBuffer(a.data(), 10, 10), kMapOk);
    EXPECT_TRUE(nextFrameUses(mapView(a, 10, 10)));
    EXPECT_TRUE(nextFrameUses(mapView(a, 10, 10)));
    ASSERT_EQ(fx.SetMapBuffer(b.data(), 30, 5), kMapOk);
    EXPECT_TRUE(nextFrameUses(mapView(b, 30, 5)));
    fx.put(kBumpUseBuffer, 0);
    EXPECT_TRUE(nextFrameUses(in.view()));
    fx.put(kBumpUseBuffer, 1);
    EXPECT_TRUE(nextFrameUses(mapView(b, 30, 5)));
    // The map is kept across a stream restart.
    fx.stopStreaming();
    fx.startStreaming();
    EXPECT_TRUE(nextFrameUses(mapView(b, 30, 5)));
}

TEST_F(Stream, CallersBufferMayGoAwayOnReturn) {
    auto buffer = std::make_unique<std::vector<uint8_t>>(randomMap(8, 6, 3));
    const auto copy = *buffer;
    ASSERT_EQ(fx.SetMapBuffer(buffer->data(), 8, 6), kMapOk);
    std::fill(buffer->begin(), buffer->end(), 0);
    buffer.reset();
    EXPECT_TRUE(nextFrameUses(mapView(copy, 8, 6)));
}

TEST_F(Stream, RefusedMapsLeaveThePreviousMap) {
    const auto a = randomMap(10, 10, 4);
    ASSERT_EQ(fx.SetMapBuffer(a.data(), 10, 10), kMapOk);
    const uint8_t other[3] = {1, 2, 3};
    const struct {
        const uint8_t* buffer;
        int32_t w, h;
        size_t readable;
        int32_t result;
    } refused[] = {
        {nullptr, 1, 1, kUnknownExtent, kMapNullBuffer},
        {other, 0, 10, kUnknownExtent, kMapRefused},
        {other, 10, -1, kUnknownExtent, kMapRefused},
        {other, INT_MIN, INT_MIN, kUnknownExtent, kMapRefused},
        {other, 2, 1, 5, kMapRefused},  // fewer readable bytes than the map needs
        // Byte counts that no address range holds are refused before any allocation.
        {other, INT_MAX, INT_MAX, kUnknownExtent, kMapRefused},
    };
    for (const auto& r : refused) {
        EXPECT_EQ(fx.SetMapBuffer(r.buffer, r.w, r.h, r.readable), r.result) << r.w << "x" << r.h;
        EXPECT_TRUE(nextFrameUses(mapView(a, 10, 10))) << r.w << "x" << r.h;
    }
    EXPECT_EQ(fx.SetMapBuffer(other, 1, 1, 3), kMapOk);
    EXPECT_TRUE(nextFrameUses(mapView({1, 2, 3}, 1, 1)));
}

TEST_F(Stream, MapWithoutMemoryLeavesNoMapHeld) {
    const auto a = randomMap(10, 10, 5);
    ASSERT_EQ(fx.SetMapBuffer(a.data(), 10, 10), kMapOk);
    EXPECT_TRUE(nextFrameUses(mapView(a, 10, 10)));
    // Addressable but far more than any machine has: the copy's allocation fails
    // (before a byte is read) and the frame becomes the map again.
    EXPECT_EQ(fx.SetMapBuffer(a.data(), 1 << 30, 1 << 30), kMapRefused);
    EXPECT_TRUE(nextFrameUses(in.view()));
}

// Run under the thread sanitizer: maps and light puts arrive from another thread
// while frames flow; every frame is complete and written only inside its buffer.
TEST(BumpMapThreads, MapHandOverRacingFramesIsClean) {
    BumpMapEffect fx;
    fx.connectInput(W, H);
    fx.put(kBumpUseBuffer, 1);
    fx.startStreaming();
    std::atomic<bool> done{false};
    std::thread caller([&] {
        for (int i = 0; !done.load(); ++i) {
            const int32_t w = 1 + i % 40, h = 1 + (i * 7) % 30;
            const auto map = randomMap(w, h, uint32_t(i));
            EXPECT_EQ(fx.SetMapBuffer(map.data(), w, h), kMapOk);
            fx.put(kBumpLightAngle, i % 361);
            fx.put(kBumpInvert, i & 1);
        }
    });
    TestFrame in(W, H), out(W, H);
    in.fillRandom(8);
    for (int frame = 0; frame < 300; ++frame) {
        fx.transform24(in.view(), out.view());
        ASSERT_TRUE(out.guardsIntact());
    }
    done = true;
    caller.join();
}

}  // namespace
}  // namespace zk
