#pragma once
// A desktop for a command-line host: prints each request as one line, finds
// files in this system's file system, and answers colour dialogs from a queue.

#include <deque>
#include <optional>
#include <ostream>

#include "platform/win/desktop.h"

namespace zk::win {

class StreamDesktop : public Desktop {
  public:
    explicit StreamDesktop(std::ostream& out) : out_(out) {}

    int messageBox(const MessageBoxRequest& request) override;
    std::optional<COLORREF> chooseColor(ColorDialogRequest& request) override;
    bool shellExecute(const ShellExecuteRequest& request) override;
    void htmlHelp(const HtmlHelpRequest& request) override;
    // Looks the path up with every "\" read as "/".
    DWORD fileAttributes(std::string_view path) override;

    // The answers of the next colour dialogs; none left: cancelled.
    std::deque<std::optional<COLORREF>> colorAnswers;

  private:
    std::ostream& out_;
};

}  // namespace zk::win
