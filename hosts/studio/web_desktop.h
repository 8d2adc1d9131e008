#pragma once
// The desktop of the browser frame. The page's requests of one user action
// are kept for the browser, which shows them once the action's answer arrives:
// message boxes as modal dialogs, addresses opened in a new tab, the colour
// dialog as a modal dialog. A colour dialog cannot wait for the browser inside
// the page's call, so the first one of a click is answered "cancelled" (which
// changes nothing) and shown; the browser's choice then comes back as the same
// click with the answer waiting for it.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/win/desktop.h"

namespace zk::studio {

class WebDesktop : public win::Desktop {
  public:
    struct Requests {
        std::vector<win::MessageBoxRequest> messageBoxes;
        std::vector<std::string> opened;  // addresses and files the shell was asked to open
        std::vector<std::string> help;    // HTML Help files and topics shown
        std::optional<win::ColorDialogRequest> colorDialog;  // the one cancelled, if any
    };

    int messageBox(const win::MessageBoxRequest& request) override;
    std::optional<COLORREF> chooseColor(win::ColorDialogRequest& request) override;
    bool shellExecute(const win::ShellExecuteRequest& request) override;
    void htmlHelp(const win::HtmlHelpRequest& request) override;
    // Looks the path up with every "\" read as "/".
    DWORD fileAttributes(std::string_view path) override;

    // The answer the next colour dialog gets, with the custom colours it leaves.
    void answerNextColorDialog(COLORREF color, std::optional<std::array<COLORREF, 16>> custom);
    // What was asked since the last call.
    Requests takeRequests();

  private:
    Requests requests_;
    std::optional<COLORREF> colorAnswer_;
    std::optional<std::array<COLORREF, 16>> customAnswer_;
};

}  // namespace zk::studio
