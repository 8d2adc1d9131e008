// The behaviour every effect page shares, driven through the frame as a user
// drives it: the effect-area edits, activation, apply and undo, the help line,
// F1 and the page information.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "filters/automation/interfaces.h"
#include "module/pages/help_lookup.h"
#include "module/pages/page_classes.h"
#include "page_fixture.h"
#include "platform/com/bstr.h"
#include "platform/com/task_memory.h"
#include "resources/identifiers.h"

namespace zk::pages::test {
namespace {

using Kind = PageAction::Kind;

// Whether the frame window runs the help hook: its window procedure is code of
// the module, which made the pages (the frame's own procedure is the platform's).
bool frameHelpHooked(HWND frame) {
    // The address of the window procedure is looked up among the loaded shared objects, and the
    // hook counts as present when that object's file name ends in the module's library name,
    // whatever folder it was loaded from. A window without a procedure, or an address that belongs
    // to no loaded object, gives false.
    const auto proc = reinterpret_cast<void*>(GetWindowLongPtr(frame, GWLP_WNDPROC));
    Dl_info info{};
    if (!proc || ::dladdr(proc, &info) == 0 || !info.dli_fname) return false;
    return std::string_view(info.dli_fname).ends_with("libzkemiscfx.so");
}

// The member order matters: the tables fill an area by position, so {5, 5, 10, 10} is left 5, top
// 5, right 10, bottom 10.
struct Area {
    int32_t left, top, right, bottom;
};

// Puts an effect area into the filter (switched on) before its page opens.
void putArea(TestFilter& filter, Area a) {
    // The area has to be switched on for its edits to be enabled on the page. Right and Bottom go
    // in before Left and Top, so each near edge is put when its own far edge is already in place,
    // not next to an old one.
    filter.put("EffectAreaEnabled", 1);
    filter.put("Right", a.right);
    filter.put("Bottom", a.bottom);
    filter.put("Left", a.left);
    filter.put("Top", a.top);
}

// One text typed into one edge edit. All four edges are listed afterwards because a far edge can
// move the near edge opposite it. The texts stand in the order Left, Top, Right, Bottom, the same
// as in Area.
struct EditCase {
    const char* name;
    Area before;
    int edit;
    const char* typed;
    // The four edits afterwards (112, 103, 104, 105) and the filter's area.
    const char* texts[4];
    Area after;
};

// WithParamInterface adds the table row to the existing PageTest fixture, so open, act and text
// work here just as they do in the plain TEST_F tests.
class EffectAreaEdits : public PageTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(EffectAreaEdits, FollowTheEditRules) {
    const EditCase& c = GetParam();
    TestFilter filter("maze");
    putArea(filter, c.before);
    auto page = open(filter);
    // The typed text replaces what the edit held: "7" typed over "5" is expected to read "7", not
    // "57", and an empty string clears the edit.
    act(*page, Kind::Type, c.edit, c.typed);
    const int edits[] = {112, 103, 104, 105};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(text(*page, edits[i]), c.texts[i]) << edits[i];
    EXPECT_EQ(filter.get("Left"), c.after.left);
    EXPECT_EQ(filter.get("Top"), c.after.top);
    EXPECT_EQ(filter.get("Right"), c.after.right);
    EXPECT_EQ(filter.get("Bottom"), c.after.bottom);
    // Page 0 is the effect page, page 1 the About page. The page counts as dirty even after a
    // refused entry, such as Left 10 against Right 10, where all four edges end as they began.
    EXPECT_EQ(page->frame().pages()[0].page->IsPageDirty(), S_OK);
}

// A near edge that would reach or pass its far edge is refused and the old text returns. A far
// edge typed below its near edge wins and takes the near edge to one less: Right 3 with Left 5
// gives Left 2. A far edge of 0 is raised to 1, which leaves 0 for the near one. Without an input
// the frame ends at 1600. 4294967296 is 2 to the 32nd; cut to 32 bits it would be 0 and give
// Bottom 1, Top 0 instead of Bottom 1600.
const EditCase kEditCases[] = {
    {"LeftBelowRight", {5, 5, 10, 10}, 112, "7", {"7", "5", "10", "10"}, {7, 5, 10, 10}},
    {"LeftEqualToRightRestored", {5, 5, 10, 10}, 112, "10", {"5", "5", "10", "10"}, {5, 5, 10, 10}},
    {"LeftAboveRightRestored", {5, 5, 10, 10}, 112, "40", {"5", "5", "10", "10"}, {5, 5, 10, 10}},
    {"LeftClearedReadsZero", {5, 5, 10, 10}, 112, "", {"0", "5", "10", "10"}, {0, 5, 10, 10}},
    {"RightZeroMovesLeft", {5, 5, 10, 10}, 104, "0", {"0", "5", "1", "10"}, {0, 5, 1, 10}},
    {"RightBelowLeftMovesLeft", {5, 5, 10, 10}, 104, "3", {"2", "5", "3", "10"}, {2, 5, 3, 10}},
    {"RightAboveLeft", {5, 5, 10, 10}, 104, "300", {"5", "5", "300", "10"}, {5, 5, 300, 10}},
    {"TopEqualToBottomRestored", {5, 5, 10, 10}, 103, "10", {"5", "5", "10", "10"}, {5, 5, 10, 10}},
    {"BottomZeroMovesTop", {5, 5, 10, 10}, 105, "0", {"5", "0", "10", "1"}, {5, 0, 10, 1}},
    // Past the frame: the up-down's rewrite of its edit runs the rule once more,
    // so the edit shows what the filter holds.
    {"RightPastTheFrameShowsTheFramesEdge",
     {5, 5, 10, 10},
     104,
     "40000",
     {"5", "5", "1600", "10"},
     {5, 5, 1600, 10}},
    // Numbers past the signed range saturate, those beyond 32 bits too.
    {"RightPastTheSignedRangeSaturates",
     {5, 5, 10, 10},
     104,
     "3000000000",
     {"5", "5", "1600", "10"},
     {5, 5, 1600, 10}},
    {"BottomBeyond32BitsSaturates",
     {5, 5, 10, 10},
     105,
     "4294967296",
     {"5", "5", "10", "1600"},
     {5, 5, 10, 1600}},
    {"LeftBeyond32BitsIsRefusedAsAboveRight",
     {5, 5, 10, 10},
     112,
     "99999999999",
     {"5", "5", "10", "10"},
     {5, 5, 10, 10}},
};
// The case name becomes the suffix of the test name, so a failure names its row. Names must
// therefore be unique within the table and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Maze, EffectAreaEdits, ::testing::ValuesIn(kEditCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PageTest, UpDownsAndArrowKeysMoveTheEdges) {
    TestFilter filter("maze");
    putArea(filter, {5, 5, 10, 10});
    auto page = open(filter);
    // One step up on Left's up-down takes 5 to 6, and below one step down on Right's takes 10 to
    // 9. Checking both text and setting shows that the step reaches the edit and then the filter.
    act(*page, Kind::Spin, 106, {}, 1);
    EXPECT_EQ(text(*page, 112), "6");
    EXPECT_EQ(filter.get("Left"), 6);
    act(*page, Kind::Spin, 108, {}, -1);
    EXPECT_EQ(text(*page, 104), "9");
    EXPECT_EQ(filter.get("Right"), 9);
    // An arrow key typed into the Top edit moves its up-down.
    act(*page, Kind::Type, 103, "5");
    // The key action names no control, so it goes to the one with the focus, which the typing just
    // before left in the Top edit.
    act(*page, Kind::Key, 0, "Up");
    EXPECT_EQ(text(*page, 103), "6");
    EXPECT_EQ(filter.get("Top"), 6);
}

// The classic up-down range message carries its limits as signed 16-bit numbers. In that form
// 40000 would read as -25536 and 33000 as -32536, below the lower limit, and an up-down whose
// upper limit lies under its lower one runs backwards. One step down from 40000 must give 39999.
TEST_F(PageTest, UpDownsRunTheRightWayOnFramesWiderOrTallerThan32767) {
    {
        TestFilter filter("maze");
        // The input is connected before the area is put, so that a Right of 40000 lies inside the
        // frame when it arrives.
        filter.connect(40000, 16);
        putArea(filter, {5, 5, 40000, 16});
        auto page = open(filter);
        act(*page, Kind::Spin, 108, {}, -1);
        EXPECT_EQ(text(*page, 104), "39999");
        EXPECT_EQ(filter.get("Right"), 39999);
        act(*page, Kind::Spin, 106, {}, 1);
        EXPECT_EQ(filter.get("Left"), 6);
    }
    // The same check for height, with a new filter: the block above has already closed its page
    // and dropped its filter.
    TestFilter filter("maze");
    filter.connect(16, 33000);
    putArea(filter, {5, 5, 16, 33000});
    auto page = open(filter);
    act(*page, Kind::Spin, 109, {}, -1);
    EXPECT_EQ(text(*page, 105), "32999");
    EXPECT_EQ(filter.get("Bottom"), 32999);
}

TEST_F(PageTest, ActivationFitsAStoredAreaToTheUnconnectedFrame) {
    // The settings are stored before the filter is made, because the filter picks them up when it
    // is created.
    storeSettings("maze", {{"EffectAreaEnabled", 1}, {"Left", 2000}, {"Right", 2100}});
    TestFilter filter("maze");
    // The filter itself still holds the stored 2000 here, so the change to 1599 seen below is the
    // work of opening the page.
    ASSERT_EQ(filter.get("Left"), 2000);
    auto page = open(filter);
    // Right is cut from 2100 to the frame's edge at 1600, and Left, which would then lie beyond
    // it, goes to one less, 1599.
    EXPECT_EQ(text(*page, 112), "1599");
    EXPECT_EQ(text(*page, 104), "1600");
    EXPECT_EQ(filter.get("Left"), 1599);
    EXPECT_EQ(filter.get("Right"), 1600);
    // The up-downs run to the frame's edge: Right from Left to 1600 without an input.
    const HWND right = control(*page, 108);
    // The lower limit here is 1599, the value of Left itself. With a connected input and an area
    // already inside it, the next test expects Left plus one.
    EXPECT_EQ(right->upDown()->lower, 1599);
    EXPECT_EQ(right->upDown()->upper, 1600);
}

TEST_F(PageTest, ActivationFitsTheAreaToTheConnectedInput) {
    TestFilter filter("maze");
    filter.connect(320, 240);
    putArea(filter, {10, 20, 300, 200});
    auto page = open(filter);
    const HWND right = control(*page, 108), bottom = control(*page, 109);
    // Each range keeps the area at least one pixel wide and high: Right runs from Left 10 plus 1
    // to the input width 320, Bottom from Top 20 plus 1 to the height 240, and Left stops at Right
    // 300 minus 1.
    EXPECT_EQ(right->upDown()->lower, 11);
    EXPECT_EQ(right->upDown()->upper, 320);
    EXPECT_EQ(bottom->upDown()->lower, 21);
    EXPECT_EQ(bottom->upDown()->upper, 240);
    EXPECT_EQ(control(*page, 106)->upDown()->upper, 299);
}

TEST_F(PageTest, CancelUndoesLiveEditsAndOkKeepsThem) {
    // Each round takes its own filter, so the value kept by one way of closing can't leak into the
    // other. The 8 expected after Cancel is the value Divisions had when the page opened.
    for (bool ok : {false, true}) {
        TestFilter filter("maze");
        auto page = open(filter);
        act(*page, Kind::Slide, 183, {}, 20);
        EXPECT_EQ(filter.get("Divisions"), 20) << "live while the page is open";
        EXPECT_EQ(text(*page, 184), "20");
        EXPECT_TRUE(page->frame().applyEnabled());
        act(*page, ok ? Kind::Ok : Kind::Cancel);
        EXPECT_FALSE(page->isOpen());
        EXPECT_EQ(filter.get("Divisions"), ok ? 20 : 8);
    }
}

// The order of the typed edits is part of the case, since each one is judged against the edges as
// the earlier ones left them. With a saved Right of 50, Left 300 would be refused unless Right had
// gone to 400 first.
struct UndoCase {
    const char* name;
    Area saved;
    // Edits typed in this order: edit id, text.
    std::vector<std::pair<int, const char*>> typed;
};

// One row runs against three effects in a single test, so the trace with the effect's name is what
// tells which of them failed.
class CancelRestoresTheArea : public PageTest, public ::testing::WithParamInterface<UndoCase> {};

// Whatever the edits did to the area, Cancel gives the filter its saved area:
// the near edges pushed below the saved ones by a far edge, the far edges
// pushed past the saved far ones, and near edges moved beyond the saved far edges.
TEST_P(CancelRestoresTheArea, OnEveryFilterWithAnArea) {
    const UndoCase& c = GetParam();
    for (const char* effect : {"aging", "maze", "glasstile"}) {
        SCOPED_TRACE(effect);
        TestFilter filter(effect);
        // The largest edges typed in the table are 600 across and 470 down, so a 640 by 480 input
        // holds them without cutting them to the frame.
        filter.connect(640, 480);
        putArea(filter, c.saved);
        auto page = open(filter);
        for (const auto& [edit, text] : c.typed) act(*page, Kind::Type, edit, text);
        // There is no Apply between the edits and Cancel, so the area to come back is the one the
        // filter had when the page opened.
        act(*page, Kind::Cancel);
        EXPECT_EQ(filter.get("Left"), c.saved.left);
        EXPECT_EQ(filter.get("Top"), c.saved.top);
        EXPECT_EQ(filter.get("Right"), c.saved.right);
        EXPECT_EQ(filter.get("Bottom"), c.saved.bottom);
    }
}

// The rows pull the order of restoring in opposite directions. After NearEdgesPastTheSavedFarOnes
// the filter holds Left 300, above the saved Right of 50, so putting Right back first meets a
// larger Left. After WholeAreaMovedLeftOfTheSavedOne it holds Right 2, below the saved Left of
// 300, so putting Left back first meets a smaller Right. A change to the restore order has to pass
// both.
const UndoCase kUndoCases[] = {
    {"RightBelowSavedLeft", {10, 20, 50, 60}, {{104, "5"}}},
    {"BottomBelowSavedTop", {10, 20, 50, 60}, {{105, "5"}}},
    {"BothFarEdgesBelowTheNearOnes", {10, 20, 50, 60}, {{104, "3"}, {105, "4"}}},
    {"NearEdgesPastTheSavedFarOnes",
     {10, 20, 50, 60},
     {{104, "400"}, {112, "300"}, {105, "450"}, {103, "400"}}},
    {"FarEdgesOnlyMovedOut", {10, 20, 50, 60}, {{104, "600"}, {105, "470"}}},
    {"WholeAreaMovedLeftOfTheSavedOne",
     {300, 200, 400, 300},
     {{112, "1"}, {104, "2"}, {103, "1"}, {105, "2"}}},
};
INSTANTIATE_TEST_SUITE_P(Edges, CancelRestoresTheArea, ::testing::ValuesIn(kUndoCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Apply stores 100 as the value to return to. The later 50 is live in the filter until Cancel
// brings back 100, not the value from before the page opened.
TEST_F(PageTest, ApplyMovesTheRestorePoint) {
    TestFilter filter("lens");
    auto page = open(filter);
    act(*page, Kind::Slide, 175, {}, 100);
    act(*page, Kind::Apply);
    EXPECT_FALSE(page->frame().applyEnabled());
    act(*page, Kind::Slide, 175, {}, 50);
    act(*page, Kind::Cancel);
    EXPECT_EQ(filter.get("Refraction"), 100);
}

TEST_F(PageTest, HelpLineExplainsTheControlUnderThePointer) {
    TestFilter filter("maze");
    filter.put("EffectAreaEnabled", 1);
    auto page = open(filter);
    struct Case {
        int id;
        const char* line;
    };
    const Case cases[] = {
        {183, "Number of breaks."},
        {106, "Left value of the effect rectangle."},  // the up-down explains Left
        {112, ""},                                     // the Left edit has no text
        {104, "Right value of the effect rectangle."},
        {0, ""},  // the page itself
        {185, "Reflections from the center."},
    };
    // The order of the cases matters: the controls without a text come right after ones that have
    // one, so an empty line shows that the earlier explanation was cleared, not just left unset.
    for (const Case& c : cases) {
        act(*page, Kind::Hover, c.id);
        EXPECT_EQ(text(*page, 113), c.line) << c.id;
    }
    EXPECT_EQ(page->state()["help_line"], "Reflections from the center.");
    // Drawn in blue on the dialog's face.
    const auto paint = page->state()["controls"].back()["paint"];
    // The help line is taken as the last entry in the list of controls, so a control listed after
    // it would change what is checked here.
    EXPECT_EQ(paint["text_color"], "#0000E6");
    EXPECT_EQ(paint["back_mode"], "transparent");
}

TEST_F(PageTest, DialogKeysMoveTheFocusClickAndCloseAsTheDialogManagerDoes) {
    TestFilter filter("maze");
    filter.put("EffectAreaEnabled", 1);
    auto page = open(filter);
    // Tab walks the tab stops in dialog order, Shift+Tab walks back; an edit
    // tabbed into has its whole text selected.
    std::vector<HWND> visited;
    // The loop ends when Tab comes back to the first stop. The limit of 40 keeps a focus that
    // never returns there from hanging the test.
    for (int i = 0; i < 40; ++i) {
        act(*page, Kind::Key, 0, "Tab");
        ASSERT_TRUE(GetFocus());
        EXPECT_TRUE(GetFocus()->style & WS_TABSTOP) << GetFocus()->id;
        if (GetFocus()->type == win::WindowType::Edit) {
            EXPECT_EQ(GetFocus()->edit()->selStart, 0);
            EXPECT_EQ(GetFocus()->edit()->selEnd, static_cast<int>(GetFocus()->text.size()));
        }
        if (!visited.empty() && GetFocus() == visited.front()) break;
        visited.push_back(GetFocus());
    }
    // The list holds each stop once, without the return to the first.
    ASSERT_GT(visited.size(), 3u);
    // This tells a real wrap from a loop that ran out of steps, which would leave the focus on the
    // last stop instead of the first.
    EXPECT_EQ(GetFocus(), visited.front()) << "the tab stops wrap round";
    // The focus is on the first stop again, so one step back has to wrap the other way, to the
    // last.
    act(*page, Kind::Key, 0, "Shift+Tab");
    EXPECT_EQ(GetFocus(), visited.back());
    const auto enable = std::find(visited.begin(), visited.end(), control(*page, 182));
    // This has to stop the test on failure: the search loop below reads through the iterator and
    // would not end if the check box were not among the stops.
    ASSERT_NE(enable, visited.end()) << "the Enabled check box is a tab stop";

    // Space clicks the focused check box.
    while (GetFocus() != *enable) act(*page, Kind::Key, 0, "Tab");
    act(*page, Kind::Key, 0, "Space");
    EXPECT_EQ(filter.get("Enabled"), 0);
    EXPECT_FALSE(checked(*page, 182));
    // Escape presses Cancel: the frame closes and the edit is undone.
    act(*page, Kind::Key, 0, "Escape");
    EXPECT_FALSE(page->isOpen());
    // Switches are compared with "not 0" where they are on, so the test does not depend on which
    // non-zero number the filter uses for true.
    EXPECT_NE(filter.get("Enabled"), 0);

    // Enter presses OK: the frame closes and keeps the edit.
    page = open(filter);
    // The page was opened again on the same filter, which outlives its pages, so this edit starts
    // from the state that Escape restored.
    act(*page, Kind::Slide, 183, {}, 20);
    act(*page, Kind::Key, 0, "Enter");
    EXPECT_FALSE(page->isOpen());
    EXPECT_EQ(filter.get("Divisions"), 20);
}

TEST_F(PageTest, EnableSwitchesTheEffectControls) {
    // The list holds the controls that are enabled whenever the effect is on. Control 111, the
    // switch of the effect area, is one of them; the edges depend on it as well and are checked
    // apart.
    struct Case {
        const char* effect;
        int enable;
        std::vector<int> effectControls;
    };
    const Case cases[] = {
        {"maze", 182, {111, 183, 185, 186}},
        {"rain", 151, {111, 152, 158}},
        {"dizzy", 160, {111, 161, 164}},
        {"lens", 177, {111, 175, 174}},
        {"glasstile", 171, {111, 167, 168, 179}},
        {"bumpmap", 189, {111, 190, 192, 194, 196, 198, 201, 204}},
    };
    for (const Case& c : cases) {
        TestFilter filter(c.effect);
        // With the area switched on before the page opens, the edge controls start enabled, so
        // finding them disabled later can be put down to the Enabled box alone.
        filter.put("EffectAreaEnabled", 1);
        auto page = open(filter);
        for (int id : c.effectControls) EXPECT_TRUE(enabled(*page, id)) << c.effect << id;
        EXPECT_TRUE(enabled(*page, 112)) << c.effect;
        act(*page, Kind::Click, c.enable);
        EXPECT_EQ(filter.get("Enabled"), 0) << c.effect;
        EXPECT_TRUE(enabled(*page, c.enable)) << c.effect;
        for (int id : c.effectControls) EXPECT_FALSE(enabled(*page, id)) << c.effect << id;
        // These are the four edge edits, each followed by its up-down. They go off with the effect
        // although the area's own switch was not touched.
        for (int id : {112, 106, 104, 108, 103, 107, 105, 109})
            EXPECT_FALSE(enabled(*page, id)) << c.effect << id;
        act(*page, Kind::Click, c.enable);
        EXPECT_TRUE(enabled(*page, 112)) << c.effect << ": the area follows 111 again";
    }
}

TEST_F(PageTest, SlidersPutTheirSettingAndShowIt) {
    struct Case {
        const char* effect;
        int slider;
        int valueText;
        const char* property;
        int pos;
    };
    // The positions all fit the sliders as they are without an input, such as 900 for the scratch
    // height, whose slider then ends at 1600. The negative YOffset checks that the sign survives
    // in both setting and text.
    const Case cases[] = {
        {"maze", 183, 184, "Divisions", 33},         {"rain", 152, 153, "WaveSpeed", 7},
        {"rain", 155, 157, "Density", 55},           {"dizzy", 161, 162, "ZoomLevel", 700},
        {"dizzy", 164, 163, "RotationSpeed", 300},   {"lens", 175, 176, "Refraction", 90},
        {"glasstile", 167, 170, "TileWidth", 12},    {"glasstile", 168, 169, "TileHeight", 30},
        {"glasstile", 179, 180, "Refraction", 7},    {"bumpmap", 190, 191, "LightAngle", 200},
        {"bumpmap", 192, 193, "Elevation", 60},      {"bumpmap", 194, 195, "Depth", 40},
        {"bumpmap", 196, 197, "Ambient", 128},       {"bumpmap", 201, 203, "YOffset", -20},
        {"aging", 122, 119, "MaximumScratches", 40}, {"aging", 127, 128, "ScratchHeight", 900},
        {"aging", 123, 120, "DustDensity", 30},      {"aging", 124, 121, "PitsDensity", 70},
    };
    for (const Case& c : cases) {
        TestFilter filter(c.effect);
        // The Density slider is disabled while the rain is random, so random rain is switched off
        // before the page opens and reads its settings.
        if (std::string_view(c.effect) == "rain") filter.put("RandomRain", 0);
        // The dust density slider needs both random dust and random density off; with one of them
        // still on it stays disabled. The same pair is cleared for the pits.
        if (std::string_view(c.effect) == "aging") {
            filter.put("RandomDust", 0);
            filter.put("RandomDustDensity", 0);
            filter.put("RandomPits", 0);
            filter.put("RandomPitsDensity", 0);
        }
        auto page = open(filter);
        act(*page, Kind::Slide, c.slider, {}, c.pos);
        EXPECT_EQ(filter.get(c.property), c.pos) << c.effect << " " << c.property;
        EXPECT_EQ(text(*page, c.valueText), std::to_string(c.pos)) << c.effect << " " << c.property;
    }
}

// The box shows the opposite of the setting: unchecked while RandomRain is on. Checking it puts 0
// and frees the Density slider 155, and a second click turns the random rain back on and locks the
// slider.
TEST_F(PageTest, RainCustomDropsIsRandomRainInverted) {
    TestFilter filter("rain");
    auto page = open(filter);
    EXPECT_FALSE(checked(*page, 158));
    EXPECT_FALSE(enabled(*page, 155));
    act(*page, Kind::Click, 158);
    EXPECT_EQ(filter.get("RandomRain"), 0);
    EXPECT_TRUE(enabled(*page, 155));
    act(*page, Kind::Click, 158);
    EXPECT_NE(filter.get("RandomRain"), 0);
    EXPECT_FALSE(enabled(*page, 155));
}

TEST_F(PageTest, MazeRadioButtonsSetTheBreak) {
    TestFilter filter("maze");
    auto page = open(filter);
    EXPECT_TRUE(checked(*page, 185));
    // Both radio buttons work on the one setting CenterBreak: 186 puts 0 and 185 a non-zero value,
    // and choosing one clears the other.
    act(*page, Kind::Click, 186);
    EXPECT_EQ(filter.get("CenterBreak"), 0);
    EXPECT_FALSE(checked(*page, 185));
    act(*page, Kind::Click, 185);
    EXPECT_NE(filter.get("CenterBreak"), 0);
}

TEST_F(PageTest, PagesTellTheirTitleAndHelpTopic) {
    struct Case {
        const char* effect;
        const char* title;
        const char* topic;
    };
    const Case cases[] = {
        {"aging", "Aging Settings", "NELMVideoEFXAgingFilter.htm"},
        {"glasstile", "Glass Tile Settings", "NELMVideoEFXGlassTileFilter.htm"},
        {"bumpmap", "Bump Map Settings", "NELMVideoEFXBumpMapFilter.htm"},
    };
    for (const Case& c : cases) {
        TestFilter filter(c.effect);
        auto page = open(filter);
        const auto& pages = page->frame().pages();
        // The effect page comes first and the About page second. The count has to hold before the
        // entries are read by index. Both pages give the effect's topic, so help on the About page
        // leads to the same place.
        ASSERT_EQ(pages.size(), 2u);
        EXPECT_EQ(pages[0].title, c.title);
        EXPECT_EQ(pages[0].helpFile, c.topic);
        EXPECT_EQ(pages[1].title, "About");
        EXPECT_EQ(pages[1].helpFile, c.topic);
    }
}

// ---- F1 ----

constexpr const char* kCantFind = "Can't find help file.";

// No help path is set here, so there is no list of missing files, just the closing message, with
// the filter's name as its caption.
TEST_F(PageTest, F1WithoutAHelpPathSaysOnlyThatNoHelpIsFound) {
    TestFilter filter("maze");
    auto page = open(filter);
    act(*page, Kind::Key, 0, "F1");
    const auto& boxes = page->desktop().messageBoxes;
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, kCantFind);
    EXPECT_EQ(boxes[0].caption, "NELM Video EFX Maze Filter");
}

TEST_F(PageTest, F1ListsTheMissingFilesThenSaysNoHelpIsFound) {
    setHelpPath({folder("nothing-here"), folder("nor-here")});
    TestFilter filter("glasstile");
    auto page = open(filter);
    act(*page, Kind::Key, 0, "F1");
    const auto& boxes = page->desktop().messageBoxes;
    // The first box lists the files, the second is the closing message. Two folders are searched,
    // yet each of the three files is listed once, with dots in place of its folder. The compiled
    // help stands last in the list although it is looked for first.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, "NELM Video EFX Glass Tile Filter");
    EXPECT_EQ(boxes[0].text,
              "The following help files were not found in the help path(s): \n\n"
              "- ...\\Filters\\NELMVideoEFXGlassTileFilter.htm\n"
              "- ...\\Filters\\NELMVideoEFXGlassTileFilter_UI.htm\n"
              "- ...\\zkfilters.chm\n");
    EXPECT_EQ(boxes[1].text, kCantFind);
}

TEST_F(PageTest, F1ShowsTheFirstHelpFound) {
    // Two help directories a and b; in each, the compiled help comes before the
    // loose page, which comes before the "_UI" page.
    struct Case {
        // The name serves as the case's own folder too, so files made for one case can't be found
        // by another.
        const char* name;
        std::vector<std::string> files;
        const char* help;    // the help request, after the case's folder; empty: none
        const char* opened;  // the shell request, likewise
    };
    // The folder order outranks the kind of help: in "page" the loose page in a wins over the
    // compiled help in b. Compiled help is asked for as file, "::" and topic, while a loose page
    // goes to the shell. The lookup adds its own parts with backslashes after the folder as given,
    // hence the mixed separators.
    const Case cases[] = {
        {"chm",
         {"a/zkfilters.chm", "a/Filters/NELMVideoEFXLensFilter.htm"},
         "/a\\zkfilters.chm::/Filters/NELMVideoEFXLensFilter.htm",
         ""},
        {"page",
         {"a/Filters/NELMVideoEFXLensFilter.htm", "b/zkfilters.chm"},
         "",
         "/a\\Filters\\NELMVideoEFXLensFilter.htm"},
        {"second-page",
         {"b/Filters/NELMVideoEFXLensFilter_UI.htm"},
         "",
         "/b\\Filters\\NELMVideoEFXLensFilter_UI.htm"},
    };
    for (const Case& c : cases) {
        const std::string base = folder(c.name);
        for (const std::string& f : c.files) makeFile(std::string(c.name) + "/" + f);
        setHelpPath({base + "/a", base + "/b"});
        TestFilter filter("lens");
        auto page = open(filter);
        act(*page, Kind::Key, 0, "F1");
        const SessionDesktop& desktop = page->desktop();
        EXPECT_TRUE(desktop.messageBoxes.empty()) << c.name;
        // An empty expected text means that no such request may be made, so each case also checks
        // that the other way of opening help stayed unused.
        ASSERT_EQ(desktop.helpRequests.size(), *c.help ? 1u : 0u) << c.name;
        if (*c.help) {
            EXPECT_EQ(desktop.helpRequests[0].file, base + c.help);
            EXPECT_EQ(desktop.helpRequests[0].command, HH_DISPLAY_TOPIC);
        }
        ASSERT_EQ(desktop.shellRequests.size(), *c.opened ? 1u : 0u) << c.name;
        if (*c.opened) {
            EXPECT_EQ(desktop.shellRequests[0].file, base + c.opened);
            EXPECT_EQ(desktop.shellRequests[0].verb, "open");
        }
    }
}

TEST_F(PageTest, HelpLookupRefusesATooLongName) {
    setHelpPath({folder("a")});
    win::RecordingDesktop desktop;
    // No page is open in this test, so it brings its own recording desktop to catch the message
    // boxes.
    win::ScopedDesktop scope(desktop);
    // The limit lies between 260 and 261 characters: 261 is refused with its own code and no box,
    // while 260 below is looked up and just not found. Turning the refusal into a message is left
    // to showFilterHelp.
    EXPECT_EQ(openFilterHelp(std::string(261, 'x')), kHelpNameTooLong);
    EXPECT_TRUE(desktop.messageBoxes.empty());
    showFilterHelp(std::string(261, 'x'));
    ASSERT_EQ(desktop.messageBoxes.size(), 1u);
    EXPECT_EQ(desktop.messageBoxes[0].text, kCantFind);
    EXPECT_EQ(openFilterHelp(std::string(260, 'x')), kHelpNotFound);
}

TEST_F(PageTest, F1AnywhereInTheFrameWhileAPageIsShown) {
    TestFilter filter("rain");
    auto page = open(filter);
    PropertyFrame& frame = page->frame();
    EXPECT_TRUE(frameHelpHooked(frame.window()));
    // The focus on the frame's own Cancel button: F1 goes to the frame window.
    frame.input().focus(GetDlgItem(frame.window(), PropertyFrame::kCancelId));
    // The key goes straight to the frame. One box, not two, shows that a single press is answered
    // once.
    frame.key(VK_F1);
    ASSERT_EQ(page->desktop().messageBoxes.size(), 1u);
    EXPECT_EQ(page->desktop().messageBoxes[0].caption, "NELM Video EFX Rain Filter");
    EXPECT_EQ(frame.showPage(1), S_OK);
    EXPECT_TRUE(frameHelpHooked(frame.window())) << "the About page hooks it in turn";
    // The handle is taken before Cancel closes the frame, because the check after it still needs
    // the window.
    const HWND window = frame.window();
    act(*page, Kind::Cancel);
    EXPECT_FALSE(frameHelpHooked(window)) << "the frame's own procedure is back";
}

TEST_F(PageTest, PagesRefuseObjectsWithoutTheirInterfaces) {
    IUnknown* bare = (new CUnknown("bare"))->NonDelegatingUnknown();
    // The test takes a reference of its own here and gives it back after the loop, so the object
    // outlives every page it is handed to.
    bare->AddRef();
    for (const res::FilterClassIds& ids : res::filterClasses()) {
        ComPtr<IPropertyPage> page;
        ASSERT_EQ(createPage(ids.page, page.put()), S_OK);
        EXPECT_EQ(page->SetObjects(1, &bare), E_NOINTERFACE) << ids.coclassName;
        // The About page works without a filter name.
        ComPtr<IPropertyPage> about;
        ASSERT_EQ(createPage(ids.about, about.put()), S_OK);
        EXPECT_EQ(about->SetObjects(1, &bare), S_OK);
        // An empty object list is accepted too; it is how a page is told to let go of its objects.
        EXPECT_EQ(about->SetObjects(0, nullptr), S_OK);
    }
    bare->Release();
    ComPtr<IPropertyPage> none;
    // A type library's id is not the class of any page, so the request has to fail without making
    // an object.
    EXPECT_EQ(createPage(res::LIBID_ZKEMiscellaneousFXLib, none.put()), CLASS_E_CLASSNOTAVAILABLE);
}

// Unlike F1, the button does not add the closing message. Without a path there is no box, and with
// one there is just the list of missing files. The path is set while the page is open, so it has
// to be read at each lookup.
TEST_F(PageTest, TheFramesHelpButtonRunsOnlyTheLookup) {
    TestFilter filter("maze");
    auto page = open(filter);
    ASSERT_EQ(page->frame().clickHelp(), win::InputRefusal::None);
    page->frame().run();
    EXPECT_TRUE(page->desktop().messageBoxes.empty()) << "no help path: nothing to show";
    setHelpPath({folder("none")});
    ASSERT_EQ(page->frame().clickHelp(), win::InputRefusal::None);
    page->frame().run();
    ASSERT_EQ(page->desktop().messageBoxes.size(), 1u);
    EXPECT_NE(page->desktop().messageBoxes[0].text.find("were not found"), std::string::npos);
}

// An effect interface that answers its properties but, unlike a filter, no
// name: the page falls back to the name its table gives.
class NamelessEffect final : public IZKEffect {
  public:
    // The filter is kept as a plain pointer without a reference, and the interface id as a C++
    // reference, so both must outlive this object.
    NamelessEffect(IUnknown* filter, const IID& iid) : filter_(filter), iid_(iid) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        // The object claims the automation interface of whichever effect it stands in for, so one
        // class serves every row of the test.
        if (riid == iid_ || riid == IID_IUnknown)
            return GetInterface(static_cast<IZKEffect*>(this), ppv);
        // This interface comes from the real filter and is counted there. Requests for anything
        // else, the name included, are refused, which drives the page to its fallback.
        if (riid == IID_IZKMCommon) return filter_->QueryInterface(riid, ppv);
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    // The count never deletes the object, since it lives on the test's stack. It starts at 1 for
    // that owner.
    ULONG Release() override { return --refs_; }
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }
    // Each property reads as 0 whatever its id, and puts are accepted and dropped, so the page can
    // load its settings without a failure.
    HRESULT GetProperty(DISPID, LONG* value) override {
        *value = 0;
        return S_OK;
    }
    HRESULT PutProperty(DISPID, LONG) override { return S_OK; }
    HRESULT SetMapBuffer(BYTE*, LONG, LONG) override { return E_NOTIMPL; }

  private:
    IUnknown* filter_;
    const IID& iid_;
    ULONG refs_ = 1;
};

TEST_F(PageTest, PagesFallBackToTheirOwnNameForHelp) {
    // With a real filter the glass tile topic is spelled "Tile", as the title and topic test
    // expects. The different spelling here shows that the name came from the page and not from the
    // filter.
    const std::pair<const char*, const char*> cases[] = {
        {"maze", "NELMVideoEFXMazeFilter.htm"},
        {"glasstile", "NELMVideoEFXGlassTitleFilter.htm"},  // "Title", as the page has it
        {"bumpmap", "NELMVideoEFXBumpMapFilter.htm"},
    };
    for (const auto& [effect, topic] : cases) {
        TestFilter filter(effect);
        const res::FilterClassIds* ids = res::findFilterClass(filter.descriptor().coclassName);
        NamelessEffect nameless(filter.object(), ids->automation);
        IUnknown* object = &nameless;
        ComPtr<IPropertyPage> page;
        ASSERT_EQ(createPage(ids->page, page.put()), S_OK);
        ASSERT_EQ(page->SetObjects(1, &object), S_OK) << effect;
        PROPPAGEINFO info{};
        ASSERT_EQ(page->GetPageInfo(&info), S_OK);
        EXPECT_EQ(com::utf8FromUtf16(info.pszHelpFile), topic);
        // The strings returned in the page information belong to the caller, who frees them with
        // the COM task allocator.
        CoTaskMemFree(info.pszTitle);
        CoTaskMemFree(info.pszHelpFile);
        EXPECT_EQ(page->SetObjects(0, nullptr), S_OK);
    }
}

}  // namespace
}  // namespace zk::pages::test
