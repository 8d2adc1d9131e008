/*
 * Builds, wholly at compile time, the constant table that tells the rest of the program which
 * settings the Aging filter has and how each is stored. Small builder functions start from a
 * general integer setting and change what is special; the rows then get their place in each store,
 * and the texts are joined on. The finished table goes into one descriptor, which the function at
 * the end hands out. Rows must stay in the order of AgingField, because a row can refer to another
 * by its field number.
 */
#include "effects/aging/aging_settings.h"

namespace zk {
namespace {

// The values are single bits, but the list admits them one at a time: 3, which would be channel 1
// with all channels, is not in it. The plain colour pass switches on exactly these values and
// treats an unknown mode like kColorAll.
constexpr int32_t kMovieColorValues[] = {kColorAll, kColorCh1, kColorCh2, kColorCh3,
                                         kColorLuminance};
// NOISE_ORIGINAL is not listed: putting it (or any unknown value) also restores
// the built-in colour.
constexpr int32_t kKeptColorTypes[] = {kNoiseRandom, kNoiseCustom};

// Starts as a plain integer with default kColorAll; the lines below turn it into an enumeration.
constexpr SettingDef movieColorsSetting() {
    SettingDef d =
        intSetting("MovieColors", 6, kColorAll, PutRule::OneOf, "Movie colors", "MovieColors");
    d.type = SettingType::Enum;
    d.enumName = "MOVIE_COLORS";
    d.allowed = kMovieColorValues;
    // Holds loaded values to the same list as put ones. The colour type rows do not set this and
    // keep the load rule intSetting gives them.
    d.load = LoadRule::OneOf;
    return d;
}

// Shared by dust and pits. `colorField` must be the AgingField number of the colour that belongs
// to this type: 21 for DustColor, 22 for PitsColor. A wrong number would tie the type to another
// setting.
constexpr SettingDef colorTypeSetting(std::string_view property, int32_t dispid,
                                      std::string_view registryName, std::string_view iniKey,
                                      int colorField, int32_t builtInColor) {
    SettingDef d = intSetting(property, dispid, kNoiseOriginal, PutRule::OneOfOrFallback,
                              registryName, iniKey);
    d.type = SettingType::Enum;
    d.enumName = "NOISE_COLORS";
    d.allowed = kKeptColorTypes;
    // Putting 2 (original) or an unknown 3 misses the list {1, 4}, so the type becomes 2 and the
    // linked colour goes back to its built-in value. Putting 4 is in the list and leaves the
    // custom colour alone.
    d.fallback = kNoiseOriginal;
    d.linkedField = colorField;
    // The pits colour 0xC0C0C0C0 is negative as an int32_t, so compare it as bits or as the same
    // signed type.
    d.linkedValue = builtInColor;
    return d;
}

constexpr SettingDef scratchHeightSetting() {
    SettingDef d = intSetting("ScratchHeight", 10, 1600, PutRule::UpToHeight, "Scratch height",
                              "ScratchHeight");
    // Only the lower bound is a constant; the upper one depends on the frame height and is left to
    // the put rule.
    d.lo = 1;
    return d;
}

// Rows in field order; `at(def, registry, ini, memory, stream)` places each in the
// stores. Only the INI order differs from the field order.
constexpr SettingDef kAgingRows[] = {
    at(boolSetting("Enabled", 1, 1, "Aging Enabled", "AgingEnabled"), 0, 0, 0, 0),
    at(boolSetting("EffectAreaEnabled", 23, 0, "Effect Area Enabled", "CroppingEnabled"), 1, 1, 1,
       1),
    at(boolSetting("EnableMovieColors", 7, 1, "Enable movie colors", "EnableMovieColors"), 2, 2, 2,
       2),
    at(boolSetting("EnableScratches", 8, 1, "Enable scratching", "EnableScratching"), 3, 3, 3, 3),
    at(boolSetting("EnablePits", 17, 1, "Enable pits", "EnablePits"), 4, 4, 4, 4),
    at(boolSetting("EnableDust", 11, 1, "Enable dust", "EnableDust"), 5, 5, 5, 5),
    at(boolSetting("RandomDust", 12, 1, "Random dust", "RandomDust"), 6, 6, 6, 6),
    at(boolSetting("RandomDustDensity", 13, 1, "Enable dust density", "RandomDustDensity"), 7, 7, 7,
       7),
    at(boolSetting("AlwaysAddDust", 15, 0, "Always dust", "AlwaysAddDust"), 8, 8, 8, 8),
    at(boolSetting("RandomPits", 18, 1, "Random pits", "RandomPits"), 9, 9, 9, 9),
    at(boolSetting("RandomPitsDensity", 19, 1, "Enable pits density", "RandomPitsDensity"), 10, 10,
       10, 10),
    at(boolSetting("AlwaysAddPits", 21, 0, "Always pits", "AlwaysAddPits"), 11, 11, 11, 11),
    at(edgeSetting("Left", 2, PutRule::EdgeLeft), 12, 16, 12, 12),
    at(edgeSetting("Top", 3, PutRule::EdgeTop), 13, 17, 13, 13),
    at(edgeSetting("Right", 4, PutRule::EdgeRight), 14, 18, 14, 14),
    at(edgeSetting("Bottom", 5, PutRule::EdgeBottom), 15, 19, 15, 15),
    at(movieColorsSetting(), 16, 22, 16, 16),
    at(rangeSetting("MaximumScratches", 9, 2, 0, 100, "Maximum scratches", "MaximumScratches"), 17,
       12, 17, 17),
    at(scratchHeightSetting(), 18, 13, 18, 18),
    at(rangeSetting("DustDensity", 14, 1, 0, 100, "Dust density", "DustDensity"), 19, 14, 19, 19),
    at(rangeSetting("PitsDensity", 20, 1, 0, 100, "Pits density", "PitsDensity"), 20, 15, 20, 20),
    at(intSetting("DustColor", 16, kDefaultDustColor, PutRule::Any, "RGB dust", "RGBDust"), 21, 20,
       21, 21),
    at(intSetting("PitsColor", 25, kDefaultPitsColor, PutRule::Any, "RGB pits", "RGBPits"), 22, 21,
       22, 22),
    at(colorTypeSetting("DustColorType", 22, "Dust color option", "DustColorOption",
                        kAgingDustColor, kDefaultDustColor),
       23, 23, 23, 23),
    at(colorTypeSetting("PitsColorType", 24, "Pits color option", "PitsColorOption",
                        kAgingPitsColor, kDefaultPitsColor),
       24, 24, 24, 24),
};

// What each setting does (the edges describe themselves).
constexpr SettingText kAgingTexts[] = {
    {"Enabled", "Enable aging effect."},
    {"EffectAreaEnabled", "Enable area effect: the effect only inside the effect rectangle."},
    {"EnableMovieColors", "Apply old-style movie colors (Colored or B&W)."},
    {"EnableScratches", "Add scratches to the movie."},
    {"EnablePits", "Add pits to the movie."},
    {"EnableDust", "Add dust to the movie."},
    {"RandomDust", "Add dust randomly: with random density to randomly chosen frames."},
    {"RandomDustDensity", "Random dust density instead of DustDensity."},
    {"AlwaysAddDust", "Apply the dust effect to all frames."},
    {"RandomPits", "Add pits randomly: with random density to randomly chosen frames."},
    {"RandomPitsDensity", "Random pits density instead of PitsDensity."},
    {"AlwaysAddPits", "Apply the pits effect to all frames."},
    {"MovieColors",
     "Where the movie colors apply: the entire pixel, the first, second or third channel, or the "
     "luminance."},
    {"MaximumScratches", "Maximum number of scratches to add per frame."},
    {"ScratchHeight", "Maximum height of scratch, in pixels (at most the frame height)."},
    {"DustDensity", "Controls the dust density."},
    {"PitsDensity", "Controls the pits density."},
    {"DustColor", "Custom color of the dust, used when DustColorType is custom."},
    {"PitsColor", "Custom color of the pits, used when PitsColorType is custom."},
    {"DustColorType", "Color of the dust: random, original or custom (DustColor)."},
    {"PitsColorType", "Color of the pits: random, original or custom (PitsColor)."},
};

// Texts carry the property name because position cannot pair them: row 12 is Left, while text 12
// is for MovieColors. A renamed property must therefore be renamed in both tables.
constexpr auto kAgingSettings = described(kAgingRows, kAgingTexts);

// Designated initialisers must follow the order in which FilterDescriptor declares its members, so
// a new entry cannot go just anywhere.
constexpr FilterDescriptor kAgingDescriptor{
    .hostName = "aging",
    .effectName = "Aging",
    .displayName = "NELM Video EFX Aging Filter",
    .interfaceName = "IZKEAging",
    .coclassName = "ZKEAging",
    .registryKey = "Aging",
    .settings = kAgingSettings,
};

}  // namespace

// The descriptor is a constant with static lifetime: every call returns the same object, callers
// do not own it, and it is ready even while other static objects are being initialised.
const FilterDescriptor& agingDescriptor() {
    return kAgingDescriptor;
}

}  // namespace zk
