/*
 * Stands in for a real desktop: each method here stores its request and a journal line before it
 * answers from the scripts. The typed vectors keep the details of each kind of call, while the
 * journal shows the order across kinds. Queued answers are used up from the front.
 */
#include "platform/win/recording_desktop.h"

namespace zk::win {

int RecordingDesktop::messageBox(const MessageBoxRequest& request) {
    messageBoxes.push_back(request);
    journal.push_back("message box " + request.caption + ": " + request.text);
    if (!messageBoxAnswers.empty()) {
        const int answer = messageBoxAnswers.front();
        messageBoxAnswers.pop_front();
        return answer;
    }
    // The mask drops icon and default-button bits, so MB_YESNO | MB_ICONQUESTION still answers
    // IDYES.
    const UINT t = request.type & MB_TYPEMASK;
    return t == MB_YESNO || t == MB_YESNOCANCEL ? IDYES : IDOK;
}

std::optional<COLORREF> RecordingDesktop::chooseColor(ColorDialogRequest& request) {
    colorDialogs.push_back(request);
    journal.push_back("color dialog");
    if (colorAnswers.empty()) return std::nullopt;
    // A queued nullopt plays a cancelled dialog, even between two colours.
    const std::optional<COLORREF> answer = colorAnswers.front();
    colorAnswers.pop_front();
    return answer;
}

bool RecordingDesktop::shellExecute(const ShellExecuteRequest& request) {
    shellRequests.push_back(request);
    journal.push_back((request.verb.empty() ? std::string("open") : request.verb) + " " +
                      request.file);
    return shellSucceeds;
}

void RecordingDesktop::htmlHelp(const HtmlHelpRequest& request) {
    helpRequests.push_back(request);
    journal.push_back("help " + request.file);
}

DWORD RecordingDesktop::fileAttributes(std::string_view path) {
    fileQueries.emplace_back(path);
    journal.push_back("file? " + std::string(path));
    // A path in both sets answers as a file.
    if (existingFiles.count(std::string(path))) return FILE_ATTRIBUTE_ARCHIVE;
    if (existingDirectories.count(std::string(path))) return FILE_ATTRIBUTE_DIRECTORY;
    return INVALID_FILE_ATTRIBUTES;
}

void RecordingDesktop::cursorChanged(HCURSOR cursor) {
    cursorChanges.push_back(cursor);
    journal.push_back("cursor " + std::string(cursor ? cursor->name : "none"));
}

}  // namespace zk::win
