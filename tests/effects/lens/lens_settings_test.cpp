// The Lens settings table: names, numbers, defaults, clamps and store orders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effects/lens/lens_effect.h"

namespace zk {
namespace {

TEST(LensSettings, Descriptor) {
    const FilterDescriptor& d = lensDescriptor();
    EXPECT_EQ(d.hostName, "lens");
    EXPECT_EQ(d.effectName, "Lens");
    EXPECT_EQ(d.displayName, "NELM Video EFX Lens Filter");
    EXPECT_EQ(d.interfaceName, "IZKELens");
    EXPECT_EQ(d.coclassName, "ZKELens");
    EXPECT_EQ(d.registryKey, "Lens");
    EXPECT_EQ(d.recordBytes(), 32);
}

TEST(LensSettings, TableRows) {
    struct Row {
        const char* property;
        int32_t dispid, defaultValue;
        const char* registryName;
        const char* iniKey;
        LoadRule load;
        int32_t loadMin;
    };
    const Row rows[] = {
        {"Enabled", 1, 1, "Lens Enabled", "LensEnabled", LoadRule::None, 0},
        {"EffectAreaEnabled", 6, 0, "Effect Area Enabled", "CroppingEnabled", LoadRule::None, 0},
        {"KeepOriginalSurroundings", 8, 1, "Keep Original Surroundings", "KeepOriginalSurroundings",
         LoadRule::None, 0},
        {"Left", 2, 0, "Left", "Left", LoadRule::AtLeast, 0},
        {"Top", 3, 0, "Top", "Top", LoadRule::AtLeast, 0},
        {"Right", 4, 1, "Right", "Right", LoadRule::AtLeast, 1},
        {"Bottom", 5, 1, "Bottom", "Bottom", LoadRule::AtLeast, 1},
        {"Refraction", 7, 20, "Refraction", "Refraction", LoadRule::None, 0},
    };
    const FilterDescriptor& d = lensDescriptor();
    ASSERT_EQ(d.fieldCount(), 8);
    for (int i = 0; i < 8; ++i) {
        const SettingDef& s = d.settings[i];
        SCOPED_TRACE(rows[i].property);
        EXPECT_EQ(s.property, rows[i].property);
        EXPECT_EQ(s.dispid, rows[i].dispid);
        EXPECT_EQ(s.defaultValue, rows[i].defaultValue);
        EXPECT_EQ(s.registryName, rows[i].registryName);
        EXPECT_EQ(s.iniKey, rows[i].iniKey);
        EXPECT_EQ(s.load, rows[i].load);
        EXPECT_EQ(s.loadMin, rows[i].loadMin);
        // One order for every store: the table's.
        EXPECT_EQ(s.registrySlot, i);
        EXPECT_EQ(s.iniSlot, i);
        EXPECT_EQ(s.memorySlot, i);
        EXPECT_EQ(s.streamSlot, i);
    }
}

TEST(LensSettings, PutsClampAndStoresDoNot) {
    LensEffect lens;
    for (const auto& [put, stored] : {std::pair{9, 10}, {161, 160}, {0, 10}, {75, 75}}) {
        lens.put(kLensRefraction, put);
        EXPECT_EQ(lens.get(kLensRefraction), stored) << put;
    }
    lens.store(kLensRefraction, 3);
    EXPECT_EQ(lens.get(kLensRefraction), 3);
    lens.put(kLensKeepOriginalSurroundings, -1);
    EXPECT_EQ(lens.get(kLensKeepOriginalSurroundings), 1);
    lens.put(kLensKeepOriginalSurroundings, 0);
    EXPECT_EQ(lens.get(kLensKeepOriginalSurroundings), 0);
}

}  // namespace
}  // namespace zk
