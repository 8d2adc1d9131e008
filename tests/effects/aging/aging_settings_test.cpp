/*
 * Drives AgingEffect through its public calls to check what becomes of setting values, both when
 * they are written and when frames run. put applies the limits, store writes a value past them,
 * and connectInput cuts the scratch height to the frame. The streaming tests connect an input
 * before startStreaming and then call transform24, comparing pixels and also the generator state,
 * which tells whether random numbers were drawn.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "effects/aging/aging_effect.h"
#include "module/class_table.h"
#include "tests/support/test_frames.h"

namespace zk {
namespace {

using test::TestFrame;

TEST(AgingSettings, PutsClampIgnoreOrReset) {
    AgingEffect e;
    struct Case {
        AgingField field;
        int32_t value;
        int32_t stored;
    };
    // The cases share one effect and run in order: movie colours 16 goes in first, so the refused
    // 3 and 0 must leave 16 behind. The upper limit of 1600 for the scratch height holds here
    // because no input is connected yet.
    const Case cases[] = {
        {kAgingMaximumScratches, 101, 100}, {kAgingMaximumScratches, -4, 0},
        {kAgingDustDensity, 500, 100},      {kAgingPitsDensity, -1, 0},
        {kAgingScratchHeight, 5000, 1600},  {kAgingScratchHeight, 0, 1},
        {kAgingMovieColors, 16, 16},        {kAgingMovieColors, 3, 16},  // ignored
        {kAgingMovieColors, 0, 16},         {kAgingEnableDust, -1, 1},
        {kAgingDustColor, -7, -7},          {kAgingPitsColor, 123, 123},
    };
    for (const Case& c : cases) {
        e.put(c.field, c.value);
        EXPECT_EQ(e.get(c.field), c.stored)
            << e.descriptor().settings[c.field].property << " " << c.value;
    }

    // Colour types: 1 and 4 keep the custom colour, anything else restores the built-in one.
    struct TypeCase {
        AgingField type, color;
        int32_t put, storedType, storedColor;
    };
    const TypeCase types[] = {
        {kAgingDustColorType, kAgingDustColor, 4, 4, 255},
        {kAgingDustColorType, kAgingDustColor, 1, 1, 255},
        {kAgingDustColorType, kAgingDustColor, 2, 2, kDefaultDustColor},
        {kAgingDustColorType, kAgingDustColor, 7, 2, kDefaultDustColor},
        {kAgingPitsColorType, kAgingPitsColor, 4, 4, 255},
        {kAgingPitsColorType, kAgingPitsColor, 0, 2, kDefaultPitsColor},
    };
    // The colour goes in before the type because the put of the type is what resets it. Putting
    // 255 anew for each case also clears a default that the case before left behind.
    for (const TypeCase& c : types) {
        e.put(c.color, 255);
        e.put(c.type, c.put);
        EXPECT_EQ(e.get(c.type), c.storedType);
        EXPECT_EQ(e.get(c.color), c.storedColor);
    }
}

TEST(AgingSettings, ScratchHeightFollowsTheFrameHeight) {
    AgingEffect e;
    EXPECT_EQ(e.get(kAgingScratchHeight), 1600);
    e.connectInput(640, 480);
    EXPECT_EQ(e.get(kAgingScratchHeight), 480);  // cut when the input connects
    e.put(kAgingScratchHeight, 5000);
    EXPECT_EQ(e.get(kAgingScratchHeight), 480);
    // 300 is already below both frame heights, so connecting the taller input must neither cut nor
    // raise it.
    e.put(kAgingScratchHeight, 300);
    e.connectInput(640, 720);
    EXPECT_EQ(e.get(kAgingScratchHeight), 300);  // values within the frame stay
}

TEST(AgingSettings, InputMustBeAtLeastTwoByTwo) {
    const AgingEffect e;
    EXPECT_TRUE(e.acceptsInputSize(2, 2));
    EXPECT_TRUE(e.acceptsInputSize(1920, 1080));
    EXPECT_FALSE(e.acceptsInputSize(1, 480));
    EXPECT_FALSE(e.acceptsInputSize(640, 1));
    EXPECT_FALSE(e.acceptsInputSize(-640, 480));
    EXPECT_TRUE(e.hasGenerator());
    // A fresh effect holds this fixed seed, so finding it unchanged after some frames proves that
    // nothing was drawn.
    EXPECT_EQ(e.generatorState(), kDefaultGeneratorSeed);
}

// Stored values (registry, stream record) can break the limits the passes rely
// on: they act as the nearest value a put could have stored.
TEST(AgingSettings, StoredValuesOutsideTheLimitsActAsValidOnes) {
    struct Case {
        const char* name;
        AgingField field;
        int32_t stored, equivalent;
    };
    const Case cases[] = {
        {"movie colours 3", kAgingMovieColors, 3, kColorAll},
        {"movie colours -16", kAgingMovieColors, -16, kColorAll},
        {"dust colour type 9", kAgingDustColorType, 9, kNoiseOriginal},
        {"pits colour type 0", kAgingPitsColorType, 0, kNoiseOriginal},
        {"maximum scratches 1000", kAgingMaximumScratches, 1000, 100},
        {"maximum scratches -5", kAgingMaximumScratches, -5, 0},
        {"dust density 1e9", kAgingDustDensity, 1000000000, 100},
        {"pits density -3", kAgingPitsDensity, -3, 0},
        {"scratch height -7", kAgingScratchHeight, -7, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AgingEffect stored, valid;
        for (AgingEffect* e : {&stored, &valid}) {
            e->connectInput(60, 40);
            // With the random modes off and always-add on, the stored densities, types and colours
            // decide what is painted, not chance bursts. Dust and pits get different custom
            // colours so that a mix-up between them can show.
            e->put(kAgingRandomDust, 0);
            e->put(kAgingRandomPits, 0);
            e->put(kAgingRandomDustDensity, 0);
            e->put(kAgingRandomPitsDensity, 0);
            e->put(kAgingAlwaysAddDust, 1);
            e->put(kAgingAlwaysAddPits, 1);
            e->put(kAgingDustColorType, kNoiseCustom);
            e->put(kAgingPitsColorType, kNoiseCustom);
            e->put(kAgingDustColor, 0x00FF00);
            e->put(kAgingPitsColor, 0xFF00FF);
            e->startStreaming();
        }
        // Written after startStreaming, so limits applied only at stream start would not be enough
        // to pass.
        stored.store(c.field, c.stored);
        valid.store(c.field, c.equivalent);
        TestFrame in(60, 40), a(60, 40), b(60, 40);
        for (int f = 0; f < 20; ++f) {
            in.fillRandom(f);
            stored.transform24(in.view(), a.view());
            valid.transform24(in.view(), b.view());
            ASSERT_EQ(test::firstDifference(a, b), -1) << "frame " << f;
        }
        // Equal pictures can hide a different number of draws, which would only show up in later
        // frames; the generator state reveals it.
        EXPECT_EQ(stored.generatorState(), valid.generatorState());
    }
}

TEST(AgingSettings, AreaThatIsNotInsideTheFrameIsOnlyCopied) {
    // The cases are an area without width, left beyond right, right past 40, a negative left, no
    // height, and bottom past 30.
    const EffectArea areas[] = {{10, 4, 10, 20}, {20, 4, 10, 20}, {10, 4, 50, 20},
                                {-3, 0, 10, 10}, {0, 5, 10, 5},   {0, 0, 10, 41}};
    for (const EffectArea& a : areas) {
        AgingEffect e;
        e.connectInput(40, 30);
        e.put(kAgingEffectAreaEnabled, 1);
        e.store(kAgingLeft, a.left);
        e.store(kAgingTop, a.top);
        e.store(kAgingRight, a.right);
        e.store(kAgingBottom, a.bottom);
        e.startStreaming();
        EXPECT_LE(e.state().densityUnit, 1);
        TestFrame in(40, 30), out(40, 30);
        in.fillRandom(4);
        for (int f = 0; f < 10; ++f) {
            e.transform24(in.view(), out.view());
            ASSERT_EQ(test::firstDifference(in, out), -1);
        }
        // The areas must be turned down before a pass draws its first number, not merely painted
        // without visible result.
        EXPECT_EQ(e.generatorState(), kDefaultGeneratorSeed);
    }
    // A stored area far larger than the frame gives no larger density unit than the frame.
    AgingEffect e;
    e.connectInput(640, 480);
    e.put(kAgingEffectAreaEnabled, 1);
    e.store(kAgingLeft, INT32_MIN);
    e.store(kAgingRight, INT32_MAX);
    e.store(kAgingBottom, INT32_MAX);
    e.startStreaming();
    // The stored width, INT32_MAX - INT32_MIN, does not fit in 32 bits, so a plain int subtraction
    // would overflow. The expected unit is that of the whole frame: 640 * 480 / 30720 = 10.
    EXPECT_EQ(e.state().densityUnit, 10);
}

}  // namespace
}  // namespace zk
