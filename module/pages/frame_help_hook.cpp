/*
 * Subclasses a property frame's window so that WM_HELP reaching it opens the filter's help.
 * Installing records the frame's current window procedure in a table, then puts hookProc in its
 * place; hookProc answers WM_HELP itself and passes other messages to the recorded procedure, and
 * removing puts that procedure back. The table is shared by all of these, and a mutex guards each
 * access.
 */
#include "module/pages/frame_help_hook.h"

#include <map>
#include <mutex>
#include <string>

#include "module/pages/help_lookup.h"

namespace zk::pages {
namespace {

struct HookRecord {
    std::string filterName;
    HWND dialog = nullptr;
    WNDPROC previous = nullptr;
};

std::mutex gHooksMutex;
std::map<HWND, HookRecord>& hooks() {
    static std::map<HWND, HookRecord> table;
    return table;
}

LRESULT hookProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // A copy lets the lock go before the help or the previous procedure runs: either can cause
    // further messages to this window, which come back here, and std::mutex is not recursive.
    HookRecord record;
    {
        std::lock_guard lock(gHooksMutex);
        const auto it = hooks().find(window);
        if (it == hooks().end()) return 0;
        record = it->second;
    }
    if (message == WM_HELP) {
        showFilterHelp(record.filterName);
        return TRUE;
    }
    return CallWindowProc(record.previous, window, message, wParam, lParam);
}

}  // namespace

HRESULT installFrameHelpHook(HWND frame, HWND dialog, std::string_view filterName) {
    if (!frame) return S_OK;
    {
        std::lock_guard lock(gHooksMutex);
        if (hooks().count(frame)) return S_OK;
    }
    HookRecord record{std::string(filterName), dialog,
                      reinterpret_cast<WNDPROC>(GetWindowLongPtr(frame, GWLP_WNDPROC))};
    {
        std::lock_guard lock(gHooksMutex);
        hooks().emplace(frame, std::move(record));
    }
    // The record is already in the table at this point, because hookProc answers 0 and passes
    // nothing on when it finds none.
    SetWindowLongPtr(frame, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&hookProc));
    return S_OK;
}

void removeFrameHelpHook(HWND frame) {
    WNDPROC previous = nullptr;
    {
        std::lock_guard lock(gHooksMutex);
        const auto it = hooks().find(frame);
        if (it == hooks().end()) return;
        previous = it->second.previous;
        hooks().erase(it);
    }
    if (IsWindow(frame))
        SetWindowLongPtr(frame, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
}

bool frameHelpHooked(HWND frame) {
    std::lock_guard lock(gHooksMutex);
    return hooks().count(frame) != 0;
}

}  // namespace zk::pages
