#pragma once
// F1 anywhere in the property frame: the frame window (the parent of a page's
// dialog) is subclassed while a page is active, so that its WM_HELP runs the
// help lookup of the page's filter. One hook per frame window; the previous
// window procedure comes back when the page that installed it deactivates.
//
// The hook keeps its records in a table of its own keyed by the frame window,
// rather than in the frame's window data, so that it neither reads nor
// overwrites data the frame keeps there.

#include <string_view>

#include "platform/com/hresult.h"
#include "platform/win/window.h"

namespace zk::pages {

// Hooks `frame` for the page `dialog` with the filter name; nothing when the
// frame is hooked already (or null).
HRESULT installFrameHelpHook(HWND frame, HWND dialog, std::string_view filterName);
// Unhooks `frame` when it is hooked.
void removeFrameHelpHook(HWND frame);
bool frameHelpHooked(HWND frame);

}  // namespace zk::pages
