/*
 * Builds the lens filter's constant settings table and hands it out inside one descriptor. The
 * rows give each setting's names and position, a second table gives help texts, and the two are
 * joined before the descriptor is formed. The last argument of each at() equals that setting's
 * LensField value, so a reordering must change both.
 */
#include "effects/lens/lens_settings.h"

namespace zk {
namespace {

// Refraction is the refractive index times ten.
constexpr SettingDef kLensRows[] = {
    at(boolSetting("Enabled", 1, 1, "Lens Enabled", "LensEnabled"), 0),
    at(boolSetting("EffectAreaEnabled", 6, 0, "Effect Area Enabled", "CroppingEnabled"), 1),
    at(boolSetting("KeepOriginalSurroundings", 8, 1, "Keep Original Surroundings",
                   "KeepOriginalSurroundings"),
       2),
    at(edgeSetting("Left", 2, PutRule::EdgeLeft), 3),
    at(edgeSetting("Top", 3, PutRule::EdgeTop), 4),
    at(edgeSetting("Right", 4, PutRule::EdgeRight), 5),
    at(edgeSetting("Bottom", 5, PutRule::EdgeBottom), 6),
    at(rangeSetting("Refraction", 7, 20, 10, 160, "Refraction", "Refraction"), 7),
};

// What each setting does (the edges describe themselves).
constexpr SettingText kLensTexts[] = {
    {"Enabled", "Enable lens effect."},
    {"EffectAreaEnabled", "Enable area effect: the effect only inside the effect rectangle."},
    {"KeepOriginalSurroundings", "Keep the lens surroundings from the video."},
    {"Refraction",
     "Refraction controls the concavity of the lens: the refractive index is Refraction / 10."},
};

// Only four of the eight rows have a text, so the two tables do not line up by position; each text
// repeats its setting's name.
constexpr auto kLensSettings = described(kLensRows, kLensTexts);

constexpr FilterDescriptor kLensDescriptor{
    .hostName = "lens",
    .effectName = "Lens",
    .displayName = "NELM Video EFX Lens Filter",
    .interfaceName = "IZKELens",
    .coclassName = "ZKELens",
    .registryKey = "Lens",
    .settings = kLensSettings,
};

}  // namespace

// The descriptor has static storage, so the reference stays valid for the program's life.
const FilterDescriptor& lensDescriptor() {
    return kLensDescriptor;
}

}  // namespace zk
