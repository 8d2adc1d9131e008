// Every effect with faster kernels gives, frame after frame, the bytes of the same
// effect running its reference kernels: random frame sizes (down to one pixel where
// the effect takes them), random areas, random settings including stored values
// outside the interface ranges, and 1, 2 and 8 threads.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "module/class_table.h"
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
        case PutRule::ColorType:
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

TEST(EffectEquality, FastKernelsEqualTheReference) {
    std::mt19937 rng(7261);
    for (const FilterClass& entry : filterTable()) {
        if (!entry.createReference) continue;
        const FilterDescriptor& d = entry.descriptor;
        for (int round = 0; round < 24; ++round) {
            auto reference = entry.createReference();
            int32_t w, h;
            do {
                w = std::uniform_int_distribution<int32_t>(1, 48)(rng);
                h = std::uniform_int_distribution<int32_t>(1, 40)(rng);
            } while (!reference->acceptsInputSize(w, h));

            std::vector<Instance> fast;
            for (const int threads : {1, 2, 8}) {
                Instance i{entry.create(),
                           threads == 1 ? nullptr : makeThreadPoolExecutor(threads)};
                i.effect->setSliceExecutor(i.pool.get());
                fast.push_back(std::move(i));
            }
            std::vector<Effect*> all{reference.get()};
            for (Instance& i : fast) all.push_back(i.effect.get());

            for (Effect* e : all) e->connectInput(w, h);
            // The same settings for all: edges put in a random order, the rest random.
            std::mt19937 settingsRng(rng());
            for (int field = 0; field < d.fieldCount(); ++field) {
                const SettingDef& def = d.settings[field];
                const Choice c = isEdge(def.put) ? Choice{std::uniform_int_distribution<int32_t>(
                                                              -2, std::max(w, h) + 2)(settingsRng),
                                                          false}
                                                 : randomSetting(def, w, h, settingsRng);
                for (Effect* e : all) c.stored ? e->store(field, c.value) : e->put(field, c.value);
            }
            const uint32_t seed = rng();
            for (Effect* e : all) {
                if (e->hasGenerator()) e->seedGenerator(seed);
                e->startStreaming();
            }
            for (int frame = 0; frame < 5; ++frame) {
                TestFrame in(w, h), expected(w, h);
                in.fillRandom(rng());
                expected.fill(0x5A);
                reference->transform24(in.view(), expected.view());
                for (size_t k = 0; k < fast.size(); ++k) {
                    TestFrame out(w, h);
                    out.fill(0x5A);
                    fast[k].effect->transform24(in.view(), out.view());
                    ASSERT_EQ(test::firstDifference(out, expected), -1)
                        << d.cliName << " " << w << "x" << h << " round " << round << " frame "
                        << frame << " executor " << k;
                    ASSERT_TRUE(out.guardsIntact());
                }
            }
            for (Effect* e : all) e->stopStreaming();
        }
    }
}

}  // namespace
}  // namespace zk
