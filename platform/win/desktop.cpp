/*
 * Routes platform-style calls such as MessageBox and ShellExecute to the Desktop that
 * currentDesktop() picks. The wrappers turn raw C arguments into request structs, replacing null
 * strings with defaults, and turn the answers back into platform return values. Cursor state lives
 * in the Desktop object itself, so switching desktops also switches the current and class cursors.
 * Installed desktops are held by plain pointer and must outlive their installation.
 */
#include "platform/win/desktop.h"

#include <atomic>
#include <cstring>
#include <iostream>

#include "platform/win/stream_desktop.h"

namespace zk::win {
namespace {

constexpr CursorShape kCursors[] = {
    {IDC_ARROW, "arrow"}, {IDC_IBEAM, "ibeam"}, {IDC_WAIT, "wait"}, {IDC_CROSS, "cross"},
    {IDC_NO, "no"},       {IDC_HAND, "hand"},   {IDC_HELP, "help"},
};

// Handles are addresses of entries in the static table, so they stay valid for the whole run and
// can be compared by pointer.
HCURSOR systemCursor(int id) {
    for (const CursorShape& c : kCursors)
        if (c.id == id) return &c;
    return nullptr;
}

// Without a desktop of the host's: requests are written to the standard error
// stream and files are looked up in this system's file system.
Desktop& defaultDesktop() {
    static StreamDesktop d(std::cerr);
    return d;
}

std::atomic<Desktop*> g_processDesktop{nullptr};
thread_local Desktop* t_desktop = nullptr;

}  // namespace

HCURSOR Desktop::setCursor(HCURSOR cursor) {
    HCURSOR old = cursor_;
    cursor_ = cursor;
    // Runs after cursor_ is stored, so an override that calls cursor() sees the new value; setting
    // the same cursor again notifies nobody.
    if (old != cursor) cursorChanged(cursor);
    return old;
}

HCURSOR Desktop::classCursor(WindowType type) const {
    const auto i = static_cast<size_t>(type);
    // The optional separates "never set" from "set to null": a class given a null cursor answers
    // null here, not its default.
    if (i < classCursors_.size() && classCursors_[i]) return *classCursors_[i];
    // The classes' own cursors: an I-beam over edits, the arrow elsewhere.
    return systemCursor(type == WindowType::Edit ? IDC_IBEAM : IDC_ARROW);
}

void Desktop::setClassCursor(WindowType type, HCURSOR cursor) {
    const auto i = static_cast<size_t>(type);
    if (i < classCursors_.size()) classCursors_[i] = cursor;
}

Desktop& currentDesktop() {
    if (t_desktop) return *t_desktop;
    // The acquire pairs with the release in setProcessDesktop, so a thread that sees the pointer
    // also sees the desktop's construction.
    if (Desktop* d = g_processDesktop.load(std::memory_order_acquire)) return *d;
    return defaultDesktop();
}

void setProcessDesktop(Desktop* desktop) {
    g_processDesktop.store(desktop, std::memory_order_release);
}

ScopedDesktop::ScopedDesktop(Desktop& desktop) : previous_(t_desktop) {
    t_desktop = &desktop;
}
ScopedDesktop::~ScopedDesktop() {
    // Scopes nest when destroyed in reverse order on the thread that created them; any other order
    // would reinstate the wrong desktop.
    t_desktop = previous_;
}

std::string hostPath(std::string_view platformPath) {
    std::string p(platformPath);
    for (char& c : p)
        if (c == '\\') c = '/';
    return p;
}

}  // namespace zk::win

using namespace zk::win;

int MessageBox(HWND owner, const char* text, const char* caption, UINT type) {
    return currentDesktop().messageBox(
        MessageBoxRequest{owner, text ? text : "", caption ? caption : "Error", type});
}

BOOL ChooseColor(CHOOSECOLOR* cc) {
    if (!cc || cc->lStructSize < sizeof(CHOOSECOLOR) || !cc->lpCustColors) return FALSE;
    ColorDialogRequest r;
    r.owner = cc->hwndOwner;
    r.initial = (cc->Flags & CC_RGBINIT) ? cc->rgbResult : 0;
    r.flags = cc->Flags;
    std::memcpy(r.customColors.data(), cc->lpCustColors, sizeof(COLORREF) * 16);
    const std::optional<COLORREF> chosen = currentDesktop().chooseColor(r);
    // Copied back before the cancel check, so edits to the custom colours survive a cancelled
    // dialog, while rgbResult stays untouched.
    std::memcpy(cc->lpCustColors, r.customColors.data(), sizeof(COLORREF) * 16);
    if (!chosen) return FALSE;
    // Drops the top byte, so 0xFF112233 is returned as 0x112233.
    cc->rgbResult = *chosen & 0xFFFFFF;
    return TRUE;
}

INT_PTR ShellExecute(HWND owner, const char* verb, const char* file, const char* parameters,
                     const char* directory, int show) {
    ShellExecuteRequest r{owner,
                          verb ? verb : "",
                          file ? file : "",
                          parameters ? parameters : "",
                          directory ? directory : "",
                          show};
    return currentDesktop().shellExecute(r) ? 42 : SE_ERR_NOASSOC;
}

HWND HtmlHelp(HWND caller, const char* file, UINT command, DWORD_PTR data) {
    Desktop& d = currentDesktop();
    if (!d.htmlHelpAvailable()) return nullptr;
    d.htmlHelp(HtmlHelpRequest{caller, file ? file : "", command, data});
    return nullptr;
}

DWORD GetFileAttributes(const char* path) {
    if (!path || !*path) return INVALID_FILE_ATTRIBUTES;
    return currentDesktop().fileAttributes(path);
}

HCURSOR LoadCursor(HINSTANCE instance, int id) {
    return instance ? nullptr : systemCursor(id);
}

HCURSOR SetCursor(HCURSOR cursor) {
    return currentDesktop().setCursor(cursor);
}

HCURSOR GetCursor() {
    return currentDesktop().cursor();
}
