/*
 * Builds the lens effect's card once and hands out a reference to it. The constant tables give the
 * page's controls and texts, and layout places those controls in the dialog. Control numbers tie
 * them together, so a number changed in one table must change in the others and in layout.
 */
#include "effects/lens/lens_card.h"

#include "effects/card/effect_card.h"
#include "effects/card/page_layout.h"
#include "effects/lens/lens_settings.h"

namespace zk::cards {
namespace {

using namespace pages;
namespace rc = win::rc;

constexpr SliderDef kSliders[] = {{175, 176, "Refraction", 5}};
constexpr CheckDef kChecks[] = {{174, "KeepOriginalSurroundings"}};
constexpr EnableDef kEnables[] = {{175}, {174}};

constexpr PageTable kPage{.dialog = 173,
                          .title = 178,
                          .fallbackName = "NELM Video EFX Lens Filter",
                          .enableCheck = 177,
                          .sliders = kSliders,
                          .checks = kChecks,
                          .enables = kEnables};

constexpr win::StringEntry kStrings[] = {
    {178, "Lens Settings"},
    {173, "NELM Video EFX Lens Filter Property Page."},
    {174, "Check to keep the the lens surroundings from the video."},
    {175, "Refraction controls the concavity of the lens."},
    {177, "Enable lens effect."},
};

void layout(PageDialog& d) {
    d.enableBox(177);
    // Takes its control numbers from the slider table, while the check box below repeats 174 by
    // hand.
    d.sliderRow(24, "Refra&ction", kSliders[0]);
    d.add({rc::autoCheckBox("&Keep original surroundings", 174, rect(10, 40, 110, 10))});
    d.effectArea(3, 56, "E&ffect area settings");
    d.helpLine(3, 124, 244);
}

}  // namespace

const EffectCard& lens() {
    // Built before the card, whose initializer calls dialog() on it, and static like the card so
    // that both last beyond this call.
    static const PageDialog dialog(kPage.dialog, 250, 150, lensDescriptor(), layout);
    static const EffectCard card{
        .descriptor = lensDescriptor(),
        .classIndex = 4,
        .summary = "A convex lens inscribed in the picture, refracting by Snell's law.",
        .carriesState = false,
        .page = kPage,
        .dialog = dialog.dialog(),
        .strings = kStrings,
    };
    return card;
}

}  // namespace zk::cards
