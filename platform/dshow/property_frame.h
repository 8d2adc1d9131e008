#pragma once
// A headless property frame in the manner of the platform's: given an object,
// it asks ISpecifyPropertyPages for the page list, creates each page by its
// class id, gives each a page site, connects them all to the object, reads their
// information, and shows one page at a time inside its frame window, with the
// buttons OK, Cancel, Apply (enabled while a page is dirty) and Help. Closing
// (OK after applying, or Cancel) deactivates the page shown, disconnects every
// page, takes their sites away and releases them.
//
// The frame is a window with its own procedure (pages may subclass it); its
// buttons are windows too, so a user drives the frame through UserInput like
// any dialog, and the frame carries out OK, Cancel and Apply once the message
// that pressed them has returned (as a frame's message loop would).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/property_pages.h"
#include "platform/com/unknown.h"
#include "platform/win/dialog_snapshot.h"
#include "platform/win/user_input.h"
#include "platform/win/window.h"

// Creates the page of class `clsid` (the module's class factory, or
// CoCreateInstance with IID_IPropertyPage).
using PropertyPageFactory = std::function<HRESULT(REFCLSID clsid, IPropertyPage** page)>;

class PropertyFrame {
  public:
    // The frame's buttons.
    static constexpr int kApplyId = 0x3021;
    static constexpr int kOkId = IDOK;
    static constexpr int kCancelId = IDCANCEL;
    static constexpr int kHelpId = IDHELP;

    struct Page {
        CLSID clsid{};
        ComPtr<IPropertyPage> page;
        std::string title;
        SIZE size{};           // pixels
        std::string helpFile;  // pszHelpFile; empty when the page gave none
    };

    // Opens the frame on `object` and shows page `initialPage`. Fails with the
    // object's answer when it has no page list, E_FAIL when no page could be
    // created and connected. A page that cannot be created or connected is left
    // out (and named in skippedPages()).
    static HRESULT open(IUnknown* object, const PropertyPageFactory& createPage,
                        std::unique_ptr<PropertyFrame>& frame, size_t initialPage = 0,
                        std::string caption = "Properties");
    ~PropertyFrame();  // closes an open frame as Cancel does
    PropertyFrame(const PropertyFrame&) = delete;
    PropertyFrame& operator=(const PropertyFrame&) = delete;

    bool isOpen() const { return open_; }
    HWND window() const { return window_; }
    const std::vector<Page>& pages() const { return pages_; }
    const std::vector<CLSID>& skippedPages() const { return skipped_; }
    size_t activePage() const { return active_; }
    // The dialog of the page shown (null once closed).
    HWND pageDialog() const { return pageDialog_; }
    // Deactivates the page shown and activates page `index`.
    HRESULT showPage(size_t index);

    // Apply: enabled while any page reports itself dirty.
    bool applyEnabled() const;
    bool anyPageDirty() const;
    // The frame's buttons pressed by the user (through their windows); refused
    // while a button is disabled.
    zk::win::InputRefusal clickApply();
    zk::win::InputRefusal clickOk();
    zk::win::InputRefusal clickCancel();
    zk::win::InputRefusal clickHelp();

    // The user's actions on the controls of the page shown (by control id), each
    // followed by the frame's own work (OK, Cancel and Apply run once the message
    // that pressed them has returned). hover(0) moves over the page itself.
    zk::win::InputRefusal click(int id);
    zk::win::InputRefusal type(int id, std::string_view text);
    zk::win::InputRefusal slide(int id, int pos);
    zk::win::InputRefusal spin(int id, bool up);
    zk::win::InputRefusal hover(int id);
    zk::win::InputRefusal press(int id);    // hover, then the button goes down
    zk::win::InputRefusal release(int id);  // hover, then the button comes up
    void key(UINT virtualKey);
    // The user at this frame, for actions the methods above do not cover; call
    // run() after each.
    zk::win::UserInput& input() { return input_; }
    void run();

    // The control `id` of the page shown; null when it has none.
    HWND control(int id) const;
    zk::win::DialogSnapshot snapshot() const;

    // HRESULTs of the last Apply of each page, in page order.
    const std::vector<HRESULT>& lastApplyResults() const { return applyResults_; }

  private:
    PropertyFrame() : input_(nullptr) {}
    class Site;
    static LRESULT FrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    HRESULT applyAll();
    void close();
    void updateApply();
    RECT pageRect() const;
    zk::win::InputRefusal clickFrameButton(int id);
    // Runs the frame's own work after a user action, and answers the action's refusal.
    zk::win::InputRefusal afterInput(zk::win::InputRefusal refusal);
    HWND target(int id) const;
    SIZE pageArea_{};

    HWND window_ = nullptr;
    HWND pageDialog_ = nullptr;
    std::vector<Page> pages_;
    std::vector<ComPtr<IPropertyPageSite>> sites_;
    std::vector<CLSID> skipped_;
    std::vector<HRESULT> applyResults_;
    size_t active_ = 0;
    bool open_ = false;
    std::optional<int> pendingCommand_;
    zk::win::UserInput input_;
};
