/*
 * Builds the Dizzy effect's card from constant tables and one layout callback. The page table ties
 * the control ids to the slider and enable tables, the callback places those controls on the
 * dialog, and the accessor joins page, dialog, strings and descriptor. The tables share their ids,
 * so a renumbered control must change in each of them.
 */
#include "effects/dizzy/dizzy_card.h"

#include "effects/card/effect_card.h"
#include "effects/card/page_layout.h"
#include "effects/dizzy/dizzy_settings.h"

namespace zk::cards {
namespace {

using namespace pages;

// layout() picks these rows by index, so reordering them would put each label beside the other
// setting's slider.
constexpr SliderDef kSliders[] = {
    {161, 162, "ZoomLevel", 100},
    {164, 163, "RotationSpeed", 100},
};
constexpr EnableDef kEnables[] = {{161}, {164}};

constexpr PageTable kPage{.dialog = 159,
                          .title = 165,
                          .fallbackName = "NELM Video EFX Dizzy Filter",
                          .enableCheck = 160,
                          .sliders = kSliders,
                          .enables = kEnables};

constexpr win::StringEntry kStrings[] = {
    {165, "Dizzy Settings"},
    {159, "NELM Video EFX Dizzy Filter Property Page."},
    {160, "Enable dizzy effect."},
    {161, "Controls the zooming factor."},
    {164, "Controls the rotation speed of zoomed frame."},
};

// The letters after the ampersands (Z, o, f) are keyboard mnemonics and must stay distinct within
// the page.
void layout(PageDialog& d) {
    d.enableBox(160);
    d.sliderRow(24, "&Zoom level", kSliders[0]);
    d.sliderRow(40, "R&otation speed", kSliders[1]);
    d.effectArea(3, 58, "E&ffect area settings");
    d.helpLine(3, 126, 244);
}

}  // namespace

// Both statics are built once, on the first call; the dialog comes first because the card's
// initializer calls it.
const EffectCard& dizzy() {
    static const PageDialog dialog(kPage.dialog, 250, 152, dizzyDescriptor(), layout);
    static const EffectCard card{
        .descriptor = dizzyDescriptor(),
        .classIndex = 2,
        .summary = "Video feedback through a slowly swaying zoom, leaving swirling trails.",
        .carriesState = true,
        .page = kPage,
        .dialog = dialog.dialog(),
        .strings = kStrings,
    };
    return card;
}

}  // namespace zk::cards
