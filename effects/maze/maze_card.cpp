/*
 * Describes the Maze settings page as constant tables and a layout function, then joins them with
 * the effect's descriptor into one card built on first use. The control ids tie the parts
 * together: an id in the tables must match the one given to the control in the layout and to its
 * string.
 */
#include "effects/maze/maze_card.h"

#include "effects/card/effect_card.h"
#include "effects/card/page_layout.h"
#include "effects/maze/maze_settings.h"

namespace zk::cards {
namespace {

using namespace pages;
namespace rc = win::rc;

constexpr SliderDef kSliders[] = {{183, 184, "Divisions", 1}};
// Both buttons stand for the one setting CenterBreak: -1 selects the centre break, 0 the distorted
// one.
constexpr RadioDef kRadios[] = {{185, "CenterBreak", -1}, {186, "CenterBreak", 0}};
constexpr EnableDef kEnables[] = {{183}, {185}, {186}};

constexpr PageTable kPage{.dialog = 181,
                          .title = 187,
                          .fallbackName = "NELM Video EFX Maze Filter",
                          .enableCheck = 182,
                          .sliders = kSliders,
                          .radios = kRadios,
                          .enables = kEnables};

constexpr win::StringEntry kStrings[] = {
    {187, "Maze Settings"},
    {181, "NELM Video EFX Maze Filter Property Page."},
    {182, "Enable maze effect."},
    {183, "Number of breaks."},
    {185, "Reflections from the center."},
    {186, "Reflections distorted."},
};

void layout(PageDialog& d) {
    d.enableBox(182);
    // The box spans y 20 to 70, around the radio buttons at 52 to 62 and clear of the area
    // settings at 74.
    d.add({rc::groupBox("Maze &settings", IDC_STATIC, rect(3, 20, 244, 50))});
    d.sliderRow(32, "&Divisions", kSliders[0]);
    // WS_GROUP on the first button alone makes the two exclude each other; 186 must follow it
    // directly.
    d.add({
        rc::autoRadioButton("&Center break", 185, rect(10, 52, 64, 10), WS_GROUP | WS_TABSTOP),
        rc::autoRadioButton("D&istorted break", 186, rect(80, 52, 72, 10)),
    });
    d.effectArea(3, 74, "E&ffect area settings");
    d.helpLine(3, 142, 244);
}

}  // namespace

const EffectCard& maze() {
    // Declared before the card, whose initializer reads it; being static, both outlive the
    // returned reference.
    static const PageDialog dialog(kPage.dialog, 250, 168, mazeDescriptor(), layout);
    static const EffectCard card{
        .descriptor = mazeDescriptor(),
        .classIndex = 5,
        .summary = "The picture broken into angular wedges around its centre.",
        .carriesState = false,
        .page = kPage,
        .dialog = dialog.dialog(),
        .strings = kStrings,
    };
    return card;
}

}  // namespace zk::cards
