/*
 * Describes the bump map's property page in constant tables and builds the effect's card from them
 * on the first call. Control ids tie the tables together: 190 is a slider in kSliders, an entry in
 * kEnables and a help text in kStrings, so renumbering a control means changing every table that
 * uses it, and layout too. The card takes its page, dialog and strings from here, and its
 * descriptor from bumpMapDescriptor.
 */
#include "effects/bumpmap/bumpmap_card.h"

#include "effects/bumpmap/bumpmap_settings.h"
#include "effects/card/effect_card.h"
#include "effects/card/page_layout.h"

namespace zk::cards {
namespace {

using namespace pages;
namespace rc = win::rc;

// The offset sliders 198 and 201 are the page's own: their limits follow the frame.
constexpr SliderDef kSliders[] = {
    {190, 191, "LightAngle", 10},
    {192, 193, "Elevation", 10},
    {194, 195, "Depth", 1},
    {196, 197, "Ambient", 5},
};
constexpr CheckDef kChecks[] = {{204, "Invert"}};
// Holds the six sliders and the Invert box, but not 189, the box that does the enabling.
constexpr EnableDef kEnables[] = {{190}, {192}, {194}, {196}, {198}, {201}, {204}};
constexpr std::string_view kActivateOrder[] = {
    "EffectAreaEnabled", "Enabled", "UseBuffer", "Invert", "LightAngle", "Elevation", "Depth",
    "XOffset",           "YOffset", "Ambient",   "Left",   "Top",        "Right",     "Bottom"};

constexpr PageTable kPage{.dialog = 188,
                          .title = 205,
                          .fallbackName = "NELM Video EFX BumpMap Filter",
                          .enableCheck = 189,
                          .sliders = kSliders,
                          .checks = kChecks,
                          .enables = kEnables,
                          .activateOrder = kActivateOrder};

constexpr win::StringEntry kStrings[] = {
    {205, "Bump Map Settings"},
    {188, "NELM Video EFX Bump Map Filter Property Page."},
    {189, "Enable Bump mapping."},
    {190, "360 degree value that controls the light angle(in a horizontal plane)."},
    {192, "90 degree value that controls the light angle(in a vertical plane)."},
    {194,
     "Controls the shadow, 0 value will have no shadow, higher values will have deeper shadow."},
    {196,
     "Controls the relative strength of the directional light source(used to control shadows "
     "length)."},
    {198, "Horizontal offset move for the effect."},
    {201, "Vertical offset move for the effect."},
    {204, "Inverts the effect of shadow and light."},
};

// Rows are 16 units apart, from 32 down to Invert at 128. The group box ends at 20 + 122 = 142,
// just above the effect area at 146, so another row means moving everything below it.
void layout(PageDialog& d) {
    d.enableBox(189);
    d.add({rc::groupBox("Bump Map Settings", IDC_STATIC, rect(3, 20, 244, 122))});
    // Sliders are picked by position, so reordering kSliders would put these labels beside the
    // wrong controls.
    d.sliderRow(32, "Li&ght angle", kSliders[0]);
    d.sliderRow(48, "Ele&vation", kSliders[1]);
    d.sliderRow(64, "&Depth", kSliders[2]);
    d.sliderRow(80, "&Ambient", kSliders[3]);
    d.sliderRow(96, "&X offset", 198, 199, "-1599", "1599", 206, 200);
    d.sliderRow(112, "&Y offset", 201, 203, "-1599", "1599", 207, 202);
    d.add({rc::autoCheckBox("&Invert", 204, rect(10, 128, 40, 10))});
    d.effectArea(3, 146, "Effe&ct area settings");
    d.helpLine(3, 214, 244);
}

}  // namespace

const EffectCard& bumpmap() {
    // Declared before the card because the card's initialiser calls dialog.dialog().
    static const PageDialog dialog(kPage.dialog, 250, 240, bumpMapDescriptor(), layout);
    static const EffectCard card{
        .descriptor = bumpMapDescriptor(),
        .classIndex = 6,
        .summary =
            "The picture lit as an embossed relief, with the video itself or a still image "
            "as the height map.",
        .carriesState = false,
        .takesMap = true,
        .page = kPage,
        .dialog = dialog.dialog(),
        .strings = kStrings,
    };
    return card;
}

}  // namespace zk::cards
