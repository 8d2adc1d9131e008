/*
 * Runs RainEffect beside RainOracle on the same seed, settings and random input and demands equal
 * bytes. runScenario() does this for the tables of scenarios: it applies the settings, feeds in
 * changes between frames and works out for itself when the weather must restart. Other tests need
 * no second calculation, such as those on plain copies, one-colour frames and the values a put
 * leaves. State runs on from frame to frame, so one extra or missing draw disturbs the later
 * frames too.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "effects/rain/rain_effect.h"
#include "tests/effects/rain/rain_oracle.h"
#include "tests/support/test_frames.h"

namespace zk {
namespace {

using test::RainOracle;
using test::RainOracleSettings;
using test::TestFrame;

// A change of RandomRain before a given frame: a put, or a store as a stream load makes.
struct RandomRainChange {
    // Counted from 0; changes for the same frame take effect in list order.
    int frame;
    bool viaStore;
    int32_t value;
};

struct Scenario {
    int32_t width, height;
    RainOracleSettings settings;
    int frames;
    uint32_t seed;
    std::vector<RandomRainChange> changes = {};
};

// Speed and density are stored because a put would clamp them: a speed of 0 would turn into 1 and
// the case without wave steps would be lost.
void applySettings(RainEffect& rain, const RainOracleSettings& s) {
    rain.put(kRainRandomRain, s.randomRain);
    rain.store(kRainWaveSpeed, s.waveSpeed);  // stored values are used unchanged
    rain.store(kRainDensity, s.density);
    rain.put(kRainEffectAreaEnabled, s.areaOn);
    rain.store(kRainLeft, s.area.left);
    rain.store(kRainTop, s.area.top);
    rain.store(kRainRight, s.area.right);
    rain.store(kRainBottom, s.area.bottom);
}

void runScenario(const Scenario& sc) {
    SCOPED_TRACE(::testing::Message()
                 << sc.width << "x" << sc.height << " random=" << sc.settings.randomRain
                 << " speed=" << sc.settings.waveSpeed << " area=" << sc.settings.areaOn
                 << " seed=" << sc.seed);
    RainEffect rain;
    rain.seedGenerator(sc.seed);
    rain.connectInput(sc.width, sc.height);
    applySettings(rain, sc.settings);
    rain.startStreaming();
    RainOracle oracle(sc.width, sc.height, sc.seed);
    RainOracleSettings s = sc.settings;
    int32_t storedRandomRain = rain.get(kRainRandomRain);  // as held, not as a boolean
    bool resetPending = false;

    TestFrame in(sc.width, sc.height), out(sc.width, sc.height), expected(sc.width, sc.height);
    for (int f = 0; f < sc.frames; ++f) {
        for (const RandomRainChange& c : sc.changes) {
            if (c.frame != f) continue;
            if (c.viaStore) {
                // A store asks for no reset, so the weather carries on where it stood.
                rain.store(kRainRandomRain, c.value);
                storedRandomRain = c.value;
            } else {
                rain.put(kRainRandomRain, c.value);
                // The put stores 1 or 0; storing 1 over anything else resets the cycle.
                if (storedRandomRain != 1 && c.value != 0) resetPending = true;
                storedRandomRain = c.value != 0 ? 1 : 0;
            }
            s.randomRain = c.value != 0;
        }
        // Done after all changes for this frame, because the weather restarts when the frame is
        // processed, not at the put.
        if (resetPending) oracle.resetWeather();
        resetPending = false;
        in.fillRandom(sc.seed * 977 + uint32_t(f));
        // Bytes the effect leaves unwritten keep this value and show up in the comparison, instead
        // of passing on an older frame's result.
        out.fill(0xEE);
        rain.transform24(in.view(), out.view());
        oracle.frame(in, expected, s);
        ASSERT_TRUE(out.guardsIntact()) << "frame " << f;
        const int64_t diff = test::firstDifference(out, expected);
        // Ends this scenario at its first wrong frame, as later ones build on the same grids; the
        // caller still goes on to the next scenario.
        ASSERT_EQ(diff, -1) << "frame " << f << ": first difference at byte " << diff;
    }
}

// By the oracle's ranges one weather cycle lasts from 1692 to 4440 frames, so 6000 frames reach
// each phase whatever the seed. The 8 × 8 frame has a grid of 5 × 5, where the one possible drop
// centre is cell (2, 2).
TEST(Rain, MatchesTheRainRulesByteForByte) {
    const EffectArea none{};
    const Scenario scenarios[] = {
        // The weather cycle through all six phases several times on the smallest frames.
        {8, 8, {true, 1, 8, false, none}, 6000, 1},
        {9, 9, {true, 10, 8, false, none}, 6000, 77},
        {64, 48, {true, 2, 8, false, none}, 700, 3},
        {33, 17, {false, 1, 8, false, none}, 300, 4},
        {34, 18, {false, 10, 100, false, none}, 300, 5},
        {8, 9, {false, 2, 1, false, none}, 300, 6},
        {40, 30, {false, 0, 8, false, none}, 20, 7},  // a stored speed of 0: no steps
        {41, 31, {false, 3, 20, true, {3, 2, 30, 27}}, 300, 8},
        {41, 31, {true, 10, 8, true, {0, 0, 41, 31}}, 900, 9},
        {12, 11, {false, 2, 8, true, {5, 4, 9, 8}}, 300, 10},     // exactly 4 × 4
        {40, 30, {false, 2, 8, true, {5, 4, 8, 20}}, 50, 11},     // 3 wide: frozen copy
        {40, 30, {false, 2, 8, true, {5, 4, 25, 7}}, 50, 12},     // 3 high: frozen copy
        {40, 30, {false, 2, 8, true, {30, 4, 60, 40}}, 300, 13},  // reaching outside
        // RandomRain switched by puts and stores while the stream runs.
        {20,
         16,
         {true, 2, 8, false, none},
         400,
         14,
         {{150, false, 0}, {200, false, 1}, {260, false, 1}, {300, true, 0}, {330, false, 1}}},
        {20, 16, {false, 2, 5, false, none}, 400, 15, {{100, true, 1}, {300, false, 0}}},
        // A loaded 5 is on but not 1: putting true stores 1 and resets the cycle.
        {20, 16, {true, 2, 8, false, none}, 400, 16, {{120, true, 5}, {180, false, 1}}},
    };
    for (const Scenario& s : scenarios) runScenario(s);
}

// Density -5 plays no part in the second row, since random rain sets its own number of drops; that
// row is about the speed of 1000, run as 10.
TEST(Rain, StoredSpeedAndDensityRunAtMostAsThePutsAllow) {
    // A load may store 2^31 - 1 steps and drops; a frame makes 10 and 100.
    const Scenario scenarios[] = {
        {24, 20, {false, INT_MAX, INT_MAX, false, {}}, 20, 17},
        {24, 20, {true, 1000, -5, false, {}}, 20, 18},
    };
    for (const Scenario& s : scenarios) runScenario(s);
}

// The first phase starts with a chance of 0, which no draw lies below, so no drop falls and the
// flat grid moves no pixel. This holds for any seed, so none is set.
TEST(Rain, FirstFrameWithRandomRainIsACopyOfTheInput) {
    for (const bool areaOn : {false, true}) {
        RainEffect rain;
        rain.connectInput(21, 15);
        rain.put(kRainEffectAreaEnabled, areaOn);
        rain.put(kRainRight, 21);
        rain.put(kRainBottom, 15);
        rain.startStreaming();
        TestFrame in(21, 15), out(21, 15);
        in.fillRandom(2);
        out.fill(0);
        rain.transform24(in.view(), out.view());
        EXPECT_EQ(test::firstDifference(in, out), -1) << areaOn;
    }
}

// Rain fetches pixels from within the same frame, so a single colour must survive even the highest
// density and speed a put allows.
TEST(Rain, OneColourFrameComesOutUnchanged) {
    for (const bool areaOn : {false, true}) {
        RainEffect rain;
        rain.connectInput(31, 23);
        rain.put(kRainRandomRain, 0);
        rain.put(kRainDensity, 100);
        rain.put(kRainWaveSpeed, 10);
        rain.put(kRainEffectAreaEnabled, areaOn);
        rain.put(kRainRight, 31);
        rain.put(kRainBottom, 23);
        rain.startStreaming();
        TestFrame in(31, 23), out(31, 23);
        for (int f = 0; f < 200; ++f) {
            // 37 is odd, so the 200 frames have 200 different colours and a pixel left over from
            // an earlier frame is caught.
            in.fill(static_cast<uint8_t>(f * 37));
            rain.transform24(in.view(), out.view());
            ASSERT_EQ(test::firstDifference(in, out), -1) << "frame " << f << " area " << areaOn;
        }
    }
}

TEST(Rain, SmallAreaFreezesTheSimulationUntilTheAreaGrows) {
    // The frozen frames advance nothing: the other frames match a run without them.
    RainEffect paused, straight;
    // Neither effect is seeded: the comparison relies on both starting from the same default seed.
    for (RainEffect* r : {&paused, &straight}) {
        r->connectInput(40, 30);
        r->put(kRainRandomRain, 0);
        r->put(kRainEffectAreaEnabled, 1);
        r->put(kRainRight, 40);
        r->put(kRainBottom, 30);
        r->startStreaming();
    }
    TestFrame in(40, 30), a(40, 30), b(40, 30);
    in.fillRandom(4);
    for (int f = 0; f < 30; ++f) {
        // Frames 1, 4, 7 and so on go to the paused effect alone: 10 of the 30 are frozen and 20
        // are compared.
        if (f % 3 == 1) {
            paused.put(kRainLeft, 37);  // 3 pixels wide
            paused.transform24(in.view(), a.view());
            ASSERT_EQ(test::firstDifference(in, a), -1) << f;
            paused.put(kRainLeft, 0);
            continue;
        }
        paused.transform24(in.view(), a.view());
        straight.transform24(in.view(), b.view());
        ASSERT_EQ(test::firstDifference(a, b), -1) << f;
    }
}

TEST(Rain, InputSizeConditionAndPutClamps) {
    RainEffect rain;
    // 8 is the smallest side on which a drop can be placed: 8 / 2 + 1 - 4 leaves one position,
    // while 7 leaves none.
    EXPECT_TRUE(rain.acceptsInputSize(8, 8));
    EXPECT_FALSE(rain.acceptsInputSize(7, 8));
    EXPECT_FALSE(rain.acceptsInputSize(8, 7));
    EXPECT_FALSE(rain.acceptsInputSize(-8, 8));
    EXPECT_TRUE(rain.hasGenerator());

    // An entry is the field, the value put and the value read back. The last one, 5 turning into
    // 1, is what runScenario() counts on when it tracks the stored value.
    for (const auto& [field, put, stored] : {std::tuple{kRainWaveSpeed, 0, 1},
                                             {kRainWaveSpeed, 11, 10},
                                             {kRainDensity, -5, 1},
                                             {kRainDensity, 1000, 100},
                                             {kRainRandomRain, 5, 1}}) {
        rain.put(field, put);
        EXPECT_EQ(rain.get(field), stored) << field << " " << put;
    }
}

// Fails every allocation of the per-stream state.
class StarvedRain : public RainEffect {
  protected:
    bool allocateState(int32_t, int32_t) override { return false; }
};

TEST(Rain, StateThatCannotBeAllocatedPassesFramesThrough) {
    RainState state;
    // At one cell per 2 × 2 block a grid would need 2^30 × 2^30 cells, so the request must be
    // refused and not wrap round to a small size.
    EXPECT_FALSE(state.prepare(INT32_MAX, INT32_MAX));
    for (const bool areaOn : {false, true}) {
        StarvedRain rain;
        rain.connectInput(16, 16);
        rain.put(kRainRandomRain, 0);
        rain.put(kRainEffectAreaEnabled, areaOn);
        rain.put(kRainRight, 16);
        rain.put(kRainBottom, 16);
        rain.startStreaming();
        TestFrame in(16, 16), out(16, 16);
        in.fillRandom(3);
        for (int f = 0; f < 3; ++f) {
            // Cleared for each frame, so a later one cannot pass on the copy made by an earlier
            // one.
            out.fill(0);
            rain.transform24(in.view(), out.view());
            EXPECT_EQ(test::firstDifference(in, out), -1) << areaOn;
        }
    }
}

TEST(Rain, FrameOfAnotherSizeRebuildsTheGrids) {
    // Started for 1600 × 1600 (unconnected), then fed smaller frames: the grids are
    // rebuilt for each new size while the generator and the weather run on.
    RainEffect rain;
    // Speed and density are not put, so the effect's defaults must match the 2 and 8 given to the
    // oracle below.
    rain.put(kRainRandomRain, 0);
    rain.startStreaming();
    RainOracle oracle(16, 12, kDefaultGeneratorSeed);
    RainOracleSettings s{false, 2, 8, false, {}};
    // The first size comes back at the end, where the waves must start from flat grids again.
    const std::pair<int32_t, int32_t> sizes[] = {{16, 12}, {6, 6}, {20, 9}, {16, 12}};
    for (const auto& [w, h] : sizes) {
        TestFrame in(w, h), out(w, h), expected(w, h);
        // The oracle sits out 6 × 6, where its modulo would be 6 / 2 + 1 - 4 = 0. Its generator
        // and weather wait for the next size, as the effect's must.
        if (w >= 8 && h >= 8) oracle.resize(w, h);
        for (int f = 0; f < 10; ++f) {
            in.fillRandom(uint32_t(w * h + f));
            rain.transform24(in.view(), out.view());
            if (w >= 8 && h >= 8)
                oracle.frame(in, expected, s);
            else
                expected = in;  // too small for the drops: copied, nothing advances
            ASSERT_TRUE(out.guardsIntact());
            ASSERT_EQ(test::firstDifference(out, expected), -1) << w << "x" << h << " frame " << f;
        }
    }
}

}  // namespace
}  // namespace zk
