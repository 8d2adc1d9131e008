// The command's own YUV conversions: the coefficient table follows the
// matrices' formulas, the plain rows give the BT.601 limited-range values they
// always gave, and the SIMD rows give the plain rows' bytes for every matrix and
// range.

#include "hosts/cli/yuv_convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace zk::cli::yuv {
namespace {

// One matrix and range with the luma weights of red and blue that define it. Green's weight is not
// stored, since the three add up to 1.
struct Setting {
    Matrix matrix;
    Range range;
    const char* name;
    double kr, kb;
};
const Setting kSettings[] = {
    {Matrix::Bt601, Range::Limited, "BT.601 limited", 0.299, 0.114},
    {Matrix::Bt601, Range::Full, "BT.601 full", 0.299, 0.114},
    {Matrix::Bt709, Range::Limited, "BT.709 limited", 0.2126, 0.0722},
    {Matrix::Bt709, Range::Full, "BT.709 full", 0.2126, 0.0722},
    {Matrix::Bt2020, Range::Limited, "BT.2020 limited", 0.2627, 0.0593},
    {Matrix::Bt2020, Range::Full, "BT.2020 full", 0.2627, 0.0593},
};

TEST(YuvConvert, PlainRowsGiveTheLimitedRangeValues) {
    const Coefficients& k = coefficientsOf(Matrix::Bt601, Range::Limited);
    struct Case {
        uint8_t y, u, v;
        uint8_t b, g, r;
    };
    // The red row, worked: luma 82 is 66 above black, u is 38 below neutral and v 112 above. Green
    // is 1.164 * 66 + 0.392 * 38 - 0.813 * 112, about 0.7, hence 1; red comes out just above 255
    // and is clamped.
    const Case cases[] = {
        {16, 128, 128, 0, 0, 0},         // black
        {235, 128, 128, 255, 255, 255},  // white
        {0, 0, 0, 0, 135, 0},            // below the range: clamped
        {255, 255, 255, 255, 125, 255},  // above the range: clamped
        {82, 90, 240, 0, 1, 255},        // BT.601 red
    };
    for (const Case& c : cases) {
        uint8_t bgr[3];
        // Each case is a row one pixel wide, so the addresses of single samples serve as the plane
        // pointers.
        toBgrRowPlain(k, &c.y, &c.u, &c.v, bgr, 1);
        EXPECT_EQ(bgr[0], c.b) << int(c.y) << "," << int(c.u) << "," << int(c.v);
        EXPECT_EQ(bgr[1], c.g) << int(c.y) << "," << int(c.u) << "," << int(c.v);
        EXPECT_EQ(bgr[2], c.r) << int(c.y) << "," << int(c.u) << "," << int(c.v);
    }
    // Grey comes back as the same luma and neutral chroma.
    const uint8_t grey[2][6] = {{128, 128, 128, 128, 128, 128}, {128, 128, 128, 128, 128, 128}};
    uint8_t y0[2], y1[2], u, v;
    // A 2x2 block gives four luma samples but one u and one v. Luma is 16 + 128 * 219 / 255, about
    // 125.9, hence 126.
    toYuvRowsPlain(k, grey[0], grey[1], y0, y1, &u, &v, 2);
    EXPECT_EQ(y0[0], 126);
    EXPECT_EQ(y1[1], 126);
    EXPECT_EQ(u, 128);
    EXPECT_EQ(v, 128);
}

// Every entry is within one of its exact value (the header's formulas); white,
// black and every grey keep neutral chroma, and the range's ends map to each
// other both ways; saturated blue and red clamp rather than wrap.
TEST(YuvConvert, CoefficientsFollowTheMatrixFormulas) {
    for (const Setting& s : kSettings) {
        SCOPED_TRACE(s.name);
        const Coefficients& k = coefficientsOf(s.matrix, s.range);
        const bool full = s.range == Range::Full;
        // Limited range squeezes 255 steps into 219 for luma (16 to 235) and 224 for chroma (16 to
        // 240). These factors undo that, so the Y'UV to BGR entries multiply by them and the
        // reverse entries divide.
        const double cs = full ? 1.0 : 255.0 / 224.0, ls = full ? 1.0 : 255.0 / 219.0;
        const double kg = 1 - s.kr - s.kb;
        const struct {
            int value;
            double exact;
        } entries[] = {
            {k.yScale, 256 * ls},
            {k.bU, 512 * (1 - s.kb) * cs},
            {k.gU, -512 * (1 - s.kb) * s.kb / kg * cs},
            {k.gV, -512 * (1 - s.kr) * s.kr / kg * cs},
            {k.rV, 512 * (1 - s.kr) * cs},
            {k.yR, 256 * s.kr / ls},
            {k.yG, 256 * kg / ls},
            {k.yB, 256 * s.kb / ls},
            {k.uR, -128 / cs * s.kr / (1 - s.kb)},
            {k.uG, -128 / cs * kg / (1 - s.kb)},
            {k.uB, 128 / cs},
            {k.vR, 128 / cs},
            {k.vG, -128 / cs * kg / (1 - s.kr)},
            {k.vB, -128 / cs * s.kb / (1 - s.kr)},
        };
        // The tolerance is a whole unit rather than half of one, so an entry may be rounded either
        // way to keep a row's sum exact.
        for (size_t i = 0; i < std::size(entries); ++i)
            EXPECT_LT(std::abs(entries[i].value - entries[i].exact), 1.0) << "entry " << i;
        EXPECT_EQ(k.yOffset, full ? 0 : 16);

        // Grey stays neutral only if the three u entries cancel, and the three v entries too. The
        // formulas do so because kr + kg = 1 - kb; this loop checks that the rounded integers
        // still do at all 256 levels.
        for (int level = 0; level < 256; ++level) {
            const uint8_t px[6] = {uint8_t(level), uint8_t(level), uint8_t(level),
                                   uint8_t(level), uint8_t(level), uint8_t(level)};
            uint8_t y[2], u, v;
            toYuvRowsPlain(k, px, px, y, y, &u, &v, 2);
            ASSERT_EQ(u, 128) << "grey " << level;
            ASSERT_EQ(v, 128) << "grey " << level;
            if (level == 0) {
                EXPECT_EQ(y[0], full ? 0 : 16);
            } else if (level == 255) {
                EXPECT_EQ(y[0], full ? 255 : 235);
            }
        }
        const uint8_t top = full ? 255 : 235, bottom = full ? 0 : 16, mid = 128;
        for (const uint8_t luma : {top, bottom}) {
            uint8_t bgr[3];
            toBgrRowPlain(k, &luma, &mid, &mid, bgr, 1);
            const uint8_t want = luma == top ? 255 : 0;
            EXPECT_EQ(bgr[0], want);
            EXPECT_EQ(bgr[1], want);
            EXPECT_EQ(bgr[2], want);
        }
        const uint8_t blue[6] = {255, 0, 0, 255, 0, 0};
        uint8_t y[2], u, v;
        // In full range blue's u is 128 + 127.5, which would wrap to 0 if it were rounded up to
        // 256 and stored in a byte. Limited range gives 128 + 112 = 240.
        toYuvRowsPlain(k, blue, blue, y, y, &u, &v, 2);
        EXPECT_EQ(u, full ? 255 : 240);
    }
}

TEST(YuvConvert, SimdRowsEqualThePlainRows) {
    const ToBgrRow toBgr = avx2ToBgrRow();
    const ToYuvRows toYuv = avx2ToYuvRows();
    if (!toBgr || !toYuv) GTEST_SKIP() << "this machine has no AVX2";
    const uint32_t seed = std::random_device{}();
    // The seed differs from run to run, so a failure message has to carry it for the same rows to
    // be generated again.
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    auto fill = [&](std::vector<uint8_t>& bytes) {
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    };
    for (const Setting& s : kSettings) {
        SCOPED_TRACE(s.name);
        const Coefficients& k = coefficientsOf(s.matrix, s.range);
        for (int trial = 0; trial < 1000; ++trial) {
            // Widths from 1 to 150 cover rows shorter than a vector and leftover pixels after the
            // last full one. Chroma rows round up, so width 7 reads 4 samples.
            const int width = 1 + static_cast<int>(random() % 150);
            std::vector<uint8_t> y(width), u((width + 1) / 2), v((width + 1) / 2);
            fill(y), fill(u), fill(v);
            std::vector<uint8_t> plain(3 * width), simd(3 * width);
            toBgrRowPlain(k, y.data(), u.data(), v.data(), plain.data(), width);
            toBgr(k, y.data(), u.data(), v.data(), simd.data(), width);
            ASSERT_EQ(plain, simd) << "width " << width;

            // This direction is given even widths only, as one chroma sample covers two columns.
            // Width 1 becomes 0, a call that must write nothing.
            const int even = width & ~1;
            std::vector<uint8_t> row0(3 * width), row1(3 * width);
            fill(row0), fill(row1);
            // One buffer holds all four outputs, so a single comparison covers them. With even = 6
            // they start at 0, 6, 12 and 15, and the size is 18.
            std::vector<uint8_t> pa(2 * even + even), pb(pa.size());  // y0, y1, u, v
            toYuvRowsPlain(k, row0.data(), row1.data(), pa.data(), pa.data() + even,
                           pa.data() + 2 * even, pa.data() + 2 * even + even / 2, even);
            toYuv(k, row0.data(), row1.data(), pb.data(), pb.data() + even, pb.data() + 2 * even,
                  pb.data() + 2 * even + even / 2, even);
            ASSERT_EQ(pa, pb) << "width " << even;
        }
    }
}

}  // namespace
}  // namespace zk::cli::yuv
