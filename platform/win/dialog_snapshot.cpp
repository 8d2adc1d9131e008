/*
 * Copies a dialog's live state into plain values that can be read after the windows change. It
 * takes the template's font and size first, then walks the child windows, filling the optional
 * fields only for control types that have them. The window handle in each entry still refers to
 * the live control.
 */
#include "platform/win/dialog_snapshot.h"

namespace zk::win {
namespace {

WindowClass classOf(WindowType t) {
    switch (t) {
        case WindowType::Button:
            return WindowClass::Button;
        case WindowType::Edit:
            return WindowClass::Edit;
        case WindowType::UpDown:
            return WindowClass::UpDown;
        case WindowType::Trackbar:
            return WindowClass::Trackbar;
        default:
            return WindowClass::Static;
    }
}

}  // namespace

DialogSnapshot snapshotDialog(HWND dialog) {
    DialogSnapshot s;
    // A handle that is not a window yields a default snapshot with no controls.
    if (!IsWindow(dialog)) return s;
    // Must come before the loop, which copies each control's paint record.
    paintPending(dialog);
    if (const DialogTemplate* t = dialog->dialogTemplate) {
        s.id = t->id;
        s.fontName = std::string(t->fontName);
        s.fontPointSize = t->fontPointSize;
        s.cx = t->cx;
        s.cy = t->cy;
        s.units = dialogBaseUnits(*t);
    }
    s.caption = dialog->text;
    HWND focus = GetFocus();
    for (HWND c : dialog->children) {
        if (c->type == WindowType::Dialog || c->type == WindowType::Generic) continue;
        ControlSnapshot cs;
        cs.window = c;
        // Keeps the low 16 bits, so an id of -1 is listed as 65535.
        cs.id = static_cast<uint16_t>(c->id);
        cs.kind = controlKind(classOf(c->type), c->style);
        cs.text = c->text;
        if (c->controlTemplate) cs.rect = c->controlTemplate->rect;
        cs.style = c->style;
        cs.visible = c->visible();
        cs.enabled = c->enabled();
        cs.focused = c == focus;
        cs.groupStart = (c->style & WS_GROUP) != 0;
        // Other button kinds leave check empty, which differs from an unchecked box holding 0.
        if (ButtonState* b = c->button();
            b && (cs.kind == ControlKind::CheckBox || cs.kind == ControlKind::RadioButton))
            cs.check = static_cast<UINT>(b->check);
        if (TrackbarState* t = c->trackbar()) {
            cs.pos = t->pos;
            cs.min = t->min;
            cs.max = t->max;
            cs.pageSize = t->pageSize;
        }
        if (UpDownState* u = c->upDown()) {
            cs.pos = u->pos;
            cs.min = u->lower;
            cs.max = u->upper;
            if (IsWindow(u->buddy)) cs.buddyId = static_cast<uint16_t>(u->buddy->id);
        }
        if (EditState* e = c->edit()) cs.selection = std::make_pair(e->selStart, e->selEnd);
        if (c->controlTemplate) cs.iconId = c->controlTemplate->iconId;
        cs.paint = c->paint;
        s.controls.push_back(std::move(cs));
    }
    return s;
}

// With duplicate ids the first in list order wins. The result points into s.controls, so it
// dangles once the snapshot is destroyed or its vector reallocates; don't pass a temporary and
// keep the pointer.
const ControlSnapshot* findControl(const DialogSnapshot& s, uint16_t id) {
    for (const ControlSnapshot& c : s.controls)
        if (c.id == id) return &c;
    return nullptr;
}

}  // namespace zk::win
