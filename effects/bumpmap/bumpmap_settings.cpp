/*
 * Builds the Bump Map filter's constant description at compile time and hands it out by reference.
 * The rows define the settings, the texts add their help, and the descriptor ties the joined table
 * to the filter's names. The effect catalogue reads it through the one accessor.
 */
#include "effects/bumpmap/bumpmap_settings.h"

namespace zk {
namespace {

// The last number of each row equals its BumpMapField value, so Depth at 10 is kBumpDepth; reorder
// both together. The ranges matter to the kernels: Depth from 1 keeps the division in
// computeBumpLighting nonzero (1530 / 3 = 510), and Ambient 0 to 255 with Elevation 0 to 90 meets
// the conditions of the AVX2 paths.
constexpr SettingDef kBumpMapRows[] = {
    at(boolSetting("Enabled", 1, 1, "BumpMap Enabled", "BumpMapEnabled"), 0),
    at(boolSetting("EffectAreaEnabled", 6, 0, "Effect Area Enabled", "CroppingEnabled"), 1),
    at(boolSetting("UseBuffer", 13, 0, "Use Buffer", "UseBuffer"), 2),
    at(boolSetting("Invert", 14, 0, "Invert", "Invert"), 3),
    at(edgeSetting("Left", 2, PutRule::EdgeLeft), 4),
    at(edgeSetting("Top", 3, PutRule::EdgeTop), 5),
    at(edgeSetting("Right", 4, PutRule::EdgeRight), 6),
    at(edgeSetting("Bottom", 5, PutRule::EdgeBottom), 7),
    at(rangeSetting("LightAngle", 7, 135, 0, 360, "Light Angle", "LightAngle"), 8),
    at(rangeSetting("Elevation", 8, 45, 0, 90, "Elevation", "Elevation"), 9),
    at(rangeSetting("Depth", 9, 3, 1, 65, "Depth", "Depth"), 10),
    at(intSetting("XOffset", 10, 0, PutRule::OffsetX, "X Offset", "XOffset"), 11),
    at(intSetting("YOffset", 11, 0, PutRule::OffsetY, "Y Offset", "YOffset"), 12),
    at(rangeSetting("Ambient", 12, 0, 0, 255, "Ambient", "Ambient"), 13),
};

// What each setting does (the edges describe themselves).
constexpr SettingText kBumpMapTexts[] = {
    {"Enabled", "Enable Bump mapping."},
    {"EffectAreaEnabled", "Enable area effect: the effect only inside the effect rectangle."},
    {"UseBuffer",
     "Take the relief from the map given by SetMapBuffer instead of the frame itself."},
    {"Invert", "Inverts the effect of shadow and light."},
    {"LightAngle", "Light angle in a horizontal plane, 0 to 360 degrees."},
    {"Elevation", "Light angle in a vertical plane, 0 to 90 degrees."},
    {"Depth", "Controls the shadow: higher values give deeper shadows."},
    {"XOffset", "Horizontal offset of the map, in pixels."},
    {"YOffset", "Vertical offset of the map, in pixels."},
    {"Ambient", "Controls the relative strength of the directional light source."},
};

// Texts carry the setting's name because positions differ: LightAngle is row 8 but text 4, as the
// four edges have no text.
constexpr auto kBumpMapSettings = described(kBumpMapRows, kBumpMapTexts);

constexpr FilterDescriptor kBumpMapDescriptor{
    .hostName = "bumpmap",
    .effectName = "Bump Map",
    .displayName = "NELM Video EFX BumpMap Filter",
    .interfaceName = "IZKEBumpMap",
    .coclassName = "ZKEBumpMap",
    .registryKey = "BumpMap",
    .settings = kBumpMapSettings,
};

}  // namespace

const FilterDescriptor& bumpMapDescriptor() {
    return kBumpMapDescriptor;
}

}  // namespace zk
