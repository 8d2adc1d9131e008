/*
 * Runs the aging effect on generated frames and checks its output, its random generator and its
 * per-stream state. The first two tests compare it byte by byte with a separate oracle, for the
 * reference kernels and the faster variants; the later ones pin single rules with hand-worked
 * values. A typical test connects a frame size, puts settings, starts the stream and then
 * transforms frame after frame. That order matters, because puts are clamped to the connected
 * frame and the density unit is taken when the stream starts.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "effects/aging/aging_effect.h"
#include "tests/effects/aging/aging_oracle.h"
#include "tests/support/kernel_variants.h"
#include "tests/support/test_frames.h"

namespace zk {
namespace {

using test::FilmOracle;
using test::TestFrame;

// Reads the settings by field number, 0 to 24, into the form the oracle takes. A new field means
// raising the array length and the loop bound together, along with the oracle's parameter.
std::array<int32_t, 25> settingsOf(const AgingEffect& e) {
    std::array<int32_t, 25> v{};
    for (int i = 0; i < 25; ++i) v[i] = e.get(i);
    return v;
}

struct Put {
    AgingField field;
    int32_t value;
};
struct Change {
    int frame;
    AgingField field;
    int32_t value;
};

// Each of these lists switches three passes off and relies on the fourth being on by default. They
// do not touch the settings of the remaining pass, so a scenario can append its own puts after
// them.
constexpr Put kOnlyMovieColors[] = {
    {kAgingEnableScratches, 0}, {kAgingEnablePits, 0}, {kAgingEnableDust, 0}};
constexpr Put kOnlyScratches[] = {
    {kAgingEnableMovieColors, 0}, {kAgingEnablePits, 0}, {kAgingEnableDust, 0}};
constexpr Put kOnlyPits[] = {
    {kAgingEnableMovieColors, 0}, {kAgingEnableScratches, 0}, {kAgingEnableDust, 0}};
constexpr Put kOnlyDust[] = {
    {kAgingEnableMovieColors, 0}, {kAgingEnableScratches, 0}, {kAgingEnablePits, 0}};

struct Scenario {
    const char* name;
    int32_t width, height;
    int frames;
    std::vector<Put> puts;        // after connecting, in this order
    std::vector<Change> changes;  // puts during the run; kAgingEnabled = -1 restarts the stream
    uint32_t seed = 12345;
};

// Copies the parts in order into a vector that owns its elements. The spans may refer to
// temporaries of the calling expression, so they must not be kept beyond this call.
std::vector<Put> join(std::initializer_list<std::span<const Put>> parts) {
    std::vector<Put> all;
    for (auto part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Runs the effect and the oracle side by side, frame after frame, on changing input.
void runAgainstOracle(const Scenario& s, const AgingKernels& kernels) {
    AgingEffect effect(kernels);
    // The connection comes before the puts so that edges and heights are clamped to this frame
    // size and not to the larger range of an unconnected filter.
    effect.connectInput(s.width, s.height);
    for (const Put& p : s.puts) effect.put(p.field, p.value);
    effect.seedGenerator(s.seed);
    effect.startStreaming();
    FilmOracle oracle;
    // The seed is set once. A restart in the loop below calls start again without resetting it, so
    // the oracle has to carry its generator on, and the comparison after each frame checks that
    // the effect does the same.
    oracle.seed = s.seed;
    oracle.start(settingsOf(effect), s.width, s.height);

    TestFrame in(s.width, s.height), out(s.width, s.height), expected(s.width, s.height);
    for (int f = 0; f < s.frames; ++f) {
        // Changes are made before their frame is rendered, so a change listed for frame 40 is
        // already seen by frame 40. Several changes for one frame are applied in list order.
        for (const Change& c : s.changes) {
            if (c.frame != f) continue;
            // This pair is a command to the test, not a setting: -1 never reaches put, while 0 and
            // 1 for the same field do.
            if (c.value == -1 && c.field == kAgingEnabled) {
                effect.stopStreaming();
                effect.startStreaming();
                oracle.start(settingsOf(effect), s.width, s.height);
            } else {
                effect.put(c.field, c.value);
            }
        }
        in.fillRandom(static_cast<uint32_t>(f * 977 + s.width));
        // A byte that the effect forgets to write keeps 0x5A and shows up as a difference, unless
        // the expected byte happens to have that value.
        out.fill(0x5A);
        effect.transform24(in.view(), out.view());
        // The settings are read again for each frame, so a put made during the run reaches the
        // oracle without a restart, just as it reaches the effect.
        oracle.frame(settingsOf(effect), in, expected);
        ASSERT_TRUE(out.guardsIntact()) << "frame " << f;
        const int64_t diff = test::firstDifference(out, expected);
        ASSERT_EQ(diff, -1) << "frame " << f << ": first difference at byte " << diff;
        // Equal pixels are not enough. A draw too many or too few may leave this frame unchanged
        // and shift the frames after it, so the generator is compared here, where the fault would
        // begin.
        ASSERT_EQ(effect.generatorState(), oracle.seed) << "frame " << f;
    }
}

// The reference kernels and every faster variant.
void runAgainstOracle(const Scenario& s) {
    SCOPED_TRACE(s.name);
    {
        SCOPED_TRACE("reference kernels");
        runAgainstOracle(s, agingReferenceKernels());
    }
    test::forEachFastVariant(agingKernelVariants(),
                             [&](const AgingKernels& k) { runAgainstOracle(s, k); });
}

// An area put edge by edge: Right and Bottom first so that Left and Top are not
// pulled in by the default 1 × 1 area.
std::vector<Put> areaPuts(int32_t l, int32_t t, int32_t r, int32_t b) {
    return {{kAgingEffectAreaEnabled, 1},
            {kAgingRight, r},
            {kAgingBottom, b},
            {kAgingLeft, l},
            {kAgingTop, t}};
}

TEST(AgingFrames, WholeFrameMatchesTheOracleOverManyFrames) {
    // Scratches and dust bursts carry state from one frame to the next, which is why their
    // scenarios run much longer than the four frames of the movie colours. The 3x5 frame has 9
    // pixel bytes in a stride of 12. In the last scenario the stream restarts at frame 50, and the
    // filter is off for frames 90 to 94.
    const Scenario scenarios[] = {
        {"defaults 160x120", 160, 120, 80, {}, {}},
        {"defaults 640x480", 640, 480, 12, {}, {}, 99},
        {"defaults 3x5, odd stride", 3, 5, 60, {}, {}},
        {"defaults 2x2", 2, 2, 60, {}, {}},
        {"movie colours all", 33, 17, 4, join({kOnlyMovieColors}), {}},
        {"movie colours ch1", 33, 17, 4, join({kOnlyMovieColors, {{{kAgingMovieColors, 2}}}}), {}},
        {"movie colours ch2", 33, 17, 4, join({kOnlyMovieColors, {{{kAgingMovieColors, 4}}}}), {}},
        {"movie colours ch3", 33, 17, 4, join({kOnlyMovieColors, {{{kAgingMovieColors, 8}}}}), {}},
        {"movie colours luminance",
         33,
         17,
         4,
         join({kOnlyMovieColors, {{{kAgingMovieColors, 16}}}}),
         {}},
        {"scratches 100, full height",
         97,
         61,
         120,
         join({kOnlyScratches, {{{kAgingMaximumScratches, 100}}}}),
         {}},
        {"scratches 100, height 20",
         97,
         61,
         120,
         join({kOnlyScratches, {{{kAgingMaximumScratches, 100}, {kAgingScratchHeight, 20}}}}),
         {}},
        {"scratches, count lowered and raised",
         50,
         40,
         120,
         join({kOnlyScratches, {{{kAgingMaximumScratches, 100}}}}),
         {{40, kAgingMaximumScratches, 3}, {80, kAgingMaximumScratches, 100}}},
        {"pits random", 320, 240, 100, join({kOnlyPits}), {}},
        {"pits random, random colour type",
         64,
         48,
         60,
         join({kOnlyPits, {{{kAgingPitsColorType, 1}}}}),
         {}},
        {"pits always, random density, custom colour",
         64,
         48,
         40,
         join({kOnlyPits,
               {{{kAgingRandomPits, 0},
                 {kAgingAlwaysAddPits, 1},
                 {kAgingPitsColorType, 4},
                 {kAgingPitsColor, 0x123456}}}}),
         {}},
        {"pits always, density 3, random colour",
         64,
         48,
         40,
         join({kOnlyPits,
               {{{kAgingRandomPits, 0},
                 {kAgingAlwaysAddPits, 1},
                 {kAgingRandomPitsDensity, 0},
                 {kAgingPitsDensity, 3},
                 {kAgingPitsColorType, 1}}}}),
         {}},
        {"pits bursts, density 2",
         64,
         48,
         150,
         join({kOnlyPits,
               {{{kAgingRandomPits, 0}, {kAgingRandomPitsDensity, 0}, {kAgingPitsDensity, 2}}}}),
         {{70, kAgingRandomPitsDensity, 1}}},
        {"dust random", 320, 240, 150, join({kOnlyDust}), {}},
        {"dust random, random colour type",
         64,
         48,
         150,
         join({kOnlyDust, {{{kAgingDustColorType, 1}}}}),
         {}},
        {"dust always, density 5, custom colour",
         64,
         48,
         30,
         join({kOnlyDust,
               {{{kAgingRandomDust, 0},
                 {kAgingAlwaysAddDust, 1},
                 {kAgingRandomDustDensity, 0},
                 {kAgingDustDensity, 5},
                 {kAgingDustColorType, 4},
                 {kAgingDustColor, 255}}}}),
         {}},
        {"dust bursts, random density, switching always",
         64,
         48,
         200,
         join({kOnlyDust, {{{kAgingRandomDust, 0}}}}),
         {{60, kAgingAlwaysAddDust, 1}, {65, kAgingAlwaysAddDust, 0}, {120, kAgingRandomDust, 1}}},
        {"everything, random colours, stream restarted",
         120,
         90,
         120,
         {{kAgingMaximumScratches, 40},
          {kAgingDustColorType, 1},
          {kAgingPitsColorType, 1},
          {kAgingMovieColors, 16}},
         {{50, kAgingEnabled, -1}, {90, kAgingEnabled, 0}, {95, kAgingEnabled, 1}}},
    };
    for (const Scenario& s : scenarios) runAgainstOracle(s);
}

TEST(AgingFrames, EffectAreaMatchesTheOracleOverManyFrames) {
    // Appends the extra puts after the area's own, so the edges are set first. The vector is taken
    // by value, and the caller's list stays as it was.
    const auto withArea = [](std::vector<Put> area, std::initializer_list<Put> more) {
        area.insert(area.end(), more.begin(), more.end());
        return area;
    };
    // The narrow areas push the passes to their limits: 4 to 5 is one column, and 7 to 8 is one
    // row of 26 pixels. In the last scenario the stream restarts at frame 40 while the area is
    // off, and the area comes back at frame 60 without a restart, so state taken at the start
    // belongs to the whole frame.
    const Scenario scenarios[] = {
        {"defaults in an area", 120, 80, 120, areaPuts(10, 5, 90, 50), {}},
        {"area 320x240 of 640x480", 640, 480, 6, areaPuts(100, 100, 420, 340), {}},
        {"area covering the frame", 40, 30, 60, areaPuts(0, 0, 40, 30), {}},
        {"scratches in an area, height 40",
         120,
         80,
         120,
         withArea(areaPuts(7, 3, 100, 70),
                  {{kAgingMaximumScratches, 100}, {kAgingScratchHeight, 40}}),
         {}},
        {"one pixel wide",
         30,
         20,
         120,
         withArea(areaPuts(4, 2, 5, 18), {{kAgingMaximumScratches, 100}}),
         {}},
        {"one row high",
         30,
         20,
         120,
         withArea(areaPuts(2, 7, 28, 8), {{kAgingMaximumScratches, 100}}),
         {}},
        {"one row high, L = 1",
         30,
         20,
         120,
         withArea(areaPuts(2, 7, 28, 8),
                  {{kAgingMaximumScratches, 100}, {kAgingScratchHeight, 20}}),
         {}},
        {"one pixel", 640, 480, 30, areaPuts(0, 0, 1, 1), {}},
        {"pits and dust always, custom colours",
         60,
         50,
         40,
         withArea(areaPuts(5, 5, 50, 45), {{kAgingRandomPits, 0},
                                           {kAgingAlwaysAddPits, 1},
                                           {kAgingRandomDust, 0},
                                           {kAgingAlwaysAddDust, 1},
                                           {kAgingDustColorType, 4},
                                           {kAgingDustColor, 0xFF},
                                           {kAgingPitsColorType, 4},
                                           {kAgingPitsColor, 0xFF0000}}),
         {}},
        {"area switched on and off",
         60,
         50,
         80,
         areaPuts(5, 5, 50, 45),
         {{20, kAgingEffectAreaEnabled, 0},
          {40, kAgingEnabled, -1},
          {60, kAgingEffectAreaEnabled, 1}}},
    };
    for (const Scenario& s : scenarios) runAgainstOracle(s);
}

// The generator moves only by the draws the passes make.
TEST(AgingFrames, GeneratorAdvancesOnlyByThePassesDraws) {
    AgingEffect effect;
    effect.connectInput(21, 13);
    for (Put p : kOnlyMovieColors) effect.put(p.field, p.value);
    // With this pass off as well, the filter is enabled but has nothing to do: the frame must come
    // through unchanged and the seed must stay at 777.
    effect.put(kAgingEnableMovieColors, 0);
    effect.seedGenerator(777);
    effect.startStreaming();
    TestFrame in(21, 13), out(21, 13);
    in.fillRandom(3);
    for (int f = 0; f < 5; ++f) {
        effect.transform24(in.view(), out.view());
        EXPECT_EQ(test::firstDifference(in, out), -1);
    }
    EXPECT_EQ(effect.generatorState(), 777u);

    // Movie colours: one draw per region pixel, in the whole frame and in an area.
    AgingGenerator g{777};
    effect.put(kAgingEnableMovieColors, 1);
    effect.transform24(in.view(), out.view());
    for (int i = 0; i < 21 * 13; ++i) g.draw();
    EXPECT_EQ(effect.generatorState(), g.state);
    for (Put p : areaPuts(3, 2, 10, 9)) effect.put(p.field, p.value);
    effect.transform24(in.view(), out.view());
    for (int i = 0; i < 7 * 7; ++i) g.draw();
    EXPECT_EQ(effect.generatorState(), g.state);

    // Disabled, or scratches with no slot to visit: no draw.
    effect.put(kAgingEnableMovieColors, 0);
    effect.put(kAgingEnableScratches, 1);
    // Two frames are rendered before the state is compared: one with scratches on but a maximum of
    // zero, one with a maximum of 100 but the filter off. A draw in either would show in the check
    // at the end.
    effect.put(kAgingMaximumScratches, 0);
    effect.transform24(in.view(), out.view());
    effect.put(kAgingMaximumScratches, 100);
    effect.put(kAgingEnabled, 0);
    effect.transform24(in.view(), out.view());
    EXPECT_EQ(effect.generatorState(), g.state);
}

// Random settings, frame sizes and areas (one pixel wide and one row high among them):
// nothing outside the region changes, nor the rows' fill bytes, nor anything around.
TEST(AgingFrames, PaintsOnlyInsideTheRegion) {
    std::mt19937 rng(2024);
    const auto pick = [&](int32_t lo, int32_t hi) {
        return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
    };
    for (int run = 0; run < 150; ++run) {
        const int32_t W = pick(2, 41), H = pick(2, 33);
        AgingEffect effect;
        effect.connectInput(W, H);
        // Treats the fields in this range as switches and turns each on in about three cases out
        // of four. It depends on their numbers being consecutive, so a field inserted between them
        // would be put here too.
        for (int field = kAgingEffectAreaEnabled; field <= kAgingAlwaysAddPits; ++field)
            effect.put(field, pick(0, 3) != 0);
        const int32_t l = pick(0, W - 1), t = pick(0, H - 1);
        // About one run in three takes a width of one pixel, and the next line does the same for
        // the height. Since l is at most W - 1, r lies between l + 1 and W, so the area is neither
        // empty nor past the frame.
        const int32_t r = pick(0, 2) == 0 ? l + 1 : pick(l + 1, W);
        const int32_t b = pick(0, 2) == 0 ? t + 1 : pick(t + 1, H);
        for (Put p : areaPuts(l, t, r, b)) effect.put(p.field, p.value);
        // areaPuts has just switched the area on, so the switch must be drawn again afterwards;
        // otherwise the whole frame would never be the region.
        effect.put(kAgingEffectAreaEnabled, pick(0, 3) != 0);
        effect.put(kAgingMaximumScratches, pick(0, 100));
        effect.put(kAgingScratchHeight, pick(1, H));
        // A stored height is used as it stands, however long or negative.
        if (pick(0, 5) == 0) effect.store(kAgingScratchHeight, pick(0, 1) ? INT32_MAX : INT32_MIN);
        effect.put(kAgingDustDensity, pick(0, 100));
        effect.put(kAgingPitsDensity, pick(0, 100));
        // Shifting gives 1, 2 or 4 for the noise colours and 1 to 16 for the movie colours, the
        // single-bit values these settings use.
        effect.put(kAgingDustColorType, 1 << pick(0, 2));
        effect.put(kAgingPitsColorType, 1 << pick(0, 2));
        effect.put(kAgingMovieColors, 1 << pick(0, 4));
        effect.seedGenerator(static_cast<uint32_t>(rng()));
        effect.startStreaming();

        // The region is in buffer rows, counted from the bottom, and can be compared with y below,
        // whereas the area's Top and Bottom count from the top. The dereference is valid because
        // the edges drawn above lie inside the frame and are not empty.
        const auto region = effect.effectAreaEnabled() ? *areaInFrame(effect.effectArea(), W, H)
                                                       : AreaRect{0, 0, W, H};
        SCOPED_TRACE(::testing::Message()
                     << W << "x" << H << " region " << region.x0 << "," << region.y0 << " "
                     << region.width << "x" << region.height);
        TestFrame in(W, H), out(W, H);
        for (int f = 0; f < 30; ++f) {
            in.fillRandom(static_cast<uint32_t>(run * 100 + f));
            effect.transform24(in.view(), out.view());
            ASSERT_TRUE(out.guardsIntact());
            for (int32_t y = 0; y < H; ++y) {
                const bool rowInside = y >= region.y0 && y < region.y0 + region.height;
                const uint8_t* a = in.view().row(y);
                const uint8_t* o = out.view().row(y);
                // The loop covers the fill bytes too. For W = 5 a row has 16 bytes, and byte 15
                // lies past W * 3, so it counts as outside and must equal the input.
                for (int32_t i = 0; i < static_cast<int32_t>(in.view().rowBytes()); ++i) {
                    const int32_t x = i / 3;
                    const bool inside =
                        rowInside && i < W * 3 && x >= region.x0 && x < region.x0 + region.width;
                    if (!inside) {
                        ASSERT_EQ(a[i], o[i]) << "row " << y << " byte " << i;
                    }
                }
            }
        }
    }
}

TEST(AgingFrames, MovieColoursOfBlackWhiteAndPureGreen) {
    struct Case {
        uint8_t b, g, r;
        int32_t mode;
        uint8_t low;  // output is low or low + 16 in each channel
    };
    // The low values fit base - base / 4 + 24 in whole numbers: 255 - 63 + 24 = 216, and a base of
    // 0 gives 24. For pure green, channel 2 supplies the base 255 and channel 1 the base 0, and
    // the result goes to all three output channels.
    const Case cases[] = {
        {0, 0, 0, kColorAll, 24},          {255, 255, 255, kColorAll, 216},
        {0, 0, 0, kColorLuminance, 24},    {255, 255, 255, kColorLuminance, 216},
        {0, 255, 0, kColorLuminance, 141},  // base 155: 155 - 38 + 24
        {0, 255, 0, kColorCh2, 216},       {0, 255, 0, kColorCh1, 24},
    };
    for (const Case& c : cases) {
        AgingEffect effect;
        effect.connectInput(3, 4);  // stride 12: three fill bytes per row
        for (Put p : kOnlyMovieColors) effect.put(p.field, p.value);
        effect.put(kAgingMovieColors, c.mode);
        effect.startStreaming();
        TestFrame in(3, 4), out(3, 4);
        // Random content first, then the pixels are overwritten. This leaves random values in the
        // fill bytes, so the comparison of bytes 9 to 11 further down can notice a change.
        in.fillRandom(8);
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 3; ++x) {
                uint8_t* p = in.pixel(x, y);
                p[0] = c.b, p[1] = c.g, p[2] = c.r;
            }
        bool sawLow = false, sawHigh = false;
        for (int f = 0; f < 8; ++f) {
            effect.transform24(in.view(), out.view());
            for (int32_t y = 0; y < 4; ++y) {
                for (int32_t x = 0; x < 3; ++x)
                    for (int j = 0; j < 3; ++j) {
                        const uint8_t v = out.pixel(x, y)[j];
                        ASSERT_TRUE(v == c.low || v == c.low + 16) << int(v);
                        (v == c.low ? sawLow : sawHigh) = true;
                    }
                for (int i = 9; i < 12; ++i) ASSERT_EQ(out.view().row(y)[i], in.view().row(y)[i]);
            }
        }
        EXPECT_TRUE(sawLow && sawHigh);
    }
}

// One scratch at a time: each frame paints one run of one column, from its first
// row upward, green and red climbing 32, 64, ... 224 and then staying at 255.
TEST(AgingFrames, ScratchRunsClimbUpTheirColumn) {
    AgingEffect effect;
    effect.connectInput(40, 30);
    for (Put p : kOnlyScratches) effect.put(p.field, p.value);
    // With a maximum of one, slot 0 is the one in use, so its state before and after a frame
    // explains whatever that frame shows.
    effect.put(kAgingMaximumScratches, 1);
    effect.startStreaming();
    TestFrame in(40, 30), out(40, 30);
    in.fill(100);  // blue of a painted pixel becomes 132
    int framesWithPaint = 0;
    for (int f = 0; f < 300; ++f) {
        // Taken as a copy, because the transform changes the slot in place and the checks below
        // need the old life, skip and velocity.
        const ScratchSlot before = effect.state().scratches[0];
        effect.transform24(in.view(), out.view());
        const ScratchSlot after = effect.state().scratches[0];
        int32_t column = -1, nextRow = -1, painted = 0;
        // Columns are the outer loop, so a run is met from its first row upward. Paint in a second
        // column fails the check on x, and a gap in the run fails the check on y.
        for (int32_t x = 0; x < 40; ++x)
            for (int32_t y = 0; y < 30; ++y) {
                const uint8_t* p = out.pixel(x, y);
                if (p[0] == 100 && p[1] == 100 && p[2] == 100) continue;
                if (column < 0) column = x, nextRow = y;
                ASSERT_EQ(x, column) << "frame " << f;
                ASSERT_EQ(y, nextRow) << "frame " << f;
                ++nextRow;
                // The first painted pixel gives 32 and the seventh 224. The eighth would be 256,
                // which no longer fits a byte, so it and the later ones are 255.
                const int climb = painted < 7 ? 32 * (painted + 1) : 255;
                EXPECT_EQ(p[0], 132);
                EXPECT_EQ(p[1], climb);
                EXPECT_EQ(p[2], climb);
                ++painted;
            }
        // A life of 0 marks a free slot. A frame that finds it free may fill it or leave it free,
        // and the ranges below apply just when it was filled; the skip of at most 29 stays below
        // the 30 rows of the frame.
        if (before.life == 0) {
            EXPECT_EQ(painted, 0) << "a scratch paints nothing in the frame of its birth";
            if (after.life != 0) {
                EXPECT_GE(after.life, 2);
                EXPECT_LE(after.life, 33);
                EXPECT_GE(after.skip, 1);
                EXPECT_LE(after.skip, 29);
            }
        } else {
            EXPECT_EQ(after.skip, 0);
            if (after.life != 0) {
                // Not its last frame: the run ends at the top row, cut by the skip in
                // the first painted frame.
                EXPECT_EQ(after.life, before.life - 1);
                EXPECT_EQ(after.position, before.position + before.velocity);
                if (painted > 0) {
                    // The position is fixed point with eight fraction bits: 2560 stands for column
                    // 10, and so does 2700. It is the position after the move that is painted.
                    EXPECT_EQ(column, after.position >> 8);
                    if (before.skip == 0) {
                        EXPECT_EQ(nextRow, 30);
                    }
                }
            }
        }
        framesWithPaint += painted > 0;
    }
    // Most checks above depend on a scratch being present, so without this count the test would
    // also pass if nothing were ever painted.
    EXPECT_GT(framesWithPaint, 30);
}

// Dust comes in bursts: a frame that has no burst running paints nothing, a burst
// of length n paints in the n frames that follow it.
TEST(AgingFrames, DustBurstsStartWithoutDustAndRunDown) {
    AgingEffect effect;
    effect.connectInput(64, 48);
    for (Put p : kOnlyDust) effect.put(p.field, p.value);
    effect.startStreaming();
    TestFrame in(64, 48), out(64, 48);
    in.fill(200);
    int burstsStarted = 0, dustFrames = 0;
    for (int f = 0; f < 400; ++f) {
        // The counter is read on both sides of the transform. If a frame finds 0 and leaves 3, it
        // paints nothing itself, and the next three frames paint while the counter goes 3, 2, 1,
        // 0.
        const int32_t before = effect.state().dustBurst;
        effect.transform24(in.view(), out.view());
        const int32_t after = effect.state().dustBurst;
        const bool painted = test::firstDifference(in, out) != -1;
        if (before == 0) {
            EXPECT_FALSE(painted) << "frame " << f;
            EXPECT_LE(after, 7);
            burstsStarted += after > 0;
        } else {
            EXPECT_TRUE(painted) << "frame " << f;
            EXPECT_EQ(after, before - 1);
            ++dustFrames;
            for (int32_t y = 0; y < 48; ++y)
                for (int32_t x = 0; x < 64; ++x) {
                    const uint8_t* p = out.pixel(x, y);
                    ASSERT_TRUE(p[0] == 200 || (p[0] == 16 && p[1] == 16 && p[2] == 16));
                }
        }
    }
    // Guards against a run in which no burst ever starts and the checks for painted frames are
    // skipped.
    EXPECT_GT(burstsStarted, 3);
    EXPECT_GT(dustFrames, 10);
}

TEST(AgingFrames, CustomDustColourLandsOnTheRedByteWhenNotRandom) {
    AgingEffect effect;
    effect.connectInput(32, 32);
    for (Put p : kOnlyDust) effect.put(p.field, p.value);
    effect.put(kAgingDustColorType, kNoiseCustom);
    // The lowest byte of the colour value is red, while pixels are stored blue first, so 255 is
    // expected as the bytes 0, 0, 255. In random mode the custom colour is not used, and dust
    // stays at 16 in each channel.
    effect.put(kAgingDustColor, 255);
    effect.put(kAgingAlwaysAddDust, 1);
    TestFrame in(32, 32), out(32, 32);
    in.fill(90);
    for (bool random : {false, true}) {
        effect.put(kAgingRandomDust, random);
        effect.startStreaming();
        const uint8_t* p = nullptr;
        // Random dust comes in bursts, so many frames may pass before a speck appears. The loop
        // ends as soon as p is set, because p points into the output frame and another transform
        // would overwrite the pixel it refers to.
        for (int f = 0; f < 400 && !p; ++f) {
            effect.transform24(in.view(), out.view());
            for (int32_t i = 0; i < 32 * 32 && !p; ++i)
                if (out.pixel(i % 32, i / 32)[0] != 90) p = out.pixel(i % 32, i / 32);
        }
        ASSERT_NE(p, nullptr);
        if (random)
            EXPECT_TRUE(p[0] == 16 && p[1] == 16 && p[2] == 16);
        else
            EXPECT_TRUE(p[0] == 0 && p[1] == 0 && p[2] == 255);
    }
}

TEST(AgingFrames, DensityUnitIsFixedAtStreamStart) {
    struct Case {
        int32_t W, H;
        bool area;
        EffectArea a;
        int32_t unit;
    };
    // The unit follows the size of the region, not of the frame: an area of 320x240 in a 640x480
    // frame gives 2, the same as a whole 320x240 frame. It does not drop below 1 here, even for
    // one pixel or for the inverted area 10, 10, 5, 5.
    const Case cases[] = {
        {640, 480, false, {}, 10},         {720, 576, false, {}, 13},
        {352, 288, false, {}, 3},          {320, 240, false, {}, 2},
        {160, 120, false, {}, 1},          {640, 480, true, {0, 0, 320, 240}, 2},
        {640, 480, true, {0, 0, 1, 1}, 1}, {640, 480, true, {10, 10, 5, 5}, 1},
    };
    for (const Case& c : cases) {
        AgingEffect effect;
        effect.connectInput(c.W, c.H);
        effect.put(kAgingEffectAreaEnabled, c.area);
        // The edges are stored, not put, because a put would adjust them to each other and the
        // inverted case would never reach the start of the stream.
        effect.store(kAgingLeft, c.a.left);
        effect.store(kAgingTop, c.a.top);
        effect.store(kAgingRight, c.a.right);
        effect.store(kAgingBottom, c.a.bottom);
        effect.startStreaming();
        EXPECT_EQ(effect.state().densityUnit, c.unit) << c.W << "x" << c.H;
        effect.put(kAgingEffectAreaEnabled, !c.area);  // changes count from the next stream
        EXPECT_EQ(effect.state().densityUnit, c.unit);
    }
}

TEST(AgingFrames, OnePixelAreaChangesOnlyItsPixel) {
    AgingEffect effect;
    effect.connectInput(640, 480);
    effect.put(kAgingEffectAreaEnabled, 1);  // the default area (0, 0, 1, 1)
    effect.put(kAgingEnableScratches, 0);
    effect.put(kAgingEnableDust, 0);
    effect.startStreaming();
    TestFrame in(640, 480), out(640, 480);
    in.fill(0);
    // Read after the stream has started, so that the comparison at the end counts the draws of
    // this one frame and nothing earlier.
    const uint32_t before = effect.generatorState();
    effect.transform24(in.view(), out.view());
    // The area's row is the top line of the picture, which is buffer row 480 - 1 = 479, so the
    // first changed byte is at 479 * 1920 = 919680. A black pixel comes out as 24 or 40 and
    // therefore always differs from the input.
    EXPECT_EQ(test::firstDifference(in, out), int64_t{479} * stride24(640));
    EXPECT_NE(std::memcmp(in.pixel(0, 479), out.pixel(0, 479), 3), 0);
    AgingGenerator g{before};
    g.draw();  // the pixel's draw; pits make none in a one-pixel area
    EXPECT_EQ(effect.generatorState(), g.state);
}

}  // namespace
}  // namespace zk
