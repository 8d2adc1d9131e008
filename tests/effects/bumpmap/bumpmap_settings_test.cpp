/*
 * Holds the settings table and the clamping of puts to fixed expectations. The defaults are joined
 * into one string, so a change of order, key or value fails at once. Puts are then driven past the
 * ends of their ranges, and the last case shows that the offset range follows the connected frame
 * size.
 */
#include <gtest/gtest.h>

#include <string>

#include "effects/bumpmap/bumpmap_effect.h"

namespace zk {
namespace {

TEST(BumpMapSettings, DefaultsExportInTableOrder) {
    const FilterDescriptor& d = bumpMapDescriptor();
    std::string ini;
    for (const SettingDef& s : d.settings)
        ini += std::string(s.iniKey) + "=" + std::to_string(s.defaultValue) + " ";
    EXPECT_EQ(ini,
              "BumpMapEnabled=1 CroppingEnabled=0 UseBuffer=0 Invert=0 Left=0 Top=0 Right=1 "
              "Bottom=1 LightAngle=135 Elevation=45 Depth=3 XOffset=0 YOffset=0 Ambient=0 ");
    // The fourteen settings named above, at four bytes each: 14 * 4 = 56.
    EXPECT_EQ(d.recordBytes(), 56);
    EXPECT_EQ(d.settings[kBumpEnabled].registryName, "BumpMap Enabled");
    EXPECT_EQ(d.settings[kBumpXOffset].registryName, "X Offset");
    EXPECT_EQ(d.findDispid(13), kBumpUseBuffer);
    EXPECT_EQ(d.findDispid(14), kBumpInvert);
    EXPECT_EQ(d.findDispid(12), kBumpAmbient);
    for (int i = 0; i < d.fieldCount(); ++i) EXPECT_EQ(d.settings[i].streamSlot, i);
}

TEST(BumpMapSettings, PutsClamp) {
    // No input is connected here, so the offsets stop at 1599 either way.
    BumpMapEffect fx;
    const struct {
        int field;
        int32_t put, stored;
    } cases[] = {
        {kBumpLightAngle, 361, 360}, {kBumpLightAngle, -1, 0},     {kBumpElevation, 91, 90},
        {kBumpElevation, -5, 0},     {kBumpDepth, 0, 1},           {kBumpDepth, 66, 65},
        {kBumpAmbient, 256, 255},    {kBumpAmbient, -1, 0},        {kBumpInvert, 7, 1},
        {kBumpUseBuffer, -1, 1},     {kBumpXOffset, -1600, -1599}, {kBumpXOffset, 1599, 1599},
        {kBumpYOffset, 2000, 1599},
    };
    for (const auto& c : cases) {
        fx.put(c.field, c.put);
        EXPECT_EQ(fx.get(c.field), c.stored) << bumpMapDescriptor().settings[c.field].property;
    }
}

TEST(BumpMapSettings, ConnectingClampsTheOffsetsToTheNewFrame) {
    BumpMapEffect fx;
    // Stored before the frame size is known; connecting a 320 wide frame then cuts 500 to 320 - 1
    // = 319.
    fx.store(kBumpXOffset, 500);
    fx.store(kBumpYOffset, -300);
    fx.connectInput(320, 240);
    EXPECT_EQ(fx.get(kBumpXOffset), 319);
    EXPECT_EQ(fx.get(kBumpYOffset), -239);
    fx.put(kBumpXOffset, -400);
    EXPECT_EQ(fx.get(kBumpXOffset), -319);
}

}  // namespace
}  // namespace zk
