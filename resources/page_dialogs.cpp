#include "resources/page_dialogs.h"

#include <array>
#include <vector>

#include "effects/effect_cards.h"
#include "resources/about_branding_config.h"
#include "resources/identifiers.h"
#include "resources/module_icon.h"

namespace zk::res {
namespace {

using win::ControlTemplate;
using win::DialogRect;
using win::DialogTemplate;
namespace rc = win::rc;

// Makes the narrowing to the templates' 16-bit fields explicit. There is no range check: a value
// outside -32768 to 32767 would be changed silently, so ids and coordinates must stay within it.
constexpr int16_t s(int v) {
    return static_cast<int16_t>(v);
}
// Position and size, not two corners, in dialog units, which scale with the dialog's font: at base
// units of 6 by 13 pixels, a width of 250 becomes 250 * 6 / 4 = 375 pixels.
constexpr DialogRect r(int x, int y, int cx, int cy) {
    return {s(x), s(y), s(cx), s(cy)};
}

// ---- About, dialog 5240 ----
constexpr DWORD kCentered = SS_CENTER;
// The texts span 4 to 173 of the 177 units of width, and the icon is centred at (177 - 21) / 2 =
// 78. Only the link has SS_NOTIFY; the other statics do not take the mouse and leave it to the
// dialog. The vendor texts come from the same macros as aboutBranding(), so the two agree.
constexpr std::array kAboutControls{
    rc::icon(kModuleIconGroup, kAboutIcon, r(78, 6, 21, 20), SS_CENTERIMAGE),
    rc::centerText("NELM Multimedia Processor", kAboutProductLine, r(4, 32, 169, 10), kCentered),
    rc::centerText(ZKEFX_LEGAL_NOTICE, kAboutLegalNotice, r(4, 46, 169, 16), kCentered),
    rc::centerText(ZKEFX_RIGHTS_LINE, IDC_STATIC, r(4, 64, 169, 10), kCentered),
    rc::centerText(ZKEFX_VENDOR_LINK_TEXT, kAboutLink, r(4, 80, 169, 10), kCentered | SS_NOTIFY),
};

constexpr DialogTemplate about() {
    DialogTemplate t{};
    t.id = s(kAboutDialog);
    t.extended = true;
    t.style = WS_CHILD | DS_SETFONT;
    t.fontName = "MS Sans Serif";
    t.fontPointSize = 10;
    t.cx = s(177);
    t.cy = s(99);
    t.controls = kAboutControls;
    return t;
}
constexpr DialogTemplate kAbout = about();

}  // namespace

std::span<const win::DialogTemplate* const> pageDialogs() {
    static const std::vector<const DialogTemplate*> dialogs = [] {
        std::vector<const DialogTemplate*> all;
        for (const FilterClassIds& ids : filterClasses())
            all.push_back(&findEffectCard(ids.coclassName)->dialog);
        all.push_back(&kAbout);
        return all;
    }();
    return dialogs;
}

}  // namespace zk::res
