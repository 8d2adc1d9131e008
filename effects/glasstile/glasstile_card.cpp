/*
 * Describes the glass tile settings page as constant tables plus one layout routine, and bundles
 * them with the filter's descriptor into a single card built on first call. The tables are tied
 * together by numeric ids and by setting names. An id links a slider to its enable entry and its
 * text in the string table, while a name links it to the order lists.
 */
#include "effects/glasstile/glasstile_card.h"

#include "effects/card/effect_card.h"
#include "effects/card/page_layout.h"
#include "effects/glasstile/glasstile_settings.h"

namespace zk::cards {
namespace {

using namespace pages;
namespace rc = win::rc;

// The layout takes these by index, so reordering them would put a slider under the wrong label.
constexpr SliderDef kSliders[] = {
    {167, 170, "TileWidth", 1},
    {168, 169, "TileHeight", 1},
    {179, 180, "Refraction", 1},
};
constexpr EnableDef kEnables[] = {{167}, {168}, {179}};
constexpr std::string_view kConnectOrder[] = {
    "Enabled", "EffectAreaEnabled", "Left",       "Top",       "Right",
    "Bottom",  "TileWidth",         "TileHeight", "Refraction"};
// The same nine names as the connect order, but with the area switch first and the rectangle last.
constexpr std::string_view kActivateOrder[] = {"EffectAreaEnabled",
                                               "Enabled",
                                               "TileWidth",
                                               "TileHeight",
                                               "Refraction",
                                               "Left",
                                               "Top",
                                               "Right",
                                               "Bottom"};
// Differs from the connect order only in taking the height before the width.
constexpr std::string_view kApplyOrder[] = {
    "Enabled", "EffectAreaEnabled", "Left",      "Top",       "Right",
    "Bottom",  "TileHeight",        "TileWidth", "Refraction"};

// The fallback name reads "Title": help asked for while the filter cannot tell
// its name looks for that topic.
constexpr PageTable kPage{.dialog = 166,
                          .title = 172,
                          .fallbackName = "NELM Video EFX Glass Title Filter",
                          .enableCheck = 171,
                          .sliders = kSliders,
                          .enables = kEnables,
                          .connectOrder = kConnectOrder,
                          .activateOrder = kActivateOrder,
                          .applyOrder = kApplyOrder,
                          .undoOrder = kConnectOrder};

constexpr win::StringEntry kStrings[] = {
    {172, "Glass Tile Settings"},
    {166, "NELM Video EFX Glass Tile Filter Property Page."},
    {167, "Width of glass tiles."},
    {168, "Height of glass tiles."},
    {171, "Enable glass tile effect."},
    {179, "Refraction controls the distortion of image into tiles."},
};

// The slider rows step by 16, at 32, 48 and 64, inside a group box that spans 20 to 82, just above
// the area block at 86.
void layout(PageDialog& d) {
    d.enableBox(171);
    d.add({rc::groupBox("Glass Tile &settings", IDC_STATIC, rect(3, 20, 244, 62))});
    d.sliderRow(32, "Tile &width", kSliders[0]);
    d.sliderRow(48, "Tile &height", kSliders[1]);
    d.sliderRow(64, "Refra&ction", kSliders[2]);
    d.effectArea(3, 86, "E&ffect area settings");
    d.helpLine(3, 154, 244);
}

}  // namespace

const EffectCard& glasstile() {
    // Must come before the card, whose initialiser reads it; being static, it is built once and
    // outlives the call.
    static const PageDialog dialog(kPage.dialog, 250, 180, glassTileDescriptor(), layout);
    static const EffectCard card{
        .descriptor = glassTileDescriptor(),
        .classIndex = 3,
        .summary = "The picture seen through a wall of glass blocks.",
        .carriesState = false,
        .page = kPage,
        .dialog = dialog.dialog(),
        .strings = kStrings,
    };
    return card;
}

}  // namespace zk::cards
