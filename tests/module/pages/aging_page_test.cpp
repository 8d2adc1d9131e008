// The Aging page: its enable rules, its colour dialogs and swatches, and the
// scratch-height slider that runs up to the input height.

#include <gtest/gtest.h>

#include "page_fixture.h"

namespace zk::pages::test {
namespace {

using Kind = PageAction::Kind;

// The controls the rules govern, with the state a fresh Aging filter gives them
// (on: Enabled, movie colours, scratches, dust, random dust and density, pits,
// random pits and density; dust and pits colours "Original").
struct RuleCase {
    const char* name;
    std::vector<int> clicks;
    std::vector<int> enabledIds;
    std::vector<int> disabledIds;
};

class AgingRules : public PageTest, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(AgingRules, EnableTheControlsTheirSettingsAllow) {
    const RuleCase& c = GetParam();
    TestFilter filter("aging");
    auto page = open(filter);
    for (int id : c.clicks) act(*page, Kind::Click, id);
    for (int id : c.enabledIds) EXPECT_TRUE(enabled(*page, id)) << id;
    for (int id : c.disabledIds) EXPECT_FALSE(enabled(*page, id)) << id;
}

const RuleCase kRuleCases[] = {
    {"Fresh",
     {},
     {110, 111, 134, 133, 132, 139, 114, 118, 122, 127, 129, 135},
     {131, 130, 140, 141, 142, 123, 143, 137, 136, 144, 145, 146, 124, 147, 112}},
    {"RandomDustOff",
     {129},
     {131, 130, 140, 141, 142},
     {123, 143}},  // density still random; colour not custom
    {"RandomDustOffDensityFixedCustomColour", {129, 131, 142}, {123, 143, 131, 130}, {147}},
    {"RandomDustBackOnDisablesTheDustChoices",
     {129, 131, 142, 129},
     {129},
     {131, 130, 140, 141, 142, 123, 143}},
    {"MovieColoursOff", {134}, {132, 133}, {114, 115, 116, 117, 118}},
    {"ScratchesOff", {133}, {134}, {122, 127}},
    {"PitsOffThenRandomPitsOff", {139}, {132}, {135, 137, 136, 124, 147}},
    {"Disabled", {110}, {110}, {111, 134, 133, 132, 139, 114, 122, 127, 129, 135, 112}},
};
INSTANTIATE_TEST_SUITE_P(Aging, AgingRules, ::testing::ValuesIn(kRuleCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PageTest, AgingCheckBoxesChangeTheirOwnSettingOnly) {
    TestFilter filter("aging");
    auto page = open(filter);
    act(*page, Kind::Click, 134);
    EXPECT_EQ(filter.get("EnableMovieColors"), 0);
    EXPECT_NE(filter.get("EnableDust"), 0);
    EXPECT_TRUE(checked(*page, 132));
}

TEST_F(PageTest, AgingColourDialogsSetTheCustomColours) {
    TestFilter filter("aging");
    auto page = open(filter);
    for (int id : {129, 142}) act(*page, Kind::Click, id);  // dust: chosen colours, custom
    EXPECT_EQ(filter.get("DustColorType"), 4);
    const int32_t before = filter.get("DustColor");

    act(*page, Kind::Click, 143);  // no answer queued: cancelled
    ASSERT_EQ(page->desktop().colorDialogs.size(), 1u);
    const win::ColorDialogRequest& asked = page->desktop().colorDialogs[0];
    EXPECT_EQ(asked.flags, CC_RGBINIT | CC_FULLOPEN);
    EXPECT_EQ(asked.initial, static_cast<COLORREF>(before));
    EXPECT_EQ(filter.get("DustColor"), before);

    act(*page, Kind::Color, 0, {}, static_cast<int>(RGB(0x12, 0x34, 0x56)));
    act(*page, Kind::Click, 143);
    EXPECT_EQ(filter.get("DustColor"), static_cast<int32_t>(RGB(0x12, 0x34, 0x56)));
    EXPECT_EQ(filter.get("PitsColor"), static_cast<int32_t>(0xC0C0C0C0u));
    // The swatch is painted with the colour, opaque.
    const auto controls = page->state()["controls"];
    for (const auto& c : controls) {
        if (c["id"] != 148) continue;
        EXPECT_EQ(c["paint"]["brush"], "#123456");
        EXPECT_EQ(c["paint"]["back_mode"], "opaque");
    }
    act(*page, Kind::Cancel);
    EXPECT_EQ(filter.get("DustColor"), before) << "undone with the page";
}

TEST_F(PageTest, AgingScratchHeightRunsToTheInputHeight) {
    {
        TestFilter filter("aging");
        auto page = open(filter);
        EXPECT_EQ(control(*page, 127)->trackbar()->max, 1600);
        EXPECT_EQ(text(*page, 150), "1600");
    }
    storeSettings("aging", {{"ScratchHeight", 1600}});
    TestFilter filter("aging");
    filter.connect(640, 480);
    auto page = open(filter);
    const HWND slider = control(*page, 127);
    EXPECT_EQ(slider->trackbar()->min, 1);
    EXPECT_EQ(slider->trackbar()->max, 480);
    EXPECT_EQ(slider->trackbar()->pos, 480);
    EXPECT_EQ(text(*page, 128), "480");
    act(*page, Kind::Click, 134);
    act(*page, Kind::Click, 134);
    act(*page, Kind::Apply);
    EXPECT_EQ(filter.get("ScratchHeight"), 480);
}

}  // namespace
}  // namespace zk::pages::test
