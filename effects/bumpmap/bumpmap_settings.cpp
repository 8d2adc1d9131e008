#include "effects/bumpmap/bumpmap_settings.h"

namespace zk {
namespace {

constexpr SettingDef kBumpMapSettings[] = {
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

constexpr FilterDescriptor kBumpMapDescriptor{
    .cliName = "bumpmap",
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
