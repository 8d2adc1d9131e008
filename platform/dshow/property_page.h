#pragma once
// CBasePropertyPage: the common base of property pages. It keeps the page
// site, the dirty flag and the page's dialog, and calls the page's hooks:
//   SetObjects(1, obj)  -> OnConnect(obj)      SetObjects(0, null) -> OnDisconnect()
//   Activate            -> the dialog is created from template `dialogId` of
//                          g_hInst (messages from WM_INITDIALOG on reach
//                          OnReceiveMessage), then OnActivate, Move, Show
//   Deactivate          -> OnDeactivate, then the dialog is destroyed
//   Apply               -> OnApplyChanges when dirty; success clears dirty
//   GetPageInfo         -> title from string `titleId`, size from the template
// A page that edits sets m_bDirty and tells m_pPageSite PROPPAGESTATUS_DIRTY.

#include "platform/com/property_pages.h"
#include "platform/com/unknown.h"
#include "platform/win/window.h"

// The module whose resources the pages are built from; the module sets it when
// it is loaded.
extern HINSTANCE g_hInst;

class CBasePropertyPage : public IPropertyPage, public CUnknown {
  public:
    CBasePropertyPage(const char* name, IUnknown* outer, int dialogId, int titleId);
    ~CBasePropertyPage() override;

    ZK_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // The page's hooks.
    virtual HRESULT OnConnect(IUnknown* /*object*/) { return S_OK; }
    virtual HRESULT OnDisconnect() { return S_OK; }
    virtual HRESULT OnActivate() { return S_OK; }
    virtual HRESULT OnDeactivate() { return S_OK; }
    virtual HRESULT OnApplyChanges() { return S_OK; }
    // Every message of the page's dialog; the result is the dialog procedure's
    // (FALSE: not handled, the dialog's default handling follows).
    virtual INT_PTR OnReceiveMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    // IPropertyPage.
    HRESULT SetPageSite(IPropertyPageSite* site) override;
    HRESULT Activate(HWND parent, LPCRECT rect, BOOL modal) override;
    HRESULT Deactivate() override;
    HRESULT GetPageInfo(PROPPAGEINFO* info) override;
    HRESULT SetObjects(ULONG count, IUnknown** objects) override;
    HRESULT Show(UINT command) override;
    HRESULT Move(LPCRECT rect) override;
    HRESULT IsPageDirty() override { return m_bDirty ? S_OK : S_FALSE; }
    HRESULT Apply() override;
    HRESULT Help(LPCOLESTR /*helpDirectory*/) override { return E_NOTIMPL; }
    HRESULT TranslateAccelerator(MSG* /*message*/) override { return E_NOTIMPL; }

  protected:
    HWND m_hwnd = nullptr;  // the dialog, from Activate until Deactivate
    HWND m_Dlg = nullptr;   // the dialog, from its WM_INITDIALOG on
    IPropertyPageSite* m_pPageSite = nullptr;
    BOOL m_bDirty = FALSE;
    BOOL m_bObjectSet = FALSE;
    int m_DialogId;
    int m_TitleId;

  private:
    static INT_PTR DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
};
