// The dialog templates and the string table hold what the pages' settings
// describe: every control with its id, kind and text, and the texts by number.

#include <gtest/gtest.h>

#include <map>

#include "platform/win/resource_module.h"
#include "resources/module_resources.h"
#include "resources/page_dialogs.h"

namespace zk::res {
namespace {

using win::ControlKind;
using K = ControlKind;

// For IDC_STATIC entries the text is also the search key, so it must not be null there.
struct Expected {
    int id;
    ControlKind kind;
    const char* text;  // null: not checked (value texts the page writes)
};

const win::DialogTemplate* dialog(int id) {
    // The result is null when the module has no dialog with this number, and callers test for
    // that.
    return moduleResources().findDialog(static_cast<uint16_t>(id));
}

// Checks that each listed control is present, in whatever order the template holds them. Controls
// the list leaves out are not reported, so a complete check needs a complete list.
void expectControls(int dialogId, std::initializer_list<Expected> expected) {
    const win::DialogTemplate* t = dialog(dialogId);
    ASSERT_NE(t, nullptr) << dialogId;
    // An empty string from the template check means that no problem was found.
    EXPECT_EQ(win::checkDialogTemplate(*t), "") << dialogId;
    for (const Expected& e : expected) {
        const auto it = std::find_if(t->controls.begin(), t->controls.end(), [&](const auto& c) {
            // Labels and group boxes share IDC_STATIC, so the id alone would stop at the first of
            // them. Looking for "&Left" therefore skips other static controls until the text
            // matches too, whereas id 111 matches by id alone and has its text compared later.
            return c.id == e.id && (e.id != IDC_STATIC || (e.text && c.text == e.text));
        });
        // A miss leaves this function at once, because the iterator is dereferenced next; the
        // entries after it go unchecked.
        ASSERT_NE(it, t->controls.end())
            << dialogId << ": " << e.id << " " << (e.text ? e.text : "");
        EXPECT_EQ(win::controlKind(*it), e.kind) << dialogId << ": " << e.id;
        if (e.text) {
            EXPECT_EQ(it->text, e.text) << dialogId << ": " << e.id;
        }
    }
}

// The effect-area group and the help line every page has.
void expectEffectArea(int dialogId, const char* groupTitle) {
    // The group title is a parameter because its access key differs between pages: "E&ffect" on
    // most, "Effe&ct" on the bump map page. The edit boxes must be empty in the template, while
    // the up-down texts are left open.
    expectControls(dialogId, {
                                 {IDC_STATIC, K::GroupBox, groupTitle},
                                 {111, K::CheckBox, "E&nable effect area"},
                                 {112, K::Edit, ""},
                                 {103, K::Edit, ""},
                                 {104, K::Edit, ""},
                                 {105, K::Edit, ""},
                                 {106, K::UpDown, nullptr},
                                 {107, K::UpDown, nullptr},
                                 {108, K::UpDown, nullptr},
                                 {109, K::UpDown, nullptr},
                                 {IDC_STATIC, K::Text, "&Left"},
                                 {IDC_STATIC, K::Text, "&Top"},
                                 {IDC_STATIC, K::Text, "&Right"},
                                 {IDC_STATIC, K::Text, "&Bottom"},
                                 {113, K::Text, ""},
                             });
    const win::DialogTemplate* t = dialog(dialogId);
    for (const auto& c : t->controls) {
        // UDS_AUTOBUDDY pairs an up-down with the control just before it in the template, so
        // moving an edit box in the order would change the pairing. UDS_SETBUDDYINT writes the
        // position into that box, and UDS_NOTHOUSANDS keeps separators out, so 1000 is not shown
        // as 1,000.
        constexpr DWORD kBuddy = UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_NOTHOUSANDS;
        // The four edit ids are not consecutive: 103 to 105, and then 112.
        if ((c.id >= 103 && c.id <= 105) || c.id == 112) {
            EXPECT_TRUE(c.style & ES_NUMBER) << c.id;
        }
        if (c.id >= 106 && c.id <= 109) {
            // Comparing with the whole mask demands all four flags; a plain test for nonzero would
            // pass with just one.
            EXPECT_EQ(c.style & kBuddy, kBuddy) << c.id;
        }
    }
}

TEST(PageTemplates, MazeRainDizzyLens) {
    expectEffectArea(181, "E&ffect area settings");
    // Control 184 has no expected text because its template text is only there until the page
    // writes a value; the same goes for the other null texts in these lists.
    expectControls(181, {{182, K::CheckBox, "&Enable"},
                         {IDC_STATIC, K::GroupBox, "Maze &settings"},
                         {IDC_STATIC, K::Text, "&Divisions"},
                         {183, K::Trackbar, nullptr},
                         {184, K::Text, nullptr},
                         {185, K::RadioButton, "&Center break"},
                         {186, K::RadioButton, "D&istorted break"}});
    expectEffectArea(154, "E&ffect area settings");
    // Control ids and dialog ids are separate number spaces, so a control may be numbered below
    // its own dialog, as 151 is here.
    expectControls(154, {{151, K::CheckBox, "&Enable"},
                         {152, K::Trackbar, nullptr},
                         {153, K::Text, nullptr},
                         {155, K::Trackbar, nullptr},
                         {157, K::Text, nullptr},
                         {158, K::CheckBox, "&Custom Rain Drops"},
                         {IDC_STATIC, K::Text, "&Wave speed"},
                         {IDC_STATIC, K::Text, "&Density"}});
    expectEffectArea(159, "E&ffect area settings");
    // The second pair runs the other way round from the first: 164 is the trackbar and 163 the
    // text.
    expectControls(159, {{160, K::CheckBox, "&Enable"},
                         {161, K::Trackbar, nullptr},
                         {162, K::Text, nullptr},
                         {164, K::Trackbar, nullptr},
                         {163, K::Text, nullptr},
                         {IDC_STATIC, K::Text, "&Zoom level"},
                         {IDC_STATIC, K::Text, "R&otation speed"}});
    expectEffectArea(173, "E&ffect area settings");
    expectControls(173, {{177, K::CheckBox, "&Enable"},
                         {175, K::Trackbar, nullptr},
                         {176, K::Text, nullptr},
                         {174, K::CheckBox, "&Keep original surroundings"},
                         {IDC_STATIC, K::Text, "Refra&ction"}});
}

TEST(PageTemplates, GlassTileAndBumpMap) {
    expectEffectArea(166, "E&ffect area settings");
    expectControls(166, {{171, K::CheckBox, "&Enable"},
                         {IDC_STATIC, K::GroupBox, "Glass Tile &settings"},
                         {167, K::Trackbar, nullptr},
                         {170, K::Text, nullptr},
                         {168, K::Trackbar, nullptr},
                         {169, K::Text, nullptr},
                         {179, K::Trackbar, nullptr},
                         {180, K::Text, nullptr},
                         {IDC_STATIC, K::Text, "Tile &width"},
                         {IDC_STATIC, K::Text, "Tile &height"}});
    // The access key in this group title is c, not f as on the other pages, so the title has to be
    // passed as it stands.
    expectEffectArea(188, "Effe&ct area settings");
    expectControls(188, {{189, K::CheckBox, "&Enable"},
                         {IDC_STATIC, K::GroupBox, "Bump Map Settings"},
                         {190, K::Trackbar, nullptr},
                         {191, K::Text, nullptr},
                         {192, K::Trackbar, nullptr},
                         {193, K::Text, nullptr},
                         {194, K::Trackbar, nullptr},
                         {195, K::Text, nullptr},
                         {196, K::Trackbar, nullptr},
                         {197, K::Text, nullptr},
                         {198, K::Trackbar, nullptr},
                         {199, K::Text, nullptr},
                         {200, K::Text, nullptr},
                         {206, K::Text, nullptr},
                         {201, K::Trackbar, nullptr},
                         {202, K::Text, nullptr},
                         {203, K::Text, nullptr},
                         {207, K::Text, nullptr},
                         {204, K::CheckBox, "&Invert"},
                         {IDC_STATIC, K::Text, "Li&ght angle"},
                         {IDC_STATIC, K::Text, "Ele&vation"},
                         {IDC_STATIC, K::Text, "&X offset"},
                         {IDC_STATIC, K::Text, "&Y offset"}});
}

// Unlike the other pages, this one is also checked for size, font and the exact place of chosen
// controls, so moving one of them means changing the table here.
TEST(PageTemplates, AgingIsLaidOutAsItsSettingsSay) {
    expectEffectArea(101, "E&ffect area settings");
    const win::DialogTemplate* t = dialog(101);
    EXPECT_EQ(t->cx, 319);
    EXPECT_EQ(t->cy, 306);
    EXPECT_EQ(t->fontName, "MS Shell Dlg");
    // The text is always compared here, so controls without a caption expect an empty string and
    // not null.
    struct Placed {
        int id;
        ControlKind kind;
        const char* text;
        win::DialogRect rect;
    };
    // Rectangles are left, top, width and height in dialog units. The last one, {3, 282, 313, 22},
    // ends at 316 across and 304 down, just inside the 319 by 306 dialog. Texts such as "%ddDD"
    // are compared literally, as the template stores them.
    const Placed placed[] = {
        {110, K::CheckBox, "&Enable", {9, 14, 38, 10}},
        {111, K::CheckBox, "E&nable effect area", {13, 36, 74, 10}},
        {112, K::Edit, "", {33, 50, 30, 12}},
        {106, K::UpDown, "", {55, 48, 11, 14}},
        {109, K::UpDown, "", {121, 67, 11, 14}},
        {134, K::CheckBox, "Enable old color", {145, 38, 67, 10}},
        {114, K::RadioButton, "&All", {145, 54, 23, 10}},
        {118, K::RadioButton, "L&uminance", {245, 65, 51, 10}},
        {133, K::CheckBox, "Enable scratches", {14, 99, 71, 10}},
        {122, K::Trackbar, "", {10, 120, 144, 12}},
        {128, K::Text, "%ddDD", {214, 133, 25, 8}},
        {150, K::Text, "XXXX", {280, 133, 20, 8}},
        {129, K::CheckBox, "Random dust", {83, 155, 58, 10}},
        {142, K::RadioButton, "Custom", {20, 242, 39, 10}},
        {143, K::PushButton, "Set color ...", {20, 254, 41, 14}},
        {148, K::Text, "", {68, 254, 14, 14}},
        {136, K::CheckBox, "Always add pits", {237, 167, 65, 10}},
        {147, K::PushButton, "Set color ...", {174, 253, 41, 14}},
        {149, K::Text, "", {222, 253, 14, 14}},
        {113, K::Text, "", {3, 282, 313, 22}},
    };
    for (const Placed& p : placed) {
        // The search goes by id alone, so this list can hold only controls with an id of their
        // own; IDC_STATIC would always find the first static control.
        const auto it = std::find_if(t->controls.begin(), t->controls.end(),
                                     [&](const auto& c) { return c.id == p.id; });
        ASSERT_NE(it, t->controls.end()) << p.id;
        EXPECT_EQ(win::controlKind(*it), p.kind) << p.id;
        EXPECT_EQ(it->text, p.text) << p.id;
        EXPECT_EQ(it->rect, p.rect) << p.id;
    }
    // The swatches are sunken; radio groups start at 114, 140 and 144.
    for (const auto& c : t->controls) {
        // The loop alone would pass if a swatch were absent, but the list above already requires
        // both 148 and 149.
        if (c.id == 148 || c.id == 149) {
            EXPECT_TRUE(c.style & SS_SUNKEN) << c.id;
        }
    }
    for (int id : {114, 140, 144}) {
        const auto it = std::find_if(t->controls.begin(), t->controls.end(),
                                     [&](const auto& c) { return c.id == id; });
        // WS_GROUP opens a group that runs until the next control with the same style. Without it
        // on the first button, arrow keys and automatic radio buttons would treat neighbouring
        // groups as one, and choosing in one would clear the other.
        EXPECT_TRUE(it->style & WS_GROUP) << id;
    }
}

TEST(PageTemplates, AboutDialog) {
    const win::DialogTemplate* t = dialog(kAboutDialog);
    ASSERT_NE(t, nullptr);
    // The extended template format is required here, not just the size and font.
    EXPECT_TRUE(t->extended);
    EXPECT_EQ(t->cx, 177);
    EXPECT_EQ(t->cy, 99);
    EXPECT_EQ(t->fontName, "MS Sans Serif");
    EXPECT_EQ(t->fontPointSize, 10);
    // The null texts leave the wording of the notice and the link open, so only the presence and
    // kind of those controls are fixed.
    expectControls(kAboutDialog, {{kAboutIcon, K::Icon, nullptr},
                                  {kAboutProductLine, K::Text, "NELM Multimedia Processor"},
                                  {kAboutLegalNotice, K::Text, nullptr},
                                  {kAboutLink, K::Text, nullptr}});
    // The icon control and the icon resource are separate entries, so finding the control above
    // does not prove that this image exists.
    EXPECT_NE(moduleResources().findIcon(5241), nullptr);
}

TEST(PageStrings, TitlesAndHelpTextsByNumber) {
    // One number space serves several uses. Page titles have numbers such as 102 and 156, help
    // texts take the id of their control, as 106 and 111 do, and 181 and 188 repeat the numbers of
    // whole dialogs. A new string must avoid all of these.
    const std::map<int, const char*> expected = {
        {1, "About"},
        {102, "Aging Settings"},
        {156, "Rain Settings"},
        {165, "Dizzy Settings"},
        {172, "Glass Tile Settings"},
        {178, "Lens Settings"},
        {187, "Maze Settings"},
        {205, "Bump Map Settings"},
        {106, "Left value of the effect rectangle."},
        {111, "Enable area effect."},
        {134, "Apply old-style movie colors (Colored or B&W)."},
        {158, "Check to enable custom rain density."},
        {181, "NELM Video EFX Maze Filter Property Page."},
        {188, "NELM Video EFX Bump Map Filter Property Page."},
        {204, "Inverts the effect of shadow and light."},
    };
    for (const auto& [id, text] : expected)
        EXPECT_EQ(moduleResources().findString(static_cast<uint16_t>(id)), text) << id;
    // An absent number gives an empty string and not an error, so callers can ask for any
    // control's help text. Controls 112 and 113 are on every page and still have none, and 65535
    // is the top of the 16-bit range.
    for (int none : {112, 113, 119, 184, 65535}) EXPECT_EQ(moduleResources().findString(none), "");
}

}  // namespace
}  // namespace zk::res
