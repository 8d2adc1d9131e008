/*
 * Lays out the dialogs of the filter pages and the About page as compile-time constants. Small
 * builders return fixed-size arrays of controls, join() strings them into one array per dialog,
 * page() wraps that array with an id, a size, a style and a font, and pageDialogs() hands out
 * pointers to the finished templates. Array order matters: controls are created in it, so it sets
 * the tab order, the radio groups and which control lies on top. The filter pages share the ids
 * 103 to 109 and 111 to 113, so no other control on them may use these.
 */
#include "resources/page_dialogs.h"

#include <array>

#include "resources/about_branding_config.h"
#include "resources/module_icon.h"

namespace zk::res {
namespace {

using win::ControlTemplate;
using win::DialogRect;
using win::DialogTemplate;
using win::WindowClass;
namespace rc = win::rc;

// Without WS_VISIBLE a page is created hidden and has to be shown afterwards. DS_SETFONT declares
// that the template carries a font, which page() fills in.
constexpr DWORD kPageStyle = WS_CHILD | DS_SETFONT;
constexpr std::string_view kPageFont = "MS Shell Dlg";
// The sliders draw no tick marks; the limit texts placed beside or below them give the scale
// instead.
constexpr DWORD kSlider = TBS_HORZ | TBS_NOTICKS;
// ES_NUMBER refuses typed characters other than digits, a minus sign included, but does not
// restrict text set by the program. ES_AUTOHSCROLL lets a number grow past the narrow edit's
// width.
constexpr DWORD kDigits = ES_NUMBER | ES_AUTOHSCROLL;
// UDS_NOTHOUSANDS keeps the up-down from writing a separator into its edit: 1234 stays "1234", not
// "1,234", in keeping with the digits-only edits.
constexpr DWORD kSpin = rc::kBuddyUpDown | UDS_NOTHOUSANDS;

// The result's size is the sum of the parts' sizes, so adding a control to a part needs no count
// changed here. Parts keep the order of the arguments, which makes the argument order the tab
// order of the page.
template <size_t... N>
constexpr auto join(const std::array<ControlTemplate, N>&... parts) {
    std::array<ControlTemplate, (N + ...)> all{};
    // Index of the next free element; the comma fold runs left to right, copying a part and then
    // stepping past it. For Rain the parts hold 1, 5, 5, 1, 14 and 1 controls, so they start at 0,
    // 1, 6, 11, 12 and 26, and 27 are filled.
    size_t at = 0;
    ((std::copy(parts.begin(), parts.end(), all.begin() + at), at += N), ...);
    return all;
}

// Makes the narrowing to the templates' 16-bit fields explicit. There is no range check: a value
// outside -32768 to 32767 would be changed silently, so ids and coordinates must stay within it.
constexpr int16_t s(int v) {
    return static_cast<int16_t>(v);
}
// Position and size, not two corners, in dialog units, which scale with the dialog's font: at base
// units of 6 by 13 pixels, a width of 250 becomes 250 * 6 / 4 = 375 pixels.
constexpr DialogRect r(int x, int y, int cx, int cy) {
    return {s(x), s(y), s(cx), s(cy)};
}

// The effect-area group, the same on every page; (x, y) is its group box's corner.
constexpr std::array<ControlTemplate, 14> effectAreaGroup(int x, int y, std::string_view title) {
    // Rain puts the group at (3, 72), so dx is -4 and dy is 47, and the check box written below at
    // (13, 36) lands at (9, 83).
    const int dx = x - 7, dy = y - 25;  // laid out as on the Aging page, whose group is at 7, 25
    // Keep the order of the entries below. Each label comes right before its edit so that its
    // mnemonic moves the focus there, and each up-down directly follows the edit it belongs to.
    // WS_GROUP on the group box also ends a radio group placed before it, as with Maze's two break
    // buttons.
    auto at = [&](int ax, int ay, int cx, int cy) { return r(ax + dx, ay + dy, cx, cy); };
    return {
        rc::groupBox(title, IDC_STATIC, at(7, 25, 129, 62), WS_GROUP),
        rc::autoCheckBox("E&nable effect area", 111, at(13, 36, 74, 10)),
        rc::leftText("&Left", IDC_STATIC, at(13, 54, 13, 8)),
        rc::editText(112, at(33, 50, 30, 12), kDigits),
        rc::upDown(106, at(55, 48, 11, 14), kSpin),
        rc::leftText("&Top", IDC_STATIC, at(73, 54, 14, 8)),
        rc::editText(103, at(99, 50, 30, 12), kDigits),
        rc::upDown(107, at(121, 48, 11, 14), kSpin),
        rc::leftText("&Right", IDC_STATIC, at(13, 73, 18, 8)),
        rc::editText(104, at(33, 69, 30, 12), kDigits),
        rc::upDown(108, at(55, 67, 11, 14), kSpin),
        rc::leftText("&Bottom", IDC_STATIC, at(73, 73, 23, 8)),
        rc::editText(105, at(99, 69, 30, 12), kDigits),
        rc::upDown(109, at(121, 67, 11, 14), kSpin),
    };
}

// Starts empty, under the same id 113 on each filter page, and is 22 units high: room for two
// lines of 8-unit text.
constexpr std::array<ControlTemplate, 1> helpLine(int x, int y, int cx) {
    return {rc::leftText("", 113, r(x, y, cx, 22))};
}

// The id is a parameter because each page numbers its enable box differently. Aging does not use
// this builder: its box sits lower, at y = 14, inside the settings group.
constexpr std::array<ControlTemplate, 1> enableBox(int id) {
    return {rc::autoCheckBox("&Enable", s(id), r(9, 7, 38, 10))};
}

// One slider row of the smaller pages: its label, the lower limit, the slider,
// the upper limit and the value text. `lowId`/`highId` name limit texts the page
// rewrites (IDC_STATIC for fixed ones).
constexpr std::array<ControlTemplate, 5> sliderRow(int y, std::string_view label, int id,
                                                   int valueId, std::string_view low,
                                                   std::string_view high, int lowId = IDC_STATIC,
                                                   int highId = IDC_STATIC) {
    // The texts sit 2 units lower than the slider to centre their 8 units on its 12. The columns
    // end at x = 244, inside a page 250 wide. The limits are only text and do not set the slider's
    // range, which otherwise starts as 0 to 100; whoever changes a limit has to keep the range in
    // step.
    return {
        rc::leftText(label, IDC_STATIC, r(10, y + 2, 56, 8)),
        rc::rightText(low, s(lowId), r(68, y + 2, 22, 8)),
        rc::trackbar(s(id), r(92, y, 102, 12), kSlider),
        rc::leftText(high, s(highId), r(196, y + 2, 22, 8)),
        rc::leftText("0", s(valueId), r(220, y + 2, 24, 8)),
    };
}

// ---- Aging, dialog 101: laid out as its settings give it ----
constexpr auto kAgingControls = join(
    std::array{
        rc::groupBox("A&ging Settings", IDC_STATIC, r(3, 3, 313, 277)),
        rc::autoCheckBox("&Enable", 110, r(9, 14, 38, 10)),
    },
    effectAreaGroup(7, 25, "E&ffect area settings"),
    std::array{
        rc::groupBox("&Movie colors", IDC_STATIC, r(141, 25, 161, 62), WS_GROUP),
        rc::autoCheckBox("Enable old color", 134, r(145, 38, 67, 10)),
        rc::autoRadioButton("&All", 114, r(145, 54, 23, 10), WS_GROUP | WS_TABSTOP),
        rc::autoRadioButton("Channel &1", 115, r(195, 54, 48, 10)),
        rc::autoRadioButton("Channel &2", 116, r(145, 65, 48, 10)),
        rc::autoRadioButton("Channel &3", 117, r(195, 65, 48, 10)),
        rc::autoRadioButton("L&uminance", 118, r(245, 65, 51, 10)),
        rc::groupBox("Scratches", IDC_STATIC, r(8, 88, 295, 56), WS_GROUP),
        rc::autoCheckBox("Enable scratches", 133, r(14, 99, 71, 10)),
        rc::leftText("Maximum number of scratches :", IDC_STATIC, r(14, 111, 100, 8)),
        rc::trackbar(122, r(10, 120, 144, 12), kSlider),
        rc::leftText("0", IDC_STATIC, r(13, 133, 8, 8)),
        rc::leftText("%dd", 119, r(74, 133, 14, 8)),
        rc::leftText("100", IDC_STATIC, r(139, 133, 13, 8)),
        rc::leftText("Scratch height :", IDC_STATIC, r(158, 111, 51, 8)),
        rc::trackbar(127, r(154, 120, 144, 12), kSlider),
        rc::leftText("1", IDC_STATIC, r(158, 133, 8, 8)),
        rc::leftText("%ddDD", 128, r(214, 133, 25, 8)),
        rc::leftText("XXXX", 150, r(280, 133, 20, 8)),
        rc::groupBox("Dust", IDC_STATIC, r(8, 145, 150, 131)),
        rc::autoCheckBox("Enable dust", 132, r(14, 155, 53, 10)),
        rc::autoCheckBox("Random dust", 129, r(83, 155, 58, 10)),
        rc::autoCheckBox("Random density", 131, r(14, 167, 67, 10)),
        rc::autoCheckBox("Always add dust", 130, r(83, 167, 67, 10)),
        rc::leftText("Dust Density :", IDC_STATIC, r(14, 178, 45, 8)),
        rc::trackbar(123, r(10, 187, 144, 12), kSlider),
        rc::leftText("0", IDC_STATIC, r(13, 200, 8, 8)),
        rc::leftText("%dd", 120, r(74, 200, 14, 8)),
        rc::leftText("100", IDC_STATIC, r(139, 200, 13, 8)),
        rc::groupBox("Dust colors", IDC_STATIC, r(14, 209, 138, 63)),
        rc::autoRadioButton("Random", 140, r(20, 220, 43, 10), WS_GROUP | WS_TABSTOP),
        rc::autoRadioButton("Original", 141, r(20, 231, 39, 10)),
        rc::autoRadioButton("Custom", 142, r(20, 242, 39, 10)),
        rc::pushButton("Set color ...", 143, r(20, 254, 41, 14), WS_GROUP),
        rc::control("", 148, WindowClass::Static, SS_LEFT | SS_SUNKEN, r(68, 254, 14, 14)),
        rc::groupBox("Pits", IDC_STATIC, r(162, 145, 150, 131)),
        rc::autoCheckBox("Enable pits", 139, r(168, 155, 51, 10)),
        rc::autoCheckBox("Random pits", 135, r(237, 155, 55, 10)),
        rc::autoCheckBox("Random density", 137, r(168, 167, 67, 10)),
        rc::autoCheckBox("Always add pits", 136, r(237, 167, 65, 10)),
        rc::leftText("Pits Density :", IDC_STATIC, r(168, 178, 42, 8)),
        rc::trackbar(124, r(164, 187, 144, 12), kSlider),
        rc::leftText("0", IDC_STATIC, r(168, 200, 8, 8)),
        rc::leftText("%dd", 121, r(228, 200, 14, 8)),
        rc::leftText("100", IDC_STATIC, r(294, 200, 13, 8)),
        rc::groupBox("Pits colors", IDC_STATIC, r(168, 209, 138, 63)),
        rc::autoRadioButton("Random", 144, r(174, 220, 43, 10), WS_GROUP | WS_TABSTOP),
        rc::autoRadioButton("Original", 145, r(174, 231, 39, 10)),
        rc::autoRadioButton("Custom", 146, r(174, 242, 39, 10)),
        rc::pushButton("Set color ...", 147, r(174, 253, 41, 14), WS_GROUP),
        rc::control("", 149, WindowClass::Static, SS_LEFT | SS_SUNKEN, r(222, 253, 14, 14)),
    },
    helpLine(3, 282, 313));

// ---- Rain, dialog 154 ----
constexpr auto kRainControls =
    join(enableBox(151), sliderRow(24, "&Wave speed", 152, 153, "1", "10"),
         sliderRow(40, "&Density", 155, 157, "1", "100"),
         std::array{rc::autoCheckBox("&Custom Rain Drops", 158, r(10, 56, 90, 10))},
         effectAreaGroup(3, 72, "E&ffect area settings"), helpLine(3, 140, 244));

// ---- Dizzy, dialog 159 ----
constexpr auto kDizzyControls =
    join(enableBox(160), sliderRow(24, "&Zoom level", 161, 162, "0", "1000"),
         sliderRow(40, "R&otation speed", 164, 163, "0", "1000"),
         effectAreaGroup(3, 58, "E&ffect area settings"), helpLine(3, 126, 244));

// ---- Glass Tile, dialog 166 ----
constexpr auto kGlassTileControls = join(
    enableBox(171), std::array{rc::groupBox("Glass Tile &settings", IDC_STATIC, r(3, 20, 244, 62))},
    sliderRow(32, "Tile &width", 167, 170, "2", "50"),
    sliderRow(48, "Tile &height", 168, 169, "2", "50"),
    sliderRow(64, "Refra&ction", 179, 180, "2", "10"),
    effectAreaGroup(3, 86, "E&ffect area settings"), helpLine(3, 154, 244));

// ---- Lens, dialog 173 ----
constexpr auto kLensControls =
    join(enableBox(177), sliderRow(24, "Refra&ction", 175, 176, "10", "160"),
         std::array{rc::autoCheckBox("&Keep original surroundings", 174, r(10, 40, 110, 10))},
         effectAreaGroup(3, 56, "E&ffect area settings"), helpLine(3, 124, 244));

// ---- Maze, dialog 181 ----
constexpr auto kMazeControls =
    join(enableBox(182), std::array{rc::groupBox("Maze &settings", IDC_STATIC, r(3, 20, 244, 50))},
         sliderRow(32, "&Divisions", 183, 184, "0", "64"),
         std::array{
             rc::autoRadioButton("&Center break", 185, r(10, 52, 64, 10), WS_GROUP | WS_TABSTOP),
             rc::autoRadioButton("D&istorted break", 186, r(80, 52, 72, 10)),
         },
         effectAreaGroup(3, 74, "E&ffect area settings"), helpLine(3, 142, 244));

// ---- Bump Map, dialog 188 ----
constexpr auto kBumpMapControls = join(
    enableBox(189), std::array{rc::groupBox("Bump Map Settings", IDC_STATIC, r(3, 20, 244, 122))},
    sliderRow(32, "Li&ght angle", 190, 191, "0", "360"),
    sliderRow(48, "Ele&vation", 192, 193, "0", "90"), sliderRow(64, "&Depth", 194, 195, "1", "65"),
    sliderRow(80, "&Ambient", 196, 197, "0", "255"),
    sliderRow(96, "&X offset", 198, 199, "-1599", "1599", 206, 200),
    sliderRow(112, "&Y offset", 201, 203, "-1599", "1599", 207, 202),
    std::array{rc::autoCheckBox("&Invert", 204, r(10, 128, 40, 10))},
    effectAreaGroup(3, 146, "Effe&ct area settings"), helpLine(3, 214, 244));

// ---- About, dialog 5240 ----
constexpr DWORD kCentered = SS_CENTER;
// The texts span 4 to 173 of the 177 units of width, and the icon is centred at (177 - 21) / 2 =
// 78. Only the link has SS_NOTIFY; the other statics do not take the mouse and leave it to the
// dialog. The vendor texts come from the same macros as aboutBranding(), so the two agree.
constexpr std::array kAboutControls{
    rc::icon(kModuleIconGroup, kAboutIcon, r(78, 6, 21, 20), SS_CENTERIMAGE),
    rc::centerText("NELM Multimedia Processor", kAboutProductLine, r(4, 32, 169, 10), kCentered),
    rc::centerText(ZKEFX_LEGAL_NOTICE, kAboutLegalNotice, r(4, 46, 169, 16), kCentered),
    rc::centerText(ZKEFX_RIGHTS_LINE, IDC_STATIC, r(4, 64, 169, 10), kCentered),
    rc::centerText(ZKEFX_VENDOR_LINK_TEXT, kAboutLink, r(4, 80, 169, 10), kCentered | SS_NOTIFY),
};

// The template keeps a span, not a copy, of the controls, so the array passed in must outlive it;
// the namespace-scope constants do, a temporary from join() would not.
constexpr DialogTemplate page(int id, int cx, int cy, std::span<const ControlTemplate> controls) {
    DialogTemplate t{};
    t.id = s(id);
    t.style = kPageStyle;
    t.fontName = kPageFont;
    t.fontPointSize = 8;
    t.cx = s(cx);
    t.cy = s(cy);
    t.controls = controls;
    return t;
}

// Width is the outer group's 3 + 313 plus a margin of 3; height is the help line's end at 282 + 22
// = 304 plus 2.
constexpr DialogTemplate kAging = page(101, 319, 306, kAgingControls);
// On this and the following filter pages the help line starts 68 units below the top of the
// effect-area group and the page ends 26 units after that: here 72 + 68 = 140 and 140 + 26 = 166.
// Inserting a slider row, 16 units apart from the next, therefore means moving the group, the help
// line and the height together.
constexpr DialogTemplate kRain = page(154, 250, 166, kRainControls);
constexpr DialogTemplate kDizzy = page(159, 250, 152, kDizzyControls);
constexpr DialogTemplate kGlassTile = page(166, 250, 180, kGlassTileControls);
constexpr DialogTemplate kLens = page(173, 250, 150, kLensControls);
constexpr DialogTemplate kMaze = page(181, 250, 168, kMazeControls);
constexpr DialogTemplate kBumpMap = page(188, 250, 240, kBumpMapControls);

// Starts from page() for the shared child style, then replaces the font, so the assignments have
// to follow that call. Since dialog units follow the font, the 177 by 99 units here are not on the
// same pixel scale as the filter pages.
constexpr DialogTemplate about() {
    DialogTemplate t = page(kAboutDialog, 177, 99, kAboutControls);
    t.extended = true;
    t.fontName = "MS Sans Serif";
    t.fontPointSize = 10;
    return t;
}
constexpr DialogTemplate kAbout = about();

// A new dialog has to be added here as well, or pageDialogs() will not include it. The filter
// pages stand in the order of the module's class table, and one About template comes last.
constexpr const DialogTemplate* kDialogs[] = {&kAging, &kRain, &kDizzy,   &kGlassTile,
                                              &kLens,  &kMaze, &kBumpMap, &kAbout};

}  // namespace

// The span and the templates behind it refer to constants with static storage, so callers may keep
// them for the whole run and must not free them.
std::span<const win::DialogTemplate* const> pageDialogs() {
    return kDialogs;
}

}  // namespace zk::res
