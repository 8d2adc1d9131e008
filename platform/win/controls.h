#pragma once
// The window procedures of the control classes and the steps of their user
// interaction that UserInput drives. Internal to the windowing layer.

#include <string>
#include <string_view>

#include "platform/win/window.h"

namespace zk::win::detail {

WNDPROC controlProcFor(WindowType type);
HWND createControl(WindowClass cls, HWND parent, std::string_view text, DWORD style, RECT rect,
                   int id, DWORD exStyle, const ControlTemplate* tmpl);

// Up-downs: taking the control before as buddy (UDS_AUTOBUDDY), one step of an
// arrow (the UDN_DELTAPOS / buddy text / scroll sequence), the end of a press.
void attachAutoBuddy(HWND upDown);
void upDownStep(HWND upDown, bool up);
void upDownEnd(HWND upDown);
// The text an up-down writes into its buddy for `pos`.
std::string upDownText(HWND upDown, int pos);

// Trackbars: the thumb dragged to `pos` (TB_THUMBTRACK when it moves).
void trackbarDragTo(HWND trackbar, int pos);

// Edits: the user replacing the selection with `text` (one change).
void editUserReplace(HWND edit, std::string_view text);

}  // namespace zk::win::detail
