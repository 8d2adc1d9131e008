#pragma once
// The About page of every filter: the module's icon, the filter's name, the
// legal lines and a web link to the vendor's site. It changes nothing in the
// filter; F1 and Help look up the help of the filter it belongs to.

#include <string>

#include "platform/dshow/property_page.h"

namespace zk::pages {

inline constexpr std::string_view kDefaultProductLine = "NELM Multimedia Processor";

class AboutPage final : public CBasePropertyPage {
  public:
    explicit AboutPage(IUnknown* outer);
    ~AboutPage() override;

    HRESULT OnConnect(IUnknown* object) override;
    HRESULT OnDisconnect() override { return S_OK; }
    HRESULT OnActivate() override;
    HRESULT OnDeactivate() override;
    HRESULT OnApplyChanges() override { return S_OK; }
    INT_PTR OnReceiveMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

    HRESULT GetPageInfo(PROPPAGEINFO* info) override;
    HRESULT Help(LPCOLESTR helpDirectory) override;

    const std::string& productLine() const { return productLine_; }
    const std::string& filterName() const { return filterName_; }
    const std::string& linkAddress() const { return linkAddress_; }

  private:
    INT_PTR onSetCursor(HWND pointer, WORD mouseMessage);

    std::string productLine_{kDefaultProductLine};
    std::string filterName_;
    std::string linkAddress_;
    HCURSOR savedCursor_ = nullptr;
    bool handShown_ = false;
    bool pressed_ = false;
    HWND hookedFrame_ = nullptr;
};

}  // namespace zk::pages
