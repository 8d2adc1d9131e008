#pragma once
// A dialog from a small template, parented by a window that takes its
// notifications, with every message the dialog procedure receives recorded.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/desktop.h"
#include "platform/win/recording_desktop.h"
#include "platform/win/resource_module.h"
#include "platform/win/user_input.h"
#include "platform/win/window.h"

namespace zk::win::testing {

// One message as the dialog procedure saw it.
struct Seen {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::string text;  // for WM_COMMAND from an edit: its text at that moment
};

class DialogFixture : public ::testing::Test {
  protected:
    // The dialog procedure of every dialog made here: records, and lets a test
    // react through `onMessage`.
    static INT_PTR Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
        DialogFixture* self = current();
        if (!self) return FALSE;
        Seen s{m, w, l, {}};
        if (m == WM_COMMAND && IsWindow(windowFromParam(l))) s.text = windowFromParam(l)->text;
        self->seen.push_back(s);
        if (self->onMessage) return self->onMessage(h, m, w, l);
        return FALSE;
    }

    void SetUp() override { current() = this; }
    void TearDown() override {
        if (IsWindow(dialog)) DestroyWindow(dialog);
        if (IsWindow(parent)) DestroyWindow(parent);
        current() = nullptr;
    }

    HWND open(const DialogTemplate& t) {
        module = std::make_unique<ResourceModule>("/opt/test/module.so",
                                                  std::span<const DialogTemplate* const>(&tp_, 0),
                                                  std::span<const StringTable>{});
        parent = createWindow(DefWindowProc, GetDesktopWindow(), "parent", WS_VISIBLE,
                              RECT{0, 0, 800, 600});
        dialog = CreateDialogIndirectParam(module.get(), t, parent, Proc, 0);
        input = std::make_unique<UserInput>(parent);
        return dialog;
    }
    HWND item(int id) const { return GetDlgItem(dialog, id); }

    // The WM_COMMAND notifications seen, as (id, code) pairs.
    std::vector<std::pair<int, int>> commands() const {
        std::vector<std::pair<int, int>> out;
        for (const Seen& s : seen)
            if (s.message == WM_COMMAND) out.emplace_back(LOWORD(s.wParam), HIWORD(s.wParam));
        return out;
    }
    size_t count(UINT message) const {
        size_t n = 0;
        for (const Seen& s : seen) n += s.message == message;
        return n;
    }

    static DialogFixture*& current() {
        static DialogFixture* c = nullptr;
        return c;
    }

    RecordingDesktop desktop;
    ScopedDesktop scoped{desktop};
    const DialogTemplate* tp_ = nullptr;
    std::unique_ptr<ResourceModule> module;
    HWND parent = nullptr;
    HWND dialog = nullptr;
    std::unique_ptr<UserInput> input;
    std::vector<Seen> seen;
    std::function<INT_PTR(HWND, UINT, WPARAM, LPARAM)> onMessage;
};

}  // namespace zk::win::testing
