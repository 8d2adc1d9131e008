// The effect cards and what is derived from them: a page dialog's slider limits
// come from the settings rows, every card's page and strings agree with its
// dialog, and the identifier rows leave the shared identifiers alone however
// many effects the list names.

#include "effects/effect_cards.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>

#include "effects/card/page_layout.h"
#include "resources/identifiers.h"

namespace zk {
namespace {

using pages::PageDialog;
using pages::SliderDef;

constexpr SettingDef kRows[] = {
    boolSetting("Enabled", 1, 1, "Enabled", "Enabled"),
    rangeSetting("Width", 7, 5, 3, 42, "Width", "Width"),
    [] {
        SettingDef d = intSetting("Height", 8, 1, PutRule::UpToHeight, "Height", "Height");
        d.lo = 1;
        return d;
    }(),
};
constexpr FilterDescriptor kFixture{.hostName = "fixture",
                                    .effectName = "Fixture",
                                    .displayName = "Fixture",
                                    .interfaceName = "IZKEFixture",
                                    .coclassName = "ZKEFixture",
                                    .registryKey = "Fixture",
                                    .settings = kRows};

TEST(PageDialog, SliderRowLimitsAreTheSettingsRange) {
    const PageDialog dialog(300, 250, 100, kFixture, [](PageDialog& d) {
        d.sliderRow(24, "&Width", SliderDef{310, 311, "width", 1});
        d.add({win::rc::leftText(d.lowText("Height"), IDC_STATIC, pages::rect(0, 0, 8, 8))});
    });
    const auto controls = dialog.dialog().controls;
    ASSERT_EQ(controls.size(), 6u);
    EXPECT_EQ(controls[1].text, "3");
    EXPECT_EQ(controls[2].id, 310);
    EXPECT_EQ(controls[3].text, "42");
    EXPECT_EQ(controls[4].id, 311);
    EXPECT_EQ(controls[5].text, "1");
    EXPECT_EQ(dialog.dialog().id, 300);

    // An upper limit that follows the input is the page's to write; a setting the
    // rows lack is a mistake of the card.
    const auto build = [](const char* setting, bool high) {
        PageDialog d(300, 250, 100, kFixture,
                     [&](PageDialog& p) { high ? p.highText(setting) : p.lowText(setting); });
    };
    EXPECT_THROW(build("Height", true), std::logic_error);
    EXPECT_THROW(build("Depth", false), std::logic_error);
}

TEST(EffectCards, EachPageAgreesWithItsDialogAndStrings) {
    for (const EffectCard* card : effectCards()) {
        const std::string name(card->descriptor.hostName);
        EXPECT_EQ(card->dialog.id, card->page.dialog) << name;
        std::set<int> strings, controls;
        for (const win::StringEntry& s : card->strings) strings.insert(s.id);
        for (const win::ControlTemplate& c : card->dialog.controls) controls.insert(c.id);
        EXPECT_TRUE(strings.count(card->page.title)) << name;
        EXPECT_TRUE(controls.count(card->page.enableCheck)) << name;
        for (const SliderDef& s : card->page.sliders) {
            EXPECT_TRUE(controls.count(s.id) && controls.count(s.valueText)) << name << " " << s.id;
            const int field = card->descriptor.findProperty(s.setting);
            ASSERT_GE(field, 0) << name << " " << s.setting;
            const PutRule put = card->descriptor.settings[field].put;
            EXPECT_TRUE(put == PutRule::Range || put == PutRule::UpToHeight) << s.setting;
        }
    }
}

TEST(IdentifierRows, LaterRowsSkipTheSharedIdentifiers) {
    std::set<uint32_t> used = {0, 29, 30, 31, 32};  // library, common interfaces, category
    for (int index = 0; index < 16; ++index) {
        const uint32_t start = res::familyRowStart(index);
        if (index < 7) {
            EXPECT_EQ(start, 1u + 4u * index);  // the identifiers given out
        }
        for (uint32_t n = start; n < start + 4; ++n)
            EXPECT_TRUE(used.insert(n).second) << "row " << index << " reuses " << n;
    }
    // The cards' rows are in class-index order, one per card.
    const auto rows = res::filterClasses();
    ASSERT_EQ(rows.size(), effectCards().size());
    for (size_t i = 1; i < rows.size(); ++i)
        EXPECT_LT(rows[i - 1].filter.Data1, rows[i].filter.Data1);
}

}  // namespace
}  // namespace zk
