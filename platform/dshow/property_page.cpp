/*
 * Keeps a property page in step with its host through three pieces of state: the site, the object
 * flag and the dialog handle. The host must set an object before Activate, and Activate and
 * Deactivate must alternate; a call out of turn gets E_UNEXPECTED. Window messages enter through
 * the static DialogProc, which finds the page by a pointer kept in the dialog and passes them to
 * the virtual OnReceiveMessage. Nothing here raises the dirty flag: a derived page does, and Apply
 * lowers it.
 */
#include "platform/dshow/property_page.h"

#include <cstring>

#include "platform/com/task_memory.h"
#include "platform/win/code_pages.h"
#include "platform/win/resource_module.h"

HINSTANCE g_hInst = nullptr;

namespace {

// A task-allocator copy of `text` as a wide string; null when out of memory.
LPOLESTR taskWideString(const char* text) {
    // A length of -1 counts the terminating zero too, so "abc" gives n = 4 and the copy comes out
    // terminated.
    const int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    auto* out = static_cast<LPOLESTR>(CoTaskMemAlloc(sizeof(OLECHAR) * static_cast<size_t>(n)));
    if (!out) return nullptr;
    MultiByteToWideChar(CP_ACP, 0, text, -1, out, n);
    return out;
}

}  // namespace

CBasePropertyPage::CBasePropertyPage(const char* name, IUnknown* outer, int dialogId, int titleId)
    : CUnknown(name ? name : "", outer), m_DialogId(dialogId), m_TitleId(titleId) {}

CBasePropertyPage::~CBasePropertyPage() {
    if (m_hwnd) {
        // No message of the dying dialog may reach the half-destroyed page.
        SetWindowLongPtr(m_hwnd, DWLP_USER, 0);
        DestroyWindow(m_hwnd);
    }
    // The reference taken in SetPageSite is still held when the host never passed a null site.
    if (m_pPageSite) m_pPageSite->Release();
}

HRESULT CBasePropertyPage::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IPropertyPage) return GetInterface(static_cast<IPropertyPage*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

INT_PTR CBasePropertyPage::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Messages that come before WM_INITDIALOG find no page pointer and get the default handling.
    // m_Dlg is set here because m_hwnd stays null until CreateDialogParam returns, so a handler of
    // WM_INITDIALOG can use only m_Dlg.
    if (message == WM_INITDIALOG) {
        SetWindowLongPtr(hwnd, DWLP_USER, lParam);
        if (auto* page = reinterpret_cast<CBasePropertyPage*>(lParam)) page->m_Dlg = hwnd;
    }
    auto* page = reinterpret_cast<CBasePropertyPage*>(GetWindowLongPtr(hwnd, DWLP_USER));
    if (!page) return FALSE;
    return page->OnReceiveMessage(hwnd, message, wParam, lParam);
}

INT_PTR CBasePropertyPage::OnReceiveMessage(HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}

HRESULT CBasePropertyPage::SetPageSite(IPropertyPageSite* site) {
    if (site) {
        // A site must be taken away before another is given, which keeps one Release for each
        // AddRef.
        if (m_pPageSite) return E_UNEXPECTED;
        m_pPageSite = site;
        m_pPageSite->AddRef();
    } else {
        if (!m_pPageSite) return E_UNEXPECTED;
        m_pPageSite->Release();
        m_pPageSite = nullptr;
    }
    return S_OK;
}

HRESULT CBasePropertyPage::Activate(HWND parent, LPCRECT rect, BOOL /*modal*/) {
    if (!rect) return E_POINTER;
    if (!m_bObjectSet || m_hwnd) return E_UNEXPECTED;
    m_hwnd = CreateDialogParam(g_hInst, static_cast<UINT>(m_DialogId), parent, DialogProc,
                               reinterpret_cast<LPARAM>(this));
    if (!m_hwnd) return E_OUTOFMEMORY;
    // The hook runs before Move and Show, so a page can fill its controls before the dialog is
    // placed and shown.
    OnActivate();
    Move(rect);
    return Show(SW_SHOWNORMAL);
}

HRESULT CBasePropertyPage::Deactivate() {
    if (!m_hwnd) return E_UNEXPECTED;
    // The hook runs while the dialog still exists, so a page can read its controls one last time.
    OnDeactivate();
    HWND dialog = m_hwnd;
    DestroyWindow(dialog);
    m_hwnd = nullptr;
    m_Dlg = nullptr;
    return S_OK;
}

HRESULT CBasePropertyPage::GetPageInfo(PROPPAGEINFO* info) {
    if (!info) return E_POINTER;
    char title[256];
    LoadString(g_hInst, static_cast<UINT>(m_TitleId), title, sizeof title);
    // The title is made before anything is written to `info`, so running out of memory leaves the
    // caller's structure untouched. On success the caller owns the string and frees it with
    // CoTaskMemFree.
    LPOLESTR wideTitle = taskWideString(title);
    if (!wideTitle) return E_OUTOFMEMORY;
    SIZE size{0, 0};
    // Template ids are 16 bits wide; with no module or no such template the size stays 0 by 0.
    if (g_hInst && m_DialogId >= 0 && m_DialogId <= 0xFFFF)
        if (const zk::win::DialogTemplate* t =
                g_hInst->findDialog(static_cast<uint16_t>(m_DialogId))) {
            const RECT r = zk::win::dialogRectToPixels(zk::win::dialogBaseUnits(*t),
                                                       zk::win::DialogRect{0, 0, t->cx, t->cy});
            size = SIZE{r.right - r.left, r.bottom - r.top};
        }
    info->cb = sizeof(PROPPAGEINFO);
    info->pszTitle = wideTitle;
    info->size = size;
    info->pszDocString = nullptr;
    info->pszHelpFile = nullptr;
    info->dwHelpContext = 0;
    return S_OK;
}

HRESULT CBasePropertyPage::SetObjects(ULONG count, IUnknown** objects) {
    if (count == 1) {
        if (!objects || !*objects) return E_POINTER;
        m_bObjectSet = TRUE;
        return OnConnect(*objects);
    }
    if (count == 0) {
        m_bObjectSet = FALSE;
        return OnDisconnect();
    }
    return E_UNEXPECTED;
}

HRESULT CBasePropertyPage::Show(UINT command) {
    if (!m_hwnd) return E_UNEXPECTED;
    if (command != SW_SHOW && command != SW_SHOWNORMAL && command != SW_HIDE) return E_INVALIDARG;
    ShowWindow(m_hwnd, static_cast<int>(command));
    InvalidateRect(m_hwnd, nullptr, TRUE);
    return S_OK;
}

HRESULT CBasePropertyPage::Move(LPCRECT rect) {
    if (!rect) return E_POINTER;
    if (!m_hwnd) return E_UNEXPECTED;
    MoveWindow(m_hwnd, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top,
               TRUE);
    return S_OK;
}

HRESULT CBasePropertyPage::Apply() {
    if (!m_bObjectSet || !m_pPageSite) return E_UNEXPECTED;
    if (!m_bDirty) return S_OK;
    const HRESULT hr = OnApplyChanges();
    // After a failure the page stays dirty, so the next Apply calls the hook again.
    if (SUCCEEDED(hr)) m_bDirty = FALSE;
    return hr;
}
