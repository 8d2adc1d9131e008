// Every kernel variant of every effect that this machine runs gives, frame after
// frame, the bytes of the same effect running its reference kernels: random frame
// sizes (down to one pixel where the effect takes them, and a few larger odd
// ones), random areas, random settings including stored values outside the
// interface ranges, and 1, 2 and 8 threads. The seed is printed; ZKEFX_TEST_SEED
// repeats a run.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "core/cpu_features.h"
#include "effects/effect_variants.h"
#include "tests/support/kernel_variants.h"
#include "tests/support/test_frames.h"

namespace zk {
namespace {

using test::TestFrame;

bool isEdge(PutRule rule) {
    return rule == PutRule::EdgeLeft || rule == PutRule::EdgeTop || rule == PutRule::EdgeRight ||
           rule == PutRule::EdgeBottom;
}

// A value for a setting, and whether it is stored directly (as a load would) rather
// than put through the interface.
struct Choice {
    int32_t value;
    bool stored;
};

Choice randomSetting(const SettingDef& def, int32_t width, int32_t height, std::mt19937& rng) {
    const auto pick = [&](int32_t lo, int32_t hi) {
        return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
    };
    const bool stored = pick(0, 5) == 0;
    switch (def.put) {
        case PutRule::Bool:
            return {stored ? pick(-2, 2) : pick(0, 1), stored};
        case PutRule::Range: {
            if (stored) {
                const int32_t outside[] = {def.lo - 1000, def.lo - 1, def.hi + 1, def.hi + 1000, 0};
                return {outside[pick(0, 4)], true};
            }
            return {pick(def.lo, def.hi), false};
        }
        case PutRule::OffsetX:
            return {pick(-width - 2, width + 2), false};
        case PutRule::OffsetY:
            return {pick(-height - 2, height + 2), false};
        case PutRule::UpToHeight:
            return {stored ? pick(-5, height + 50) : pick(1, height), stored};
        case PutRule::OneOf:
        case PutRule::OneOfOrFallback:
            if (stored || def.allowed.empty()) return {pick(-3, 40), true};
            return {def.allowed[pick(0, static_cast<int32_t>(def.allowed.size()) - 1)], false};
        case PutRule::Any:
            return {static_cast<int32_t>(rng()), false};
        default:
            return {def.defaultValue, false};
    }
}

struct Instance {
    std::unique_ptr<Effect> effect;
    std::unique_ptr<SliceExecutor> pool;
};

// The same settings for every effect: edges put in a random order, the rest random.
void putRandomSettings(const FilterDescriptor& d, int32_t w, int32_t h, std::mt19937& rng,
                       const std::vector<Effect*>& all) {
    for (int field = 0; field < d.fieldCount(); ++field) {
        const SettingDef& def = d.settings[field];
        const Choice c =
            isEdge(def.put)
                ? Choice{std::uniform_int_distribution<int32_t>(-2, std::max(w, h) + 2)(rng), false}
                : randomSetting(def, w, h, rng);
        for (Effect* e : all) c.stored ? e->store(field, c.value) : e->put(field, c.value);
    }
}

// One round: a reference effect and the variant on 1, 2 and 8 threads over
// `frames` random frames of w × h.
void compareRound(const EffectVariants& entry, size_t variant, int32_t w, int32_t h, int frames,
                  std::mt19937& rng) {
    const FilterDescriptor& d = entry.descriptor;
    auto reference = entry.make(0);
    std::vector<Instance> fast;
    for (const int threads : {1, 2, 8}) {
        Instance i{entry.make(variant), threads == 1 ? nullptr : makeThreadPoolExecutor(threads)};
        i.effect->setSliceExecutor(i.pool.get());
        fast.push_back(std::move(i));
    }
    std::vector<Effect*> all{reference.get()};
    for (Instance& i : fast) all.push_back(i.effect.get());
    for (Effect* e : all) e->connectInput(w, h);
    std::mt19937 settingsRng(rng());
    putRandomSettings(d, w, h, settingsRng, all);
    const uint32_t seed = rng();
    for (Effect* e : all) {
        if (e->hasGenerator()) e->seedGenerator(seed);
        e->startStreaming();
    }
    for (int frame = 0; frame < frames; ++frame) {
        TestFrame in(w, h), expected(w, h);
        in.fillRandom(rng());
        expected.fill(0x5A);
        reference->transform24(in.view(), expected.view());
        for (size_t k = 0; k < fast.size(); ++k) {
            TestFrame out(w, h);
            out.fill(0x5A);
            fast[k].effect->transform24(in.view(), out.view());
            ASSERT_EQ(test::firstDifference(out, expected), -1)
                << w << "x" << h << " frame " << frame << " executor " << k;
            ASSERT_TRUE(out.guardsIntact());
        }
    }
    for (Effect* e : all) e->stopStreaming();
}

// A random size the effect accepts: mostly small, every `largeEvery`th round a
// larger one with odd dimensions.
void randomSize(const Effect& effect, int round, std::mt19937& rng, int32_t& w, int32_t& h) {
    const bool large = round % 8 == 7;
    do {
        w = std::uniform_int_distribution<int32_t>(1, large ? 400 : 48)(rng);
        h = std::uniform_int_distribution<int32_t>(1, large ? 90 : 40)(rng);
        if (large) w |= 1, h |= 1;
    } while (!effect.acceptsInputSize(w, h));
}

TEST(EffectEquality, EveryVariantEqualsTheReference) {
    const uint32_t seed = test::equalitySeed();
    for (const EffectVariants& entry : effectVariants()) {
        const auto variants = entry.variants();
        for (size_t v = 1; v < variants.size(); ++v) {
            if (!machineRuns(variants[v])) continue;
            SCOPED_TRACE(::testing::Message() << entry.descriptor.hostName << " variant "
                                              << variants[v].name << " seed " << seed);
            std::mt19937 rng(seed ^
                             static_cast<uint32_t>(v * 7919 + entry.descriptor.fieldCount()));
            const auto probe = entry.make(0);
            for (int round = 0; round < 16; ++round) {
                int32_t w, h;
                randomSize(*probe, round, rng, w, h);
                SCOPED_TRACE(::testing::Message() << "round " << round);
                compareRound(entry, v, w, h, round % 8 == 7 ? 2 : 5, rng);
                if (HasFatalFailure()) return;
            }
        }
    }
}

// Each CPU level the machine has selects the last variant that level allows, and
// the full mask the last one the machine runs.
TEST(EffectEquality, TheMaskChoosesTheVariant) {
    for (const CpuLevel& level : cpuLevels()) {
        if ((level.features & ~detectedCpuFeatures()) != 0) continue;
        ScopedCpuMask mask(level.features);
        for (const EffectVariants& entry : effectVariants()) {
            const auto variants = entry.variants();
            size_t expected = 0;
            for (size_t v = 0; v < variants.size(); ++v)
                if ((variants[v].needs & ~level.features) == 0) expected = v;
            EXPECT_EQ(entry.selected(), expected) << entry.descriptor.hostName << " " << level.name;
        }
    }
    ScopedCpuMask full(kCpuAllFeatures);
    for (const EffectVariants& entry : effectVariants()) {
        const auto variants = entry.variants();
        size_t last = 0;
        for (size_t v = 0; v < variants.size(); ++v)
            if (machineRuns(variants[v])) last = v;
        EXPECT_EQ(entry.selected(), last) << entry.descriptor.hostName;
    }
}

TEST(EffectEquality, MaskTextsParse) {
    CpuFeatures mask = 99;
    EXPECT_TRUE(parseCpuMask("portable", mask));
    EXPECT_EQ(mask, 0u);
    EXPECT_TRUE(parseCpuMask("avx2", mask));
    EXPECT_EQ(mask, kCpuSse41 | kCpuAvx2);
    EXPECT_TRUE(parseCpuMask("0x1", mask));
    EXPECT_EQ(mask, kCpuSse41);
    EXPECT_FALSE(parseCpuMask("avx9", mask));
    EXPECT_FALSE(parseCpuMask("", mask));
    EXPECT_EQ(mask, kCpuSse41);
}

}  // namespace
}  // namespace zk
