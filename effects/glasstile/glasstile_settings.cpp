#include "effects/glasstile/glasstile_settings.h"

namespace zk {
namespace {

// Slots: registry, INI, memory, stream. Tile sizes and the shrink factor are
// clamped by the puts only; a registry load takes them as read.
constexpr SettingDef kGlassTileRows[] = {
    at(boolSetting("Enabled", 1, 1, "Glass Tile Enabled", "GlassTileEnabled"), 0),
    at(boolSetting("EffectAreaEnabled", 6, 0, "Effect Area Enabled", "CroppingEnabled"), 1),
    at(edgeSetting("Left", 2, PutRule::EdgeLeft), 2),
    at(edgeSetting("Top", 3, PutRule::EdgeTop), 3),
    at(edgeSetting("Right", 4, PutRule::EdgeRight), 4),
    at(edgeSetting("Bottom", 5, PutRule::EdgeBottom), 5),
    at(rangeSetting("TileHeight", 8, 20, 2, 50, "Tile Height", "TileHeight"), 7, 6, 6, 6),
    at(rangeSetting("TileWidth", 7, 20, 2, 50, "Tile Width", "TileWidth"), 6, 7, 7, 7),
    at(rangeSetting("Refraction", 9, 2, 2, 10, "Refraction", "Refraction"), 8),
};

// What each setting does (the edges describe themselves).
constexpr SettingText kGlassTileTexts[] = {
    {"Enabled", "Enable glass tile effect."},
    {"EffectAreaEnabled", "Enable area effect: the effect only inside the effect rectangle."},
    {"TileWidth", "Width of glass tiles, in pixels."},
    {"TileHeight", "Height of glass tiles, in pixels."},
    {"Refraction", "Refraction controls the distortion of image into tiles."},
};

constexpr auto kGlassTileSettings = described(kGlassTileRows, kGlassTileTexts);

constexpr FilterDescriptor kGlassTileDescriptor{
    .hostName = "glasstile",
    .effectName = "Glass Tile",
    .displayName = "NELM Video EFX Glass Tile Filter",
    .interfaceName = "IZKEGlassTile",
    .coclassName = "ZKEGlassTile",
    .registryKey = "GlassTile",
    .settings = kGlassTileSettings,
};

}  // namespace

const FilterDescriptor& glassTileDescriptor() {
    return kGlassTileDescriptor;
}

}  // namespace zk
