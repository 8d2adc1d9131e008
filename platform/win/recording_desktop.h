#pragma once
// A desktop for tests: records every request in order and answers from scripts.

#include <deque>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/win/desktop.h"

namespace zk::win {

class RecordingDesktop : public Desktop {
  public:
    int messageBox(const MessageBoxRequest& request) override;
    std::optional<COLORREF> chooseColor(ColorDialogRequest& request) override;
    bool shellExecute(const ShellExecuteRequest& request) override;
    bool htmlHelpAvailable() override { return helpViewerAvailable; }
    void htmlHelp(const HtmlHelpRequest& request) override;
    DWORD fileAttributes(std::string_view path) override;
    void cursorChanged(HCURSOR cursor) override;

    // Scripts. Message boxes answer the next queued button, else IDOK (IDYES
    // for yes/no boxes); colour dialogs take the next queued answer, else cancel.
    std::deque<int> messageBoxAnswers;
    std::deque<std::optional<COLORREF>> colorAnswers;
    std::set<std::string> existingFiles;        // platform paths, compared exactly
    std::set<std::string> existingDirectories;  // likewise
    bool helpViewerAvailable = true;
    bool shellSucceeds = true;

    // Records.
    std::vector<MessageBoxRequest> messageBoxes;
    std::vector<ColorDialogRequest> colorDialogs;
    std::vector<ShellExecuteRequest> shellRequests;
    std::vector<HtmlHelpRequest> helpRequests;
    std::vector<std::string> fileQueries;
    std::vector<HCURSOR> cursorChanges;
    // Every request above, in the order made, as one line each:
    // "message box CAPTION: TEXT", "color dialog", "open FILE", "help FILE",
    // "file? PATH", "cursor NAME".
    std::vector<std::string> journal;
};

}  // namespace zk::win
