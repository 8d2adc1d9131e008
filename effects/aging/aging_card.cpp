/*
 * Describes the Aging effect's settings page and catalogue card as constant data; no pixels are
 * processed here. The tables tie numeric control ids to setting names, and kPage gathers them into
 * one page description. The layout function creates the controls under the same ids, and aging()
 * joins page, dialog, strings and enumerations into the card it hands out. The ids are plain
 * numbers repeated in the tables, the strings and the layout, so renumbering a control means
 * changing it in each of them.
 */
#include "effects/aging/aging_card.h"

#include "effects/aging/aging_settings.h"
#include "effects/card/effect_card.h"
#include "effects/card/page_layout.h"

namespace zk::cards {
namespace {

using namespace pages;
namespace rc = win::rc;
using C = Condition;

// The second id is the text under the trackbar that shows its value. The pairs don't run in step:
// trackbar 127 goes with text 128, while 123 and 124 go with 120 and 121, so check them against
// layout before changing a row.
constexpr SliderDef kSliders[] = {
    {122, 119, "MaximumScratches", 5},
    {127, 128, "ScratchHeight", 5},
    {123, 120, "DustDensity", 5},
    {124, 121, "PitsDensity", 5},
};
// The page's own Enable box, 110, is not listed because kPage names it separately as enableCheck.
constexpr CheckDef kChecks[] = {
    {134, "EnableMovieColors"}, {133, "EnableScratches"}, {132, "EnableDust"}, {129, "RandomDust"},
    {131, "RandomDustDensity"}, {130, "AlwaysAddDust"},   {139, "EnablePits"}, {135, "RandomPits"},
    {137, "RandomPitsDensity"}, {136, "AlwaysAddPits"},
};
// Rows with the same setting name are alternatives, and the number is the value that the button
// stands for. MovieColors takes 1, 2, 4, 8 or 16, one at a time and not as a combined mask. The
// enumerations further down name the same choices by constants, so a changed value has to be
// changed there too.
constexpr RadioDef kRadios[] = {
    {114, "MovieColors", 1},   {115, "MovieColors", 2},   {116, "MovieColors", 4},
    {117, "MovieColors", 8},   {118, "MovieColors", 16},  {140, "DustColorType", 1},
    {141, "DustColorType", 2}, {142, "DustColorType", 4}, {144, "PitsColorType", 1},
    {145, "PitsColorType", 2}, {146, "PitsColorType", 4},
};
// A bare name asks for the setting to be on, C::Off for it to be off, and C::Equals for the given
// value. The rows of one list must hold together.
constexpr C kMovieColorsOn[] = {{"EnableMovieColors"}};
constexpr C kScratchesOn[] = {{"EnableScratches"}};
constexpr C kDustOn[] = {{"EnableDust"}};
// With random dust on, the manual choices have no use, so the controls with this list are
// available only while it is off.
constexpr C kDustChosen[] = {{"EnableDust"}, {"RandomDust", C::Off}};
// Random density takes the place of the slider alone: ticking it disables 123 but leaves the
// colour buttons, which use kDustChosen, available.
constexpr C kDustDensity[] = {
    {"EnableDust"}, {"RandomDust", C::Off}, {"RandomDustDensity", C::Off}};
// The 4 is the value of radio button 142 in kRadios, so the colour button 143 works only while
// Custom is selected. Random density is left out because it has no bearing on the colour.
constexpr C kDustCustom[] = {
    {"EnableDust"}, {"RandomDust", C::Off}, {"DustColorType", C::Equals, 4}};
// The pits lists mirror the dust lists, so a change to one set of rules usually belongs in the
// other as well.
constexpr C kPitsOn[] = {{"EnablePits"}};
constexpr C kPitsChosen[] = {{"EnablePits"}, {"RandomPits", C::Off}};
constexpr C kPitsDensity[] = {
    {"EnablePits"}, {"RandomPits", C::Off}, {"RandomPitsDensity", C::Off}};
constexpr C kPitsCustom[] = {
    {"EnablePits"}, {"RandomPits", C::Off}, {"PitsColorType", C::Equals, 4}};
// The four rows without conditions are the switches of the passes, which must stay usable so that
// a pass can be turned on again. For the same reason 129 and 135 depend only on their pass: with
// EnableDust and RandomDust both on, 129 stays available while 130, 131, 140 to 142, 123 and 143
// are disabled.
constexpr EnableDef kEnables[] = {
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
// Holds each setting of the slider, check and radio tables once, plus those without a row there:
// Enabled, the area switch and its four edges, and the two custom colours. A setting added to
// those tables needs a place here too.
constexpr std::string_view kPutOrder[] = {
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

// Apply and undo share one list, so undo puts the settings back in the same order and not in
// reverse. Title 102 is looked up in kStrings.
constexpr PageTable kPage{.dialog = 101,
                          .title = 102,
                          .fallbackName = "NELM Video EFX Aging Filter",
                          .enableCheck = 110,
                          .sliders = kSliders,
                          .checks = kChecks,
                          .radios = kRadios,
                          .enables = kEnables,
                          .applyOrder = kPutOrder,
                          .undoOrder = kPutOrder};

// Apart from the title, 102, each entry has the id of the control it explains. Every control in
// kEnables has an entry.
constexpr win::StringEntry kStrings[] = {
    {102, "Aging Settings"},
    {110, "Enable aging effect."},
    {114, "Apply the effect to the entire pixel."},
    {115, "Apply the effect to first channel-in RGB24 format."},
    {116, "Apply the effect to second channel-in RGB24 format."},
    {117, "Apply the effect to third channel-in RGB24 format."},
    {118, "Apply the effect to the pixel's Luminance-in RGB24 format."},
    {122, "Maximum number of scratches to add per frame."},
    {123, "Controls the dust density."},
    {124, "Controls the pits density."},
    {127, "Maximum height of scratch."},
    {129,
     "Check to add dust randomly, the effect will be applied with random density to randomly "
     "choosen frames."},
    {130, "Check to apply dust effect to all frames."},
    {131, "Check for random density value."},
    {132, "Add dust to the movie."},
    {133, "Add scratches to the movie."},
    {134, "Apply old-style movie colors (Colored or B&W)."},
    {135,
     "Check to add pits randomly, the effect will be applied with random density to randomly "
     "choosen frames."},
    {136, "Check to apply pits effect to all frames."},
    {137, "Check for random density value."},
    {139, "Add pits to the movie."},
    {140, "Random color is chosen for dust."},
    {141, "Original color is used for dust."},
    {142, "Apply custom color to the dust."},
    {143, "Set custom color for the dust."},
    {144, "Random color is chosen for pits."},
    {145, "Original color is used for pits."},
    {146, "Apply custom color to the pits."},
    {147, "Set custom color for the pits."},
};

// Channel 1 is blue because RGB24 pixels lie in memory as blue, green, red. There is no entry for
// "off": that is EnableMovieColors, without which AgingEffect::passes leaves the mode at 0. A
// stored value outside this list is treated as COLOR_ALL by the effect.
constexpr EnumConstant kMovieColors[] = {
    {"COLOR_ALL", kColorAll, "all", "The entire pixel"},
    {"COLOR_CH1", kColorCh1, "channel-1", "Channel 1 (blue)"},
    {"COLOR_CH2", kColorCh2, "channel-2", "Channel 2 (green)"},
    {"COLOR_CH3", kColorCh3, "channel-3", "Channel 3 (red)"},
    {"COLOR_LUMINANCE", kColorLuminance, "luminance", "Luminance"},
};
// Serves both DustColorType and PitsColorType. The effect treats an unknown stored value as
// NOISE_ORIGINAL.
constexpr EnumConstant kNoiseColors[] = {
    {"NOISE_RANDOM", kNoiseRandom, "random", "A random colour each frame"},
    {"NOISE_ORIGINAL", kNoiseOriginal, "original", "The built-in grey (dark dust, light pits)"},
    {"NOISE_CUSTOM", kNoiseCustom, "custom", "The custom colour"},
};
constexpr CardEnumeration kEnumerations[] = {{"MOVIE_COLORS", kMovieColors},
                                             {"NOISE_COLORS", kNoiseColors}};

// Laid out as its settings give it; the Scratch height slider's upper limit
// (150) is the input's height, written by the page.
void layout(PageDialog& d) {
    // Rectangles are x, y, width and height in dialog units. The outer box spans 3 to 316 across
    // and 3 to 280 down.
    d.add({
        rc::groupBox("A&ging Settings", IDC_STATIC, rect(3, 3, 313, 277)),
        rc::autoCheckBox("&Enable", 110, rect(9, 14, 38, 10)),
    });
    // Added between the two lists because the order of controls in a dialog is also its tab order:
    // the area controls come after Enable and before the movie colours.
    d.effectArea(7, 25, "E&ffect area settings");
    // WS_GROUP splits the radio buttons into sets, and Windows clears the others of a set when one
    // is chosen. A set runs to the next control with WS_GROUP: 114 to 118 end at the Scratches
    // box, 140 to 142 at button 143, and 144 to 146 at button 147. Moving a control or dropping
    // the style would merge sets. Texts such as "%dd" are placeholders for the values shown at run
    // time.
    d.add({
        rc::groupBox("&Movie colors", IDC_STATIC, rect(141, 25, 161, 62), WS_GROUP),
        rc::autoCheckBox("Enable old color", 134, rect(145, 38, 67, 10)),
        rc::autoRadioButton("&All", 114, rect(145, 54, 23, 10), WS_GROUP | WS_TABSTOP),
        rc::autoRadioButton("Channel &1", 115, rect(195, 54, 48, 10)),
        rc::autoRadioButton("Channel &2", 116, rect(145, 65, 48, 10)),
        rc::autoRadioButton("Channel &3", 117, rect(195, 65, 48, 10)),
        rc::autoRadioButton("L&uminance", 118, rect(245, 65, 51, 10)),
        rc::groupBox("Scratches", IDC_STATIC, rect(8, 88, 295, 56), WS_GROUP),
        rc::autoCheckBox("Enable scratches", 133, rect(14, 99, 71, 10)),
        rc::leftText("Maximum number of scratches :", IDC_STATIC, rect(14, 111, 100, 8)),
        rc::trackbar(122, rect(10, 120, 144, 12), kSliderStyle),
        rc::leftText(d.lowText("MaximumScratches"), IDC_STATIC, rect(13, 133, 8, 8)),
        rc::leftText("%dd", 119, rect(74, 133, 14, 8)),
        rc::leftText(d.highText("MaximumScratches"), IDC_STATIC, rect(139, 133, 13, 8)),
        rc::leftText("Scratch height :", IDC_STATIC, rect(158, 111, 51, 8)),
        rc::trackbar(127, rect(154, 120, 144, 12), kSliderStyle),
        rc::leftText(d.lowText("ScratchHeight"), IDC_STATIC, rect(158, 133, 8, 8)),
        rc::leftText("%ddDD", 128, rect(214, 133, 25, 8)),
        rc::leftText("XXXX", 150, rect(280, 133, 20, 8)),
        rc::groupBox("Dust", IDC_STATIC, rect(8, 145, 150, 131)),
        rc::autoCheckBox("Enable dust", 132, rect(14, 155, 53, 10)),
        rc::autoCheckBox("Random dust", 129, rect(83, 155, 58, 10)),
        rc::autoCheckBox("Random density", 131, rect(14, 167, 67, 10)),
        rc::autoCheckBox("Always add dust", 130, rect(83, 167, 67, 10)),
        rc::leftText("Dust Density :", IDC_STATIC, rect(14, 178, 45, 8)),
        rc::trackbar(123, rect(10, 187, 144, 12), kSliderStyle),
        rc::leftText(d.lowText("DustDensity"), IDC_STATIC, rect(13, 200, 8, 8)),
        rc::leftText("%dd", 120, rect(74, 200, 14, 8)),
        rc::leftText(d.highText("DustDensity"), IDC_STATIC, rect(139, 200, 13, 8)),
        rc::groupBox("Dust colors", IDC_STATIC, rect(14, 209, 138, 63)),
        rc::autoRadioButton("Random", 140, rect(20, 220, 43, 10), WS_GROUP | WS_TABSTOP),
        rc::autoRadioButton("Original", 141, rect(20, 231, 39, 10)),
        rc::autoRadioButton("Custom", 142, rect(20, 242, 39, 10)),
        rc::pushButton("Set color ...", 143, rect(20, 254, 41, 14), WS_GROUP),
        rc::control("", 148, win::WindowClass::Static, SS_LEFT | SS_SUNKEN, rect(68, 254, 14, 14)),
        rc::groupBox("Pits", IDC_STATIC, rect(162, 145, 150, 131)),
        rc::autoCheckBox("Enable pits", 139, rect(168, 155, 51, 10)),
        rc::autoCheckBox("Random pits", 135, rect(237, 155, 55, 10)),
        rc::autoCheckBox("Random density", 137, rect(168, 167, 67, 10)),
        rc::autoCheckBox("Always add pits", 136, rect(237, 167, 65, 10)),
        rc::leftText("Pits Density :", IDC_STATIC, rect(168, 178, 42, 8)),
        rc::trackbar(124, rect(164, 187, 144, 12), kSliderStyle),
        rc::leftText(d.lowText("PitsDensity"), IDC_STATIC, rect(168, 200, 8, 8)),
        rc::leftText("%dd", 121, rect(228, 200, 14, 8)),
        rc::leftText(d.highText("PitsDensity"), IDC_STATIC, rect(294, 200, 13, 8)),
        rc::groupBox("Pits colors", IDC_STATIC, rect(168, 209, 138, 63)),
        rc::autoRadioButton("Random", 144, rect(174, 220, 43, 10), WS_GROUP | WS_TABSTOP),
        rc::autoRadioButton("Original", 145, rect(174, 231, 39, 10)),
        rc::autoRadioButton("Custom", 146, rect(174, 242, 39, 10)),
        rc::pushButton("Set color ...", 147, rect(174, 253, 41, 14), WS_GROUP),
        rc::control("", 149, win::WindowClass::Static, SS_LEFT | SS_SUNKEN, rect(222, 253, 14, 14)),
    });
    // Sits two units below the outer box, which ends at 280, with the same left edge and width.
    d.helpLine(3, 282, 313);
}

}  // namespace

// Both objects are built on the first call, and later calls return the same card. Initialisation
// of local statics is thread-safe, so first calls may come from several threads.
const EffectCard& aging() {
    // Must come before the card, whose initialiser reads it; being built first, it is also
    // destroyed last. The width of 319 leaves the outer box a margin of 3 on each side.
    static const PageDialog dialog(kPage.dialog, 319, 306, agingDescriptor(), layout);
    // The state flags agree with AgingEffect: its generator and scratches carry over between
    // frames, and its hasGenerator() returns true. Designated initialisers must keep the order in
    // which EffectCard declares its fields.
    static const EffectCard card{
        .descriptor = agingDescriptor(),
        .classIndex = 0,
        .summary =
            "An old, worn film print: faded movie colours, wandering vertical scratches, "
            "dust specks and pits.",
        .carriesState = true,
        .hasGenerator = true,
        .page = kPage,
        .dialog = dialog.dialog(),
        .strings = kStrings,
        .enumerations = kEnumerations,
    };
    return card;
}

}  // namespace zk::cards
