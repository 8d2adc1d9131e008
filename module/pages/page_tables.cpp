/*
 * Holds the seven effect pages as constant arrays and finds one of them by coclass name. Each page
 * has small arrays for its sliders, check boxes, radio buttons and enabling rules, and one entry
 * of the closing table joins them by spans. Those spans and the pointer from the lookup refer to
 * arrays of static storage, so they stay valid for the whole run and nobody frees them. Rows reach
 * controls by id and settings by property name, both unchecked here, so a changed id or name must
 * be changed in each array that uses it.
 */
#include <algorithm>

#include "module/pages/page_table.h"

namespace zk::pages {
namespace {

using C = Condition;

// ---- Aging (dialog 101) ----
constexpr SliderDef kAgingSliders[] = {
    {122, 119, "MaximumScratches", 0, 100, 5},
    {127, 128, "ScratchHeight", 1, kInputHeight, 5},
    {123, 120, "DustDensity", 0, 100, 5},
    {124, 121, "PitsDensity", 0, 100, 5},
};
// Rows that give only an id and a name leave `inverted` false, so a tick here means the setting is
// on.
constexpr CheckDef kAgingChecks[] = {
    {134, "EnableMovieColors"}, {133, "EnableScratches"}, {132, "EnableDust"}, {129, "RandomDust"},
    {131, "RandomDustDensity"}, {130, "AlwaysAddDust"},   {139, "EnablePits"}, {135, "RandomPits"},
    {137, "RandomPitsDensity"}, {136, "AlwaysAddPits"},
};
// Buttons that name the same setting form one choice. The values are separate bits (1, 2, 4, 8,
// 16), not consecutive numbers. The value 4 of both colour types is tested again in the conditions
// below and must change together with them.
constexpr RadioDef kAgingRadios[] = {
    {114, "MovieColors", 1},   {115, "MovieColors", 2},   {116, "MovieColors", 4},
    {117, "MovieColors", 8},   {118, "MovieColors", 16},  {140, "DustColorType", 1},
    {141, "DustColorType", 2}, {142, "DustColorType", 4}, {144, "PitsColorType", 1},
    {145, "PitsColorType", 2}, {146, "PitsColorType", 4},
};
// A condition with just a name takes the default test, On, so this reads "EnableMovieColors is
// on".
constexpr C kMovieColorsOn[] = {{"EnableMovieColors"}};
constexpr C kScratchesOn[] = {{"EnableScratches"}};
constexpr C kDustOn[] = {{"EnableDust"}};
// The terms are joined by "and": dust must be on and its random mode off before the detailed dust
// controls can be used.
constexpr C kDustChosen[] = {{"EnableDust"}, {"RandomDust", C::Off}};
// Adds a third term for the density slider alone. With EnableDust on, RandomDust off and
// RandomDustDensity on, slider 123 is disabled, but check box 131 uses kDustChosen and stays
// enabled, so the user can untick it and get the slider back.
constexpr C kDustDensity[] = {
    {"EnableDust"}, {"RandomDust", C::Off}, {"RandomDustDensity", C::Off}};
// Holds only while the dust colour type is 4, the value that radio button 142 sets. Control 143
// therefore becomes usable when 142 is chosen and is disabled again by 140 or 141.
constexpr C kDustCustom[] = {
    {"EnableDust"}, {"RandomDust", C::Off}, {"DustColorType", C::Equals, 4}};
// The pits conditions repeat the dust ones term for term; a change to the rule of one group
// usually belongs in the other too.
constexpr C kPitsOn[] = {{"EnablePits"}};
constexpr C kPitsChosen[] = {{"EnablePits"}, {"RandomPits", C::Off}};
constexpr C kPitsDensity[] = {
    {"EnablePits"}, {"RandomPits", C::Off}, {"RandomPitsDensity", C::Off}};
constexpr C kPitsCustom[] = {
    {"EnablePits"}, {"RandomPits", C::Off}, {"PitsColorType", C::Equals, 4}};
// A row without conditions depends on `Enabled` alone, which is how the four group switches stay
// usable while their groups are off. Controls 143 and 147 have no slider, check or radio row, so
// this array is the only one here that names them.
constexpr EnableDef kAgingEnables[] = {
    {134},
    {133},
    {132},
    {139},
    {114, kMovieColorsOn},
    {115, kMovieColorsOn},
    {116, kMovieColorsOn},
    {117, kMovieColorsOn},
    {118, kMovieColorsOn},
    {122, kScratchesOn},
    {127, kScratchesOn},
    {129, kDustOn},
    {131, kDustChosen},
    {130, kDustChosen},
    {140, kDustChosen},
    {141, kDustChosen},
    {142, kDustChosen},
    {123, kDustDensity},
    {143, kDustCustom},
    {135, kPitsOn},
    {137, kPitsChosen},
    {136, kPitsChosen},
    {144, kPitsChosen},
    {145, kPitsChosen},
    {146, kPitsChosen},
    {124, kPitsDensity},
    {147, kPitsCustom},
};
// Serves as both the apply and the undo order, so moving a name changes both. The switches go
// first, then the area, the amounts and the colours, with DustColor and PitsColor ahead of the
// types that select among colours. The two colours have no row in the control arrays above but
// still have to be listed to be put.
constexpr std::string_view kAgingPutOrder[] = {
    "Enabled",
    "EffectAreaEnabled",
    "EnableMovieColors",
    "EnableScratches",
    "EnablePits",
    "EnableDust",
    "RandomDust",
    "RandomDustDensity",
    "AlwaysAddDust",
    "RandomPits",
    "RandomPitsDensity",
    "AlwaysAddPits",
    "Left",
    "Top",
    "Right",
    "Bottom",
    "MaximumScratches",
    "ScratchHeight",
    "DustDensity",
    "PitsDensity",
    "DustColor",
    "PitsColor",
    "MovieColors",
    "PitsColorType",
    "DustColorType",
};

// ---- Rain (dialog 154) ----
constexpr SliderDef kRainSliders[] = {
    {152, 153, "WaveSpeed", 1, 10, 1},
    {155, 157, "Density", 1, 100, 1},
};
// Ticking box 158 turns RandomRain off because the row is inverted.
constexpr CheckDef kRainChecks[] = {{158, "RandomRain", true}};
constexpr C kCustomDrops[] = {{"RandomRain", C::Off}};
// The density slider 155 needs RandomRain off, which is the ticked state of box 158: tick it and
// 155 is enabled. The speed slider 152 works in either mode.
constexpr EnableDef kRainEnables[] = {{158}, {152}, {155, kCustomDrops}};

// ---- Dizzy (dialog 159) ----
constexpr SliderDef kDizzySliders[] = {
    {161, 162, "ZoomLevel", 0, 1000, 100},
    {164, 163, "RotationSpeed", 0, 1000, 100},
};
constexpr EnableDef kDizzyEnables[] = {{161}, {164}};

// ---- Glass Tile (dialog 166) ----
constexpr SliderDef kGlassTileSliders[] = {
    {167, 170, "TileWidth", 2, 50, 1},
    {168, 169, "TileHeight", 2, 50, 1},
    {179, 180, "Refraction", 2, 10, 1},
};
constexpr EnableDef kGlassTileEnables[] = {{167}, {168}, {179}};
// Also used as the undo order. It differs from the apply order below in one place: TileWidth comes
// before TileHeight here and after it there.
constexpr std::string_view kGlassTileConnectOrder[] = {
    "Enabled", "EffectAreaEnabled", "Left",       "Top",       "Right",
    "Bottom",  "TileWidth",         "TileHeight", "Refraction"};
// Reads the area switch before `Enabled`, and the tile settings before the four edges, unlike the
// other two orders of this page.
constexpr std::string_view kGlassTileActivateOrder[] = {"EffectAreaEnabled",
                                                        "Enabled",
                                                        "TileWidth",
                                                        "TileHeight",
                                                        "Refraction",
                                                        "Left",
                                                        "Top",
                                                        "Right",
                                                        "Bottom"};
constexpr std::string_view kGlassTileApplyOrder[] = {
    "Enabled", "EffectAreaEnabled", "Left",      "Top",       "Right",
    "Bottom",  "TileHeight",        "TileWidth", "Refraction"};

// ---- Lens (dialog 173) ----
constexpr SliderDef kLensSliders[] = {{175, 176, "Refraction", 10, 160, 5}};
constexpr CheckDef kLensChecks[] = {{174, "KeepOriginalSurroundings"}};
constexpr EnableDef kLensEnables[] = {{175}, {174}};

// ---- Maze (dialog 181) ----
constexpr SliderDef kMazeSliders[] = {{183, 184, "Divisions", 0, 64, 1}};
// Both buttons write the one setting, -1 from 185 and 0 from 186.
constexpr RadioDef kMazeRadios[] = {{185, "CenterBreak", -1}, {186, "CenterBreak", 0}};
constexpr EnableDef kMazeEnables[] = {{183}, {185}, {186}};

// ---- Bump Map (dialog 188); the offset sliders 198 and 201 are the page's own ----
constexpr SliderDef kBumpMapSliders[] = {
    {190, 191, "LightAngle", 0, 360, 10},
    {192, 193, "Elevation", 0, 90, 10},
    {194, 195, "Depth", 1, 65, 1},
    {196, 197, "Ambient", 0, 255, 5},
};
constexpr CheckDef kBumpMapChecks[] = {{204, "Invert"}};
// The page's own sliders 198 and 201 are listed too, so they follow `Enabled` like the sliders
// that have a row above.
constexpr EnableDef kBumpMapEnables[] = {{190}, {192}, {194}, {196}, {198}, {201}, {204}};
// Names UseBuffer, XOffset and YOffset as well, which no control row above mentions. The other
// three orders of this page are left empty.
constexpr std::string_view kBumpMapActivateOrder[] = {
    "EffectAreaEnabled", "Enabled", "UseBuffer", "Invert", "LightAngle", "Elevation", "Depth",
    "XOffset",           "YOffset", "Ambient",   "Left",   "Top",        "Right",     "Bottom"};

// Designated initializers must keep the order in which PageTable declares its fields. A field left
// out takes its default, so Dizzy, for example, has empty check and radio spans.
constexpr PageTable kPageTables[] = {
    {.coclassName = "ZKEAging",
     .dialog = 101,
     .title = 102,
     .fallbackName = "NELM Video EFX Aging Filter",
     .enableCheck = 110,
     .sliders = kAgingSliders,
     .checks = kAgingChecks,
     .radios = kAgingRadios,
     .enables = kAgingEnables,
     .applyOrder = kAgingPutOrder,
     .undoOrder = kAgingPutOrder},
    {.coclassName = "ZKERain",
     .dialog = 154,
     .title = 156,
     .fallbackName = "NELM Video EFX Rain Filter",
     .enableCheck = 151,
     .sliders = kRainSliders,
     .checks = kRainChecks,
     .enables = kRainEnables},
    {.coclassName = "ZKEDizzy",
     .dialog = 159,
     .title = 165,
     .fallbackName = "NELM Video EFX Dizzy Filter",
     .enableCheck = 160,
     .sliders = kDizzySliders,
     .enables = kDizzyEnables},
    // The fallback name reads "Title": help asked for while the filter cannot
    // tell its name looks for that topic.
    {.coclassName = "ZKEGlassTile",
     .dialog = 166,
     .title = 172,
     .fallbackName = "NELM Video EFX Glass Title Filter",
     .enableCheck = 171,
     .sliders = kGlassTileSliders,
     .enables = kGlassTileEnables,
     .connectOrder = kGlassTileConnectOrder,
     .activateOrder = kGlassTileActivateOrder,
     .applyOrder = kGlassTileApplyOrder,
     .undoOrder = kGlassTileConnectOrder},
    {.coclassName = "ZKELens",
     .dialog = 173,
     .title = 178,
     .fallbackName = "NELM Video EFX Lens Filter",
     .enableCheck = 177,
     .sliders = kLensSliders,
     .checks = kLensChecks,
     .enables = kLensEnables},
    {.coclassName = "ZKEMaze",
     .dialog = 181,
     .title = 187,
     .fallbackName = "NELM Video EFX Maze Filter",
     .enableCheck = 182,
     .sliders = kMazeSliders,
     .radios = kMazeRadios,
     .enables = kMazeEnables},
    {.coclassName = "ZKEBumpMap",
     .dialog = 188,
     .title = 205,
     .fallbackName = "NELM Video EFX BumpMap Filter",
     .enableCheck = 189,
     .sliders = kBumpMapSliders,
     .checks = kBumpMapChecks,
     .enables = kBumpMapEnables,
     .activateOrder = kBumpMapActivateOrder},
};

}  // namespace

std::span<const PageTable> pageTables() {
    return kPageTables;
}

// Compares the whole name, case included: "ZKELens" finds the Lens page, "Lens" gives null.
// Callers must test for null before using the result.
const PageTable* findPageTable(std::string_view coclassName) {
    const auto it = std::find_if(std::begin(kPageTables), std::end(kPageTables),
                                 [&](const PageTable& t) { return t.coclassName == coclassName; });
    return it == std::end(kPageTables) ? nullptr : &*it;
}

}  // namespace zk::pages
