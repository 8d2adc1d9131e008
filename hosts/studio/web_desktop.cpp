/*
 * Answers a page's desktop calls at once and gathers what the browser must show in requests_,
 * until takeRequests() collects it. A colour stored beforehand answers one dialog, which then
 * leaves no request.
 */
#include "hosts/studio/web_desktop.h"

#include <sys/stat.h>

namespace zk::studio {

int WebDesktop::messageBox(const win::MessageBoxRequest& request) {
    requests_.messageBoxes.push_back(request);
    // Every box the pages show has an OK button only.
    return IDOK;
}

std::optional<COLORREF> WebDesktop::chooseColor(win::ColorDialogRequest& request) {
    if (colorAnswer_) {
        const COLORREF answer = *colorAnswer_;
        // Both answers are cleared after one use, so a later dialog is recorded as a request
        // again.
        colorAnswer_.reset();
        if (customAnswer_) request.customColors = *customAnswer_;
        customAnswer_.reset();
        return answer;
    }
    // A further unanswered dialog replaces the one recorded before it.
    requests_.colorDialog = request;
    return std::nullopt;
}

bool WebDesktop::shellExecute(const win::ShellExecuteRequest& request) {
    requests_.opened.push_back(request.file);
    return true;
}

void WebDesktop::htmlHelp(const win::HtmlHelpRequest& request) {
    requests_.help.push_back(request.file);
}

DWORD WebDesktop::fileAttributes(std::string_view path) {
    struct stat info {};
    // Any stat() failure, not just a missing file, gives the invalid value.
    if (stat(win::hostPath(path).c_str(), &info) != 0) return INVALID_FILE_ATTRIBUTES;
    return S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
}

void WebDesktop::answerNextColorDialog(COLORREF color,
                                       std::optional<std::array<COLORREF, 16>> custom) {
    colorAnswer_ = color;
    customAnswer_ = custom;
}

WebDesktop::Requests WebDesktop::takeRequests() {
    return std::exchange(requests_, {});
}

}  // namespace zk::studio
