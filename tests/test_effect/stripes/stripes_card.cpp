/*
 * Holds the constant tables that describe the effect to its hosts and to its settings page. The
 * setting rows and their help texts are merged at compile time into one table, which the
 * descriptor points to. The page tables name the same settings by string and the dialog controls
 * by number, so both must agree with the rows. The card gathers all of it when first asked for.
 */
#include "tests/test_effect/stripes/stripes_card.h"

#include "effects/card/effect_card.h"
#include "effects/card/page_layout.h"

namespace zk {
namespace {

// The closing number of each row equals its index here, and the effect reads StripeHeight and
// Darkness by 6 and 7, so moving a row means changing its enum too. StripeHeight's minimum of 1
// matters because the kernel divides by it.
constexpr SettingDef kRows[] = {
    at(boolSetting("Enabled", 1, 1, "Stripes Enabled", "StripesEnabled"), 0),
    at(boolSetting("EffectAreaEnabled", 6, 0, "Effect Area Enabled", "CroppingEnabled"), 1),
    at(edgeSetting("Left", 2, PutRule::EdgeLeft), 2),
    at(edgeSetting("Top", 3, PutRule::EdgeTop), 3),
    at(edgeSetting("Right", 4, PutRule::EdgeRight), 4),
    at(edgeSetting("Bottom", 5, PutRule::EdgeBottom), 5),
    at(rangeSetting("StripeHeight", 7, 8, 1, 64, "Stripe Height", "StripeHeight"), 6),
    at(rangeSetting("Darkness", 8, 128, 0, 255, "Darkness", "Darkness"), 7),
};

constexpr SettingText kTexts[] = {
    {"Enabled", "Enable stripes effect."},
    {"EffectAreaEnabled", "Enable area effect: the effect only inside the effect rectangle."},
    {"StripeHeight", "Rows in each band."},
    {"Darkness", "How much the darker bands lose: 0 nothing, 255 everything."},
};

constexpr auto kSettings = described(kRows, kTexts);

constexpr FilterDescriptor kDescriptor{
    .hostName = "stripes",
    .effectName = "Stripes",
    .displayName = "NELM Video EFX Stripes Filter",
    .interfaceName = "IZKEStripes",
    .coclassName = "ZKEStripes",
    .registryKey = "Stripes",
    .settings = kSettings,
};

using namespace pages;

// No range is repeated here: the page takes 1 to 64 for control 303 from the setting named in the
// row. The last number is the slider's page size.
constexpr SliderDef kSliders[] = {
    {303, 304, "StripeHeight", 4},
    {305, 306, "Darkness", 16},
};
constexpr EnableDef kEnables[] = {{303}, {305}};

constexpr PageTable kPage{.dialog = 300,
                          .title = 301,
                          .fallbackName = "NELM Video EFX Stripes Filter",
                          .enableCheck = 302,
                          .sliders = kSliders,
                          .enables = kEnables};

constexpr win::StringEntry kStrings[] = {
    {301, "Stripes Settings"},
    {302, "Enable stripes effect."},
    {303, "Rows in each band."},
    {305, "How much the darker bands lose."},
};

void layout(PageDialog& d) {
    d.enableBox(302);
    d.sliderRow(24, "Stripe &height", kSliders[0]);
    d.sliderRow(40, "&Darkness", kSliders[1]);
    d.effectArea(3, 58, "E&ffect area settings");
    d.helpLine(3, 126, 244);
}

}  // namespace

const FilterDescriptor& stripesDescriptor() {
    return kDescriptor;
}

// The dialog is declared before the card because the card's initialiser calls it. Both are built
// once, on the first call, so the returned reference stays good for later callers.
const EffectCard& cards::stripes() {
    static const PageDialog dialog(kPage.dialog, 250, 152, kDescriptor, layout);
    static const EffectCard card{
        .descriptor = kDescriptor,
        .classIndex = 7,
        .summary = "Every other band of rows darkened.",
        .carriesState = false,
        .page = kPage,
        .dialog = dialog.dialog(),
        .strings = kStrings,
    };
    return card;
}

}  // namespace zk
