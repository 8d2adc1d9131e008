/*
 * Builds the Rain filter's settings as compile-time tables and joins them with its names into one
 * constant descriptor. The row table holds names and limits, the text table adds descriptions, and
 * rainDescriptor hands out the result.
 */
#include "effects/rain/rain_settings.h"

namespace zk {
namespace {

// The last number of a row is its place and matches its RainField value: RandomRain is 2, like
// kRainRandomRain. The number after the name follows another order (RandomRain 9, Left 2), so it
// cannot serve as an index.
constexpr SettingDef kRainRows[] = {
    at(boolSetting("Enabled", 1, 1, "Rain Enabled", "RainEnabled"), 0),
    at(boolSetting("EffectAreaEnabled", 6, 0, "Effect Area Enabled", "CroppingEnabled"), 1),
    // Switching it on resets the weather cycle (RainEffect::afterPut).
    at(boolSetting("RandomRain", 9, 1, "Random Rain", "RandomRain"), 2),
    at(edgeSetting("Left", 2, PutRule::EdgeLeft), 3),
    at(edgeSetting("Top", 3, PutRule::EdgeTop), 4),
    at(edgeSetting("Right", 4, PutRule::EdgeRight), 5),
    at(edgeSetting("Bottom", 5, PutRule::EdgeBottom), 6),
    at(rangeSetting("WaveSpeed", 7, 2, 1, kRainMaxWaveSpeed, "Wave Speed", "WaveSpeed"), 7),
    at(rangeSetting("Density", 8, 8, 1, kRainMaxDensity, "Density", "Density"), 8),
};

// What each setting does (the edges describe themselves).
constexpr SettingText kRainTexts[] = {
    {"Enabled", "Enable rain effect."},
    {"EffectAreaEnabled", "Enable area effect: the effect only inside the effect rectangle."},
    {"RandomRain", "Random rain drops; off: Density drops per frame."},
    {"WaveSpeed", "Controls waving speed: wave steps per frame."},
    {"Density", "Increase/Decrease rain drops: drops per frame while RandomRain is off."},
};

constexpr auto kRainSettings = described(kRainRows, kRainTexts);

constexpr FilterDescriptor kRainDescriptor{
    .hostName = "rain",
    .effectName = "Rain",
    .displayName = "NELM Video EFX Rain Filter",
    .interfaceName = "IZKERain",
    .coclassName = "ZKERain",
    .registryKey = "Rain",
    .settings = kRainSettings,
};

}  // namespace

// The descriptor has static storage, so the reference stays valid for the whole program.
const FilterDescriptor& rainDescriptor() {
    return kRainDescriptor;
}

}  // namespace zk
