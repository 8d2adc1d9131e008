#pragma once
// What the store tests share: a filter table whose stores use different orders
// (the registry holds TileWidth before TileHeight, the other stores the other way,
// and the INI file puts Color before Mode), a one-of setting with a load rule, and
// a fixture that points the user's registry at a fresh directory.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/effect.h"
#include "platform/win/registry.h"
#include "tests/platform/win/temp_dir.h"

namespace zk::test {

enum TileField : int {
    kTileEnabled,
    kTileAreaEnabled,
    kTileLeft,
    kTileTop,
    kTileRight,
    kTileBottom,
    kTileWidth,
    kTileHeight,
    kTileMode,
    kTileColor,
};

inline constexpr int32_t kTileModes[] = {1, 2, 4};
inline constexpr int32_t kTileDefaultColor = static_cast<int32_t>(0xC0C0C0C0u);

constexpr SettingDef tileMode() {
    SettingDef d = intSetting("Mode", 9, 2, PutRule::OneOf, "Mode", "Mode");
    d.allowed = kTileModes;
    d.load = LoadRule::OneOf;
    return d;
}

//                                       registry, INI, memory, stream slots
inline constexpr SettingDef kTileSettings[] = {
    at(boolSetting("Enabled", 1, 1, "Tile Enabled", "TileEnabled"), 0),
    at(boolSetting("EffectAreaEnabled", 6, 0, "Effect Area Enabled", "CroppingEnabled"), 1),
    at(edgeSetting("Left", 2, PutRule::EdgeLeft), 2),
    at(edgeSetting("Top", 3, PutRule::EdgeTop), 3),
    at(edgeSetting("Right", 4, PutRule::EdgeRight), 4),
    at(edgeSetting("Bottom", 5, PutRule::EdgeBottom), 5),
    at(rangeSetting("TileWidth", 7, 20, 2, 50, "Tile Width", "TileWidth"), 6, 7, 7, 7),
    at(rangeSetting("TileHeight", 8, 20, 2, 50, "Tile Height", "TileHeight"), 7, 6, 6, 6),
    at(tileMode(), 8, 9, 8, 8),
    at(intSetting("Color", 10, kTileDefaultColor, PutRule::Any, "RGB color", "RGBColor"), 9, 8, 9,
       9),
};

inline constexpr FilterDescriptor kTileDescriptor{
    .hostName = "testtile",
    .effectName = "Test Tile",
    .displayName = "NELM Video EFX Test Tile Filter",
    .interfaceName = "IZKETestTile",
    .coclassName = "ZKETestTile",
    .registryKey = "TestTile",
    .settings = kTileSettings,
};

class TileEffect : public Effect {
  public:
    TileEffect() : Effect(kTileDescriptor) {}

  protected:
    void wholeFrame(ConstFrameView in, FrameView out) override { copyFrame(in, out); }
    void effectAreaFrame(ConstFrameView in, FrameView out) override { copyFrame(in, out); }
};

inline std::unique_ptr<Effect> makeTileEffect() {
    return std::make_unique<TileEffect>();
}

// Every field of both effects, compared with the field's name in the message.
inline void expectSameSettings(const Effect& expected, const Effect& actual) {
    for (int f = 0; f < expected.descriptor().fieldCount(); ++f)
        EXPECT_EQ(actual.get(f), expected.get(f)) << expected.descriptor().settings[f].property;
}

class StoreTest : public ::testing::Test {
  protected:
    void SetUp() override { win::setHiveFile(win::RegistryRoot::CurrentUser, hive()); }
    void TearDown() override { win::setHiveFile(win::RegistryRoot::CurrentUser, {}); }
    std::string hive() const { return dir_.file("registry/user.reg"); }
    std::string iniFile() const { return dir_.file("settings.ini"); }

    TempDir dir_;
};

}  // namespace zk::test
