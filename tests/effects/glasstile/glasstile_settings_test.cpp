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
