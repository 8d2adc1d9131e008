/*
 * Runs the dizzy feedback effect beside an independent scalar model and requires identical bytes
 * over long random runs, with areas, one-pixel frames and extreme stored settings. Each frame
 * mixes a quarter of the input with three quarters of a pixel taken from the previous result, at a
 * position set by a transform whose phase advances frame by frame. Effect and model both carry
 * images and phase forward, so both must start fresh and see the same frames and settings in the
 * same order. The remaining tests pin down single properties without the model.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "effects/dizzy/dizzy_effect.h"
#include "tests/support/test_frames.h"

namespace zk {
namespace {

using test::TestFrame;

// The scenarios fill this by position, so the member order matters. Values may lie outside the
// ranges that put accepts.
struct DizzySettings {
    int32_t zoomLevel = 10;
    int32_t rotationSpeed = 20;
    bool areaOn = false;
    EffectArea area;
};

// A second writing of the feedback rules: every sample position computed on its
// own from the frame's transform, positions folded to 32 bits afterwards.
class DizzyOracle {
  public:
    // Both images start black. Copying prev_ into next_ relies on prev_ being declared first,
    // since members are initialised in declaration order.
    DizzyOracle(int32_t w, int32_t h) : w_(w), h_(h), prev_(size_t(w) * h * 3), next_(prev_) {}

    void frame(const TestFrame& in, TestFrame& out, const DizzySettings& s) {
        std::memcpy(out.data(), in.data(), in.bytes());
        AreaRect r{0, 0, w_, h_};
        bool any = true;
        if (s.areaOn) {
            // An area that yields no rectangle only switches off the pixel loop: the output stays
            // a copy of the input, while the phase still advances and the images still swap.
            const auto a = areaInFrame(s.area, w_, h_);
            any = a.has_value();
            r = a.value_or(AreaRect{});
        }
        int64_t du = 0, dv = 0, us = 0, vs = 0;
        // Integer halves: a width of 33 gives a centre of 16, and a single pixel gives 0.
        const double cx = r.width / 2, cy = r.height / 2;
        const double z = (s.zoomLevel + 1000.0) * 0.001;
        const double K = (cx * cx + cy * cy) * z;
        // K is 0 for a one-pixel rectangle or a zoom of -1000. The transform then stays all zero,
        // so every pixel samples the rectangle's first pixel instead of dividing by zero.
        if (K != 0) {
            const bool wide = r.width > r.height;
            const double c = wide ? cx : cy, o = wide ? cy : cx;
            // The clamp keeps c - |sway| from going negative. It matters for small pictures: at 8
            // × 8, c is 4, while phase 0 gives 5 * sin(5), about -4.79, which becomes -4.
            const double sway = std::clamp(5 * std::sin(1.9 * t_ + 5) + 10 * std::sin(t_), -c, c);
            // Without sway this is 1 / z. Zoom 10 gives z = 1.01 and a step of about 0.990 source
            // pixels per output pixel, so the old picture grows slightly each frame.
            const double kc = ((c - std::fabs(sway)) * c + o * o) / K;
            const double ks = o * sway / K;
            // Converts to an integer by truncating towards zero, after saturating to the 32-bit
            // range.
            const auto fixed = [](double v) {
                return std::isnan(v) ? 0 : int64_t(std::clamp(v, -2147483648.0, 2147483647.0));
            };
            du = fixed(kc * 65536);
            dv = fixed(ks * 65536);
            // Sample position of the rectangle's top-left pixel in 1/65536 pixel units. The
            // offsets are chosen so that the centre (cx, cy) maps to itself, apart from a wobble
            // of up to two pixels: adding cx * kc - cy * ks to us leaves cx + 2 * cos(5 * t_).
            us = fixed((2 * std::cos(5 * t_) + (1 - kc) * cx + ks * cy) * 65536);
            vs = fixed((2 * std::sin(6 * t_) - (kc * cy + ks * cx) + cy) * 65536);
        }
        // Advances after the transform is computed, so the first frame uses phase 0.
        t_ += s.rotationSpeed * 0.001;
        // With a speed of INT32_MAX the phase grows by about 2.147e6 a frame, so the third frame
        // passes the limit and restarts it at 0.
        if (t_ > 5.7e6) t_ = 0;
        const auto fold = [](int64_t v) { return int32_t(uint32_t(uint64_t(v))); };
        for (int64_t y = 0; any && y < r.height; ++y)
            for (int64_t x = 0; x < r.width; ++x) {
                // The sums are formed in 64 bits and only then wrapped to 32, so large steps wrap
                // without signed overflow.
                const int32_t u = fold(us - y * dv + x * du), v = fold(vs + y * du + x * dv);
                // Floor, not truncation: u = -1 belongs to column -1, not 0.
                const int64_t fu = int64_t(std::floor(u / 65536.0)),
                              fv = int64_t(std::floor(v / 65536.0));
                // Only the linear index is clamped, not the column. In a rectangle 10 wide, column
                // 12 of row 3 gives index 42, which is row 4, column 2.
                const int64_t i = std::clamp<int64_t>(fold(fv * r.width + fu), 0,
                                                      int64_t(r.width) * r.height - 1);
                const uint8_t* sample = &prev_[at(r.x0 + i % r.width, r.y0 + i / r.width)];
                const uint8_t* src = in.view().pixel(int32_t(r.x0 + x), int32_t(r.y0 + y));
                uint8_t* dst = &next_[at(r.x0 + x, r.y0 + y)];
                // Byte 0 is summed before the shift, the other two are shifted first and lose
                // more: input 7 over sample 7 gives 7 here but 1 + 3 * 1 = 4 below.
                dst[0] = uint8_t((src[0] + 3 * sample[0]) >> 2);
                for (int k = 1; k < 3; ++k) dst[k] = uint8_t((src[k] >> 2) + 3 * (sample[k] >> 2));
                std::memcpy(out.pixel(int32_t(r.x0 + x), int32_t(r.y0 + y)), dst, 3);
            }
        // Swaps even when nothing was drawn. Pixels outside the area are not copied across, so
        // each image keeps its own older content there, and a later whole-frame run can sample it.
        std::swap(prev_, next_);
    }

  private:
    size_t at(int64_t x, int64_t y) const { return size_t((y * w_ + x) * 3); }
    int32_t w_, h_;
    std::vector<uint8_t> prev_, next_;
    double t_ = 0;
};

void configure(DizzyEffect& dizzy, const DizzySettings& s) {
    // Stored as a registry or stream load would: unchecked.
    dizzy.store(kDizzyZoomLevel, s.zoomLevel);
    dizzy.store(kDizzyRotationSpeed, s.rotationSpeed);
    dizzy.put(kDizzyEffectAreaEnabled, s.areaOn);
    dizzy.store(kDizzyLeft, s.area.left);
    dizzy.store(kDizzyTop, s.area.top);
    dizzy.store(kDizzyRight, s.area.right);
    dizzy.store(kDizzyBottom, s.area.bottom);
}

struct Scenario {
    int32_t width, height;
    DizzySettings settings;
    int frames;
};

void runScenario(const Scenario& sc) {
    const DizzySettings& s = sc.settings;
    SCOPED_TRACE(::testing::Message() << sc.width << "x" << sc.height << " zoom=" << s.zoomLevel
                                      << " rot=" << s.rotationSpeed << " area=" << s.areaOn);
    DizzyEffect dizzy;
    dizzy.connectInput(sc.width, sc.height);
    configure(dizzy, s);
    dizzy.startStreaming();
    DizzyOracle oracle(sc.width, sc.height);
    TestFrame in(sc.width, sc.height), out(sc.width, sc.height), expected(sc.width, sc.height);
    in.fillRandom(uint32_t(sc.width * 7 + sc.height));
    for (int f = 0; f < sc.frames; ++f) {
        // A picture that keeps its content but shifts part of it, as video does.
        if (f % 10 == 0) in.fillRandom(uint32_t(f));
        // A filler value makes pixels the effect fails to write show up as differences.
        out.fill(0xEE);
        dizzy.transform24(in.view(), out.view());
        oracle.frame(in, expected, s);
        ASSERT_TRUE(out.guardsIntact()) << "frame " << f;
        const int64_t diff = test::firstDifference(out, expected);
        ASSERT_EQ(diff, -1) << "frame " << f << ": first difference at byte " << diff;
    }
}

TEST(Dizzy, MatchesTheFeedbackRulesByteForByte) {
    const Scenario scenarios[] = {
        {64, 48, {10, 20, false, {}}, 400},
        {33, 17, {0, 1000, false, {}}, 300},
        {17, 33, {1000, 1000, false, {}}, 300},  // taller than wide
        {8, 8, {500, 7, false, {}}, 300},
        {1, 1, {10, 20, false, {}}, 20},
        {1, 5, {10, 20, false, {}}, 20},
        {40, 30, {10, 0, false, {}}, 100},
        {40, 30, {5000, 300, false, {}}, 100},  // stored beyond the put range
        {40, 30, {-1000, 20, false, {}}, 50},   // zoom 0
        {40, 30, {-5000, 20, false, {}}, 50},   // negative zoom: mirrored
        {40, 30, {-1001, 20, false, {}}, 50},   // tiny negative zoom: saturated
        {40, 30, {INT32_MIN, INT32_MIN, false, {}}, 20},
        {40, 30, {INT32_MAX, INT32_MAX, false, {}}, 20},
        {41, 31, {10, 20, true, {3, 2, 30, 27}}, 300},
        {41, 31, {200, 500, true, {0, 0, 41, 31}}, 100},  // the top picture row included
        {41, 31, {10, 20, true, {40, 30, 41, 31}}, 20},   // one pixel
        {41, 31, {10, 20, true, {10, 4, 10, 20}}, 20},    // empty
        {41, 31, {10, 20, true, {20, 4, 10, 20}}, 20},    // inverted
        {41, 31, {10, 20, true, {10, 4, 50, 20}}, 20},    // reaching outside the frame
        {41, 31, {-1000, 20, true, {5, 5, 20, 12}}, 20},
    };
    // A fatal assertion returns from runScenario only, so the later scenarios still run.
    for (const Scenario& s : scenarios) runScenario(s);
}

TEST(Dizzy, SwitchingVariantsKeepsTheState) {
    // The whole-frame variant samples what the area variant left; the oracle holds
    // the same two images, so the runs agree frame by frame.
    DizzyEffect dizzy;
    dizzy.connectInput(30, 20);
    DizzySettings s{10, 20, true, {4, 3, 22, 15}};
    configure(dizzy, s);
    dizzy.startStreaming();
    DizzyOracle oracle(30, 20);
    TestFrame in(30, 20), out(30, 20), expected(30, 20);
    in.fillRandom(8);
    for (int f = 0; f < 60; ++f) {
        // Five frames with the area, then five without, and so on; s also goes to the oracle, so
        // both switch on the same frame.
        s.areaOn = (f / 5) % 2 == 0;
        dizzy.put(kDizzyEffectAreaEnabled, s.areaOn);
        dizzy.transform24(in.view(), out.view());
        oracle.frame(in, expected, s);
        ASSERT_EQ(test::firstDifference(out, expected), -1) << f;
    }
}

// The previous image is black, so the sample adds nothing wherever it is taken, and both rounding
// orders reduce to input >> 2.
TEST(Dizzy, FirstFrameIsTheInputAtQuarterBrightness) {
    DizzyEffect dizzy;
    dizzy.connectInput(13, 7);
    dizzy.startStreaming();
    TestFrame in(13, 7), out(13, 7);
    in.fillRandom(1);
    dizzy.transform24(in.view(), out.view());
    for (int32_t y = 0; y < 7; ++y)
        for (int32_t x = 0; x < 13; ++x)
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(out.pixel(x, y)[k], in.pixel(x, y)[k] >> 2) << x << "," << y;
}

// A uniform input keeps the whole image uniform, so sample positions do not matter and each byte
// climbs until rounding down stops it.
TEST(Dizzy, ConstantInputSettlesShortOfItself) {
    struct Case {
        uint8_t input, byte0, bytes12;
    };
    // For 255, byte 0 rests at (255 + 3 * 252) >> 2 = 252, and the others at 63 + 3 * (243 >> 2) =
    // 243.
    for (const Case c : {Case{255, 252, 243}, Case{128, 125, 119}}) {
        DizzyEffect dizzy;
        dizzy.connectInput(32, 24);
        dizzy.startStreaming();
        TestFrame in(32, 24), out(32, 24);
        in.fill(c.input);
        for (int f = 0; f < 200; ++f) dizzy.transform24(in.view(), out.view());
        for (int32_t y = 0; y < 24; ++y)
            for (int32_t x = 0; x < 32; ++x) {
                ASSERT_EQ(out.pixel(x, y)[0], c.byte0) << int(c.input);
                ASSERT_EQ(out.pixel(x, y)[1], c.bytes12) << int(c.input);
                ASSERT_EQ(out.pixel(x, y)[2], c.bytes12) << int(c.input);
            }
    }
}

TEST(Dizzy, PhaseFollowsTheRotationSpeed) {
    DizzyEffect dizzy;
    dizzy.connectInput(16, 16);
    dizzy.startStreaming();
    TestFrame in(16, 16), out(16, 16);
    dizzy.put(kDizzyRotationSpeed, 0);
    for (int f = 0; f < 50; ++f) dizzy.transform24(in.view(), out.view());
    EXPECT_EQ(dizzy.phase(), 0.0);
    dizzy.put(kDizzyRotationSpeed, 1000);
    dizzy.put(kDizzyEffectAreaEnabled, 1);  // an area of 1 × 1 pixel: t still advances
    for (int f = 0; f < 50; ++f) dizzy.transform24(in.view(), out.view());
    // Fifty steps of 1000 * 0.001 add up to exactly 50, so an exact comparison holds.
    EXPECT_EQ(dizzy.phase(), 50.0);
    dizzy.put(kDizzyEnabled, 0);  // copied frames leave the state alone
    for (int f = 0; f < 5; ++f) dizzy.transform24(in.view(), out.view());
    EXPECT_EQ(dizzy.phase(), 50.0);
    dizzy.startStreaming();
    EXPECT_EQ(dizzy.phase(), 0.0);
}

TEST(Dizzy, PutsClampZoomAndRotation) {
    DizzyEffect dizzy;
    for (const auto& [field, put, stored] : {std::tuple{kDizzyZoomLevel, -1, 0},
                                             {kDizzyZoomLevel, 1001, 1000},
                                             {kDizzyRotationSpeed, -1, 0},
                                             {kDizzyRotationSpeed, 1001, 1000}}) {
        dizzy.put(field, put);
        EXPECT_EQ(dizzy.get(field), stored);
    }
}

// Fails every allocation of the result images.
class StarvedDizzy : public DizzyEffect {
  protected:
    std::unique_ptr<uint8_t[]> allocateImages(size_t) override { return nullptr; }
};

TEST(Dizzy, ImagesThatCannotBeAllocatedPassFramesThrough) {
    for (const bool areaOn : {false, true}) {
        StarvedDizzy dizzy;
        dizzy.connectInput(16, 12);
        dizzy.put(kDizzyEffectAreaEnabled, areaOn);
        // Extends the area to the frame's right and bottom edges, so the area variant has more
        // than one pixel it could wrongly change.
        dizzy.put(kDizzyRight, 16);
        dizzy.put(kDizzyBottom, 12);
        dizzy.startStreaming();
        TestFrame in(16, 12), out(16, 12);
        in.fillRandom(3);
        for (int f = 0; f < 3; ++f) {
            // Cleared each time, so a frame that was not written cannot pass on the bytes of the
            // one before.
            out.fill(0);
            dizzy.transform24(in.view(), out.view());
            EXPECT_EQ(test::firstDifference(in, out), -1) << areaOn;
        }
    }
}

TEST(Dizzy, FrameOfAnotherSizeStartsFreshImages) {
    // Started for 1600 × 1600 (unconnected); each new size fades in from black
    // again while the phase runs on.
    DizzyEffect dizzy;
    dizzy.startStreaming();
    // 12 × 10 and 10 × 12 need equally many bytes, so comparing the image size alone would miss
    // the change.
    for (const auto& [w, h] : {std::pair{12, 10}, {10, 12}, {12, 10}}) {
        TestFrame in(w, h), out(w, h);
        in.fillRandom(uint32_t(w));
        dizzy.transform24(in.view(), out.view());
        ASSERT_TRUE(out.guardsIntact());
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                ASSERT_EQ(out.pixel(x, y)[1], in.pixel(x, y)[1] >> 2) << w << "x" << h;
    }
    // One frame per size at the default speed of 20; a phase restarted by a size change would end
    // at 0.02.
    EXPECT_DOUBLE_EQ(dizzy.phase(), 3 * 0.02);
}

}  // namespace
}  // namespace zk
