/*
 * Describes the Rain effect's property page and hands it out as one card. Constant tables tie
 * control ids to setting names, conditions and texts; layout() places controls under the same ids,
 * so an id changed in one place must change in all.
 */
#include "effects/rain/rain_card.h"

#include "effects/card/effect_card.h"
#include "effects/card/page_layout.h"
#include "effects/rain/rain_settings.h"

namespace zk::cards {
namespace {

using namespace pages;
namespace rc = win::rc;
using C = Condition;

constexpr SliderDef kSliders[] = {
    {152, 153, "WaveSpeed", 1},
    {155, 157, "Density", 1},
};
// The box reads "Custom Rain Drops", the opposite sense of the RandomRain setting it is tied to.
constexpr CheckDef kChecks[] = {{158, "RandomRain", true}};
// Density matters only with RandomRain off: otherwise the simulation takes its drop count from the
// weather cycle.
constexpr C kCustomDrops[] = {{"RandomRain", C::Off}};
constexpr EnableDef kEnables[] = {{158}, {152}, {155, kCustomDrops}};

constexpr PageTable kPage{.dialog = 154,
                          .title = 156,
                          .fallbackName = "NELM Video EFX Rain Filter",
                          .enableCheck = 151,
                          .sliders = kSliders,
                          .checks = kChecks,
                          .enables = kEnables};

constexpr win::StringEntry kStrings[] = {
    {156, "Rain Settings"},
    {151, "Enable rain effect."},
    {152, "Controls waving speed."},
    {154, "NELM Video EFX Rain Filter Property Page."},
    {155, "Increase/Decrease rain drops."},
    {158, "Check to enable custom rain density."},
};

void layout(PageDialog& d) {
    d.enableBox(151);
    d.sliderRow(24, "&Wave speed", kSliders[0]);
    d.sliderRow(40, "&Density", kSliders[1]);
    d.add({rc::autoCheckBox("&Custom Rain Drops", 158, rect(10, 56, 90, 10))});
    d.effectArea(3, 72, "E&ffect area settings");
    d.helpLine(3, 140, 244);
}

}  // namespace

// The dialog comes first because the card's initialiser reads it; both are static, so the returned
// reference stays valid between calls.
const EffectCard& rain() {
    static const PageDialog dialog(kPage.dialog, 250, 166, rainDescriptor(), layout);
    static const EffectCard card{
        .descriptor = rainDescriptor(),
        .classIndex = 1,
        .summary = "The picture seen through a water surface on which rain falls.",
        .carriesState = true,
        .hasGenerator = true,
        .page = kPage,
        .dialog = dialog.dialog(),
        .strings = kStrings,
    };
    return card;
}

}  // namespace zk::cards
