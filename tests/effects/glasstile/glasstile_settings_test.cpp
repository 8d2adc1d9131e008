// The Glass Tile settings table: names, numbers, defaults, clamps and the
// different store orders.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "effects/glasstile/glasstile_effect.h"

namespace zk {
namespace {

const FilterDescriptor& table() {
    return glassTileDescriptor();
}

// The field index at each position of a store's order.
std::vector<int> orderBy(int SettingDef::*slot) {
    std::vector<int> order(table().fieldCount(), -1);
    for (int f = 0; f < table().fieldCount(); ++f) {
        const int at = table().settings[f].*slot;
        EXPECT_TRUE(at >= 0 && at < table().fieldCount() && order[at] < 0) << f;
        if (at >= 0 && at < table().fieldCount()) order[at] = f;
    }
    return order;
}

TEST(GlassTileSettings, Descriptor) {
    EXPECT_EQ(table().hostName, "glasstile");
    EXPECT_EQ(table().effectName, "Glass Tile");
    EXPECT_EQ(table().displayName, "NELM Video EFX Glass Tile Filter");
    EXPECT_EQ(table().interfaceName, "IZKEGlassTile");
    EXPECT_EQ(table().coclassName, "ZKEGlassTile");
    EXPECT_EQ(table().registryKey, "GlassTile");
    EXPECT_EQ(table().recordBytes(), 36);
}

TEST(GlassTileSettings, RowsAndDefaults) {
    struct Row {
        const char* property;
        int32_t dispid, defaultValue;
        LoadRule load;
        int32_t loadMin;
    };
    const Row rows[] = {
        {"Enabled", 1, 1, LoadRule::None, 0},     {"EffectAreaEnabled", 6, 0, LoadRule::None, 0},
        {"Left", 2, 0, LoadRule::AtLeast, 0},     {"Top", 3, 0, LoadRule::AtLeast, 0},
        {"Right", 4, 1, LoadRule::AtLeast, 1},    {"Bottom", 5, 1, LoadRule::AtLeast, 1},
        {"TileHeight", 8, 20, LoadRule::None, 0}, {"TileWidth", 7, 20, LoadRule::None, 0},
        {"Refraction", 9, 2, LoadRule::None, 0},
    };
    ASSERT_EQ(table().fieldCount(), 9);
    for (int i = 0; i < 9; ++i) {
        const SettingDef& s = table().settings[i];
        EXPECT_EQ(s.property, rows[i].property);
        EXPECT_EQ(s.dispid, rows[i].dispid) << rows[i].property;
        EXPECT_EQ(s.defaultValue, rows[i].defaultValue) << rows[i].property;
        EXPECT_EQ(s.load, rows[i].load) << rows[i].property;
        EXPECT_EQ(s.loadMin, rows[i].loadMin) << rows[i].property;
    }
}

TEST(GlassTileSettings, StoreOrders) {
    std::vector<std::string> registry, ini;
    for (const int f : orderBy(&SettingDef::registrySlot))
        registry.emplace_back(table().settings[f].registryName);
    EXPECT_EQ(registry, (std::vector<std::string>{"Glass Tile Enabled", "Effect Area Enabled",
                                                  "Left", "Top", "Right", "Bottom", "Tile Width",
                                                  "Tile Height", "Refraction"}));
    // What an export of the defaults writes, in order.
    for (const int f : orderBy(&SettingDef::iniSlot))
        ini.push_back(std::string(table().settings[f].iniKey) + "=" +
                      std::to_string(table().settings[f].defaultValue));
    EXPECT_EQ(ini, (std::vector<std::string>{"GlassTileEnabled=1", "CroppingEnabled=0", "Left=0",
                                             "Top=0", "Right=1", "Bottom=1", "TileHeight=20",
                                             "TileWidth=20", "Refraction=2"}));
    EXPECT_EQ(orderBy(&SettingDef::memorySlot), orderBy(&SettingDef::streamSlot));

    // A memory record 9, 0, 0, 0, 1, 1, 30, 40, 5 applied slot by slot through the puts:
    // slot 6 is the height, slot 7 the width.
    GlassTileEffect tiles;
    const int32_t record[] = {9, 0, 0, 0, 1, 1, 30, 40, 5};
    const std::vector<int> memory = orderBy(&SettingDef::memorySlot);
    for (int slot = 0; slot < 9; ++slot) tiles.put(memory[slot], record[slot]);
    EXPECT_EQ(tiles.get(kGlassTileEnabled), 1);
    EXPECT_EQ(tiles.get(kGlassTileTileHeight), 30);
    EXPECT_EQ(tiles.get(kGlassTileTileWidth), 40);
    EXPECT_EQ(tiles.get(kGlassTileRefraction), 5);
}

TEST(GlassTileSettings, PutsClampAndStoresDoNot) {
    GlassTileEffect tiles;
    struct Case {
        int field;
        int32_t put, stored;
    };
    for (const Case& c : {Case{kGlassTileTileWidth, 1, 2}, Case{kGlassTileTileWidth, 51, 50},
                          Case{kGlassTileTileHeight, 0, 2}, Case{kGlassTileTileHeight, 33, 33},
                          Case{kGlassTileRefraction, 0, 2}, Case{kGlassTileRefraction, 11, 10}}) {
        tiles.put(c.field, c.put);
        EXPECT_EQ(tiles.get(c.field), c.stored) << c.field << " " << c.put;
    }
    tiles.store(kGlassTileTileWidth, 0);  // a stream record stores it unchanged
    EXPECT_EQ(tiles.get(kGlassTileTileWidth), 0);
}

}  // namespace
}  // namespace zk
