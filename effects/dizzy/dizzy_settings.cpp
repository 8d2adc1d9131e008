/*
 * Defines the Dizzy filter's settings as constant data and hands them out through one descriptor.
 * The rows and their descriptions are merged into a single table, the descriptor points callers to
 * that table along with the filter's names, and dizzyDescriptor() gives access to it.
 */
#include "effects/dizzy/dizzy_settings.h"

namespace zk {
namespace {

// The last argument of at() runs from 0 to 7 in the order of DizzyField, so a new or moved row
// needs the enum changed with it.
constexpr SettingDef kDizzyRows[] = {
    at(boolSetting("Enabled", 1, 1, "Dizzy Enabled", "DizzyEnabled"), 0),
    at(boolSetting("EffectAreaEnabled", 6, 0, "Effect Area Enabled", "CroppingEnabled"), 1),
    at(edgeSetting("Left", 2, PutRule::EdgeLeft), 2),
    at(edgeSetting("Top", 3, PutRule::EdgeTop), 3),
    at(edgeSetting("Right", 4, PutRule::EdgeRight), 4),
    at(edgeSetting("Bottom", 5, PutRule::EdgeBottom), 5),
    // The zoom is (ZoomLevel + 1000) / 1000.
    at(rangeSetting("ZoomLevel", 7, 10, 0, 1000, "Zoom Level", "ZoomLevel"), 6),
    // The phase advances by RotationSpeed / 1000 per frame.
    at(rangeSetting("RotationSpeed", 8, 20, 0, 1000, "Rotation Speed", "RotationSpeed"), 7),
};

// What each setting does (the edges describe themselves).
constexpr SettingText kDizzyTexts[] = {
    {"Enabled", "Enable dizzy effect."},
    {"EffectAreaEnabled", "Enable area effect: the effect only inside the effect rectangle."},
    {"ZoomLevel", "Controls the zooming factor: the zoom is (ZoomLevel + 1000) / 1000."},
    {"RotationSpeed",
     "Controls the rotation speed of zoomed frame: RotationSpeed / 1000 per frame."},
};

constexpr auto kDizzySettings = described(kDizzyRows, kDizzyTexts);

constexpr FilterDescriptor kDizzyDescriptor{
    .hostName = "dizzy",
    .effectName = "Dizzy",
    .displayName = "NELM Video EFX Dizzy Filter",
    .interfaceName = "IZKEDizzy",
    .coclassName = "ZKEDizzy",
    .registryKey = "Dizzy",
    .settings = kDizzySettings,
};

}  // namespace

const FilterDescriptor& dizzyDescriptor() {
    // The constant has static storage, so callers may keep the reference.
    return kDizzyDescriptor;
}

}  // namespace zk
