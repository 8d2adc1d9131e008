/*
 * Shows which filter the page belongs to and makes one of its controls act as a web link.
 * OnConnect fetches the filter's name and builds the address from it, so it has to run before the
 * page is shown or asked for help. OnActivate hooks the frame for help, and OnDeactivate or the
 * destructor removes that hook. In between, OnReceiveMessage passes cursor messages to
 * onSetCursor, which tracks the hand cursor and the click.
 */
#include "module/pages/about_page.h"

#include "filters/automation/interfaces.h"
#include "module/pages/frame_help_hook.h"
#include "module/pages/help_lookup.h"
#include "module/pages/page_info.h"
#include "platform/com/bstr.h"
#include "platform/dshow/interfaces.h"
#include "platform/win/desktop.h"
#include "platform/win/gdi.h"
#include "resources/about_branding.h"
#include "resources/page_dialogs.h"

namespace zk::pages {
namespace {

constexpr int kAboutTitle = 1;

}  // namespace

AboutPage::AboutPage(IUnknown* outer)
    : CBasePropertyPage("About", outer, res::kAboutDialog, kAboutTitle) {}

AboutPage::~AboutPage() {
    // This covers a page destroyed while still active; after OnDeactivate the handle is null, so
    // the hook is not removed twice.
    if (hookedFrame_) removeFrameHelpHook(hookedFrame_);
}

// A null object, or one without a display name, is no error: the default product line stays and
// the page still connects.
HRESULT AboutPage::OnConnect(IUnknown* object) {
    productLine_ = std::string(kDefaultProductLine);
    ComPtr<IBaseFilter> filter;
    if (object && SUCCEEDED(object->QueryInterface(IID_IBaseFilter, filter.putVoid())) && filter) {
        ComPtr<IFilterDisplayName> name;
        if (SUCCEEDED(filter->QueryInterface(IID_IFilterDisplayName, name.putVoid())) && name) {
            BSTR text = nullptr;
            if (SUCCEEDED(name->GetDisplayName(&text))) {
                filterName_ = com::utf8FromBstr(text);  // a null name is empty
                productLine_ = filterName_;
            }
            // Runs whether or not the call succeeded; SysFreeString accepts the null that text
            // starts with.
            SysFreeString(text);
        }
    }
    // The product line goes into the address as it is: the portal reads it unencoded.
    linkAddress_ = std::string(res::aboutBranding().webAddress) +
                   "/adtk/nelmportal.asp?SrcOrigin=" + productLine_ + "&Dest=/video-codec.htm";
    return S_OK;
}

HRESULT AboutPage::OnActivate() {
    // Cursor and press state from an earlier showing must not carry over.
    handShown_ = false;
    pressed_ = false;
    hookedFrame_ = GetParent(m_hwnd);
    installFrameHelpHook(hookedFrame_, m_hwnd, filterName_);
    return S_OK;
}

HRESULT AboutPage::OnDeactivate() {
    if (hookedFrame_) removeFrameHelpHook(hookedFrame_);
    hookedFrame_ = nullptr;
    return S_OK;
}

// WM_SETCURSOR carries the mouse message that caused it, so presses and releases are seen here
// without a notification from the link control.
INT_PTR AboutPage::onSetCursor(HWND pointer, WORD mouseMessage) {
    const HWND link = GetDlgItem(m_hwnd, res::kAboutLink);
    if (!link || pointer != link) {
        if (handShown_) {
            SetCursor(savedCursor_);
            handShown_ = false;
        }
        // A press on the link that is released elsewhere is forgotten, so a later release over the
        // link opens nothing.
        if (mouseMessage == WM_LBUTTONUP) pressed_ = false;
        return TRUE;
    }
    if (!handShown_) {
        // Without a class cursor the link does not put its own cursor back.
        SetClassLongPtr(link, GCLP_HCURSOR, 0);
        // SetCursor returns the cursor it replaces. The handShown_ test lets this run once per
        // entry, or the hand itself would be saved as the cursor to restore.
        savedCursor_ = SetCursor(LoadCursor(nullptr, IDC_HAND));
        handShown_ = true;
    }
    if (mouseMessage == WM_LBUTTONDOWN) {
        pressed_ = true;
    } else if (mouseMessage == WM_LBUTTONUP && pressed_) {
        pressed_ = false;
        ShellExecute(nullptr, "open", linkAddress_.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    }
    return TRUE;
}

INT_PTR AboutPage::OnReceiveMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SHOWWINDOW:
            SetDlgItemText(hwnd, res::kAboutProductLine, productLine_.c_str());
            return 0;
        case WM_SETCURSOR:
            return onSetCursor(windowFromParam(wParam), HIWORD(lParam));
        case WM_HELP:
            showFilterHelp(filterName_);
            return TRUE;
        case WM_CTLCOLORSTATIC: {
            const HWND control = windowFromParam(lParam);
            // Other static controls leave the switch and get the base class's colours.
            if (!control || control != GetDlgItem(hwnd, res::kAboutLink)) break;
            const HDC dc = reinterpret_cast<HDC>(wParam);
            SetTextColor(dc, RGB(0, 0, 230));
            SetBkMode(dc, TRANSPARENT);
            // The brush is the system's and is not to be deleted; it paints the background that
            // the transparent text mode lets through.
            return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
        }
        default:
            break;
    }
    return CBasePropertyPage::OnReceiveMessage(hwnd, message, wParam, lParam);
}

HRESULT AboutPage::GetPageInfo(PROPPAGEINFO* info) {
    const HRESULT hr = CBasePropertyPage::GetPageInfo(info);
    if (SUCCEEDED(hr)) setPageHelpInfo(*info, filterName_);
    return hr;
}

HRESULT AboutPage::Help(LPCOLESTR) {
    openFilterHelp(filterName_);
    return S_OK;
}

}  // namespace zk::pages
