// The command's own YUV conversions: the SIMD rows give the plain rows' bytes,
// and the plain rows give the BT.601 limited-range values.

#include "hosts/cli/yuv_convert.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace zk::cli::yuv {
namespace {

// Each row runs through the plain converter as a single pixel, so its one chroma pair belongs to
// that pixel alone. White scales as (235 - 16) * 255 / 219 = 255. Zero chroma lifts green, whose
// chroma terms are subtracted, so {0, 0, 0} gives G near 135 while B and R clamp to 0.
TEST(YuvConvert, PlainRowsGiveTheLimitedRangeValues) {
    struct Case {
        uint8_t y, u, v;
        uint8_t b, g, r;
    };
    const Case cases[] = {
        {16, 128, 128, 0, 0, 0},         // black
        {235, 128, 128, 255, 255, 255},  // white
        {0, 0, 0, 0, 135, 0},            // below the range: clamped
        {255, 255, 255, 255, 125, 255},  // above the range: clamped
        {82, 90, 240, 0, 1, 255},        // BT.601 red
    };
    for (const Case& c : cases) {
        uint8_t bgr[3];
        toBgrRowPlain(&c.y, &c.u, &c.v, bgr, 1);
        EXPECT_EQ(bgr[0], c.b) << int(c.y) << "," << int(c.u) << "," << int(c.v);
        EXPECT_EQ(bgr[1], c.g) << int(c.y) << "," << int(c.u) << "," << int(c.v);
        EXPECT_EQ(bgr[2], c.r) << int(c.y) << "," << int(c.u) << "," << int(c.v);
    }
    // Grey comes back as the same luma and neutral chroma.
    const uint8_t grey[2][6] = {{128, 128, 128, 128, 128, 128}, {128, 128, 128, 128, 128, 128}};
    uint8_t y0[2], y1[2], u, v;
    toYuvRowsPlain(grey[0], grey[1], y0, y1, &u, &v, 2);
    EXPECT_EQ(y0[0], 126);
    EXPECT_EQ(y1[1], 126);
    EXPECT_EQ(u, 128);
    EXPECT_EQ(v, 128);
}

TEST(YuvConvert, SimdRowsEqualThePlainRows) {
    const ToBgrRow toBgr = avx2ToBgrRow();
    const ToYuvRows toYuv = avx2ToYuvRows();
    if (!toBgr || !toYuv) GTEST_SKIP() << "this machine has no AVX2";
    // The seed is new on each run, so the trace prints it to let a failing case be repeated.
    const uint32_t seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    auto fill = [&](std::vector<uint8_t>& bytes) {
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    };
    for (int trial = 0; trial < 3000; ++trial) {
        // Widths from 1 to 150 cover rows with pixels left over after whole vectors.
        const int width = 1 + static_cast<int>(random() % 150);
        // An odd width still needs chroma for its last pixel: width 5 takes 3 samples.
        std::vector<uint8_t> y(width), u((width + 1) / 2), v((width + 1) / 2);
        fill(y), fill(u), fill(v);
        std::vector<uint8_t> plain(3 * width), simd(3 * width);
        toBgrRowPlain(y.data(), u.data(), v.data(), plain.data(), width);
        toBgr(y.data(), u.data(), v.data(), simd.data(), width);
        ASSERT_EQ(plain, simd) << "width " << width;

        // The YUV direction takes whole pixel pairs, so 7 becomes 6 and 1 becomes an empty row.
        const int even = width & ~1;
        std::vector<uint8_t> row0(3 * width), row1(3 * width);
        fill(row0), fill(row1);
        // One buffer holds all four planes: for 6 pixels y0 starts at 0, y1 at 6, u at 12 and v at
        // 15, 18 bytes in all.
        std::vector<uint8_t> pa(2 * even + even), pb(pa.size());  // y0, y1, u, v
        toYuvRowsPlain(row0.data(), row1.data(), pa.data(), pa.data() + even, pa.data() + 2 * even,
                       pa.data() + 2 * even + even / 2, even);
        toYuv(row0.data(), row1.data(), pb.data(), pb.data() + even, pb.data() + 2 * even,
              pb.data() + 2 * even + even / 2, even);
        ASSERT_EQ(pa, pb) << "width " << even;
    }
}

}  // namespace
}  // namespace zk::cli::yuv
