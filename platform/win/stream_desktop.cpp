/*
 * Stands in for a user at a desktop: message boxes, colour dialogs, opened files and help requests
 * each become a line on the stream, with fixed answers or, for colours, the next one from the
 * queue. File attributes are the exception, read from the real file system without printing.
 */
#include "platform/win/stream_desktop.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace zk::win {

int StreamDesktop::messageBox(const MessageBoxRequest& request) {
    out_ << "message box: " << request.caption << ": " << request.text << '\n';
    // The mask drops the icon bits: MB_YESNO | MB_ICONQUESTION is 0x24, and masked it is 4, which
    // compares equal to MB_YESNO.
    const UINT t = request.type & MB_TYPEMASK;
    return t == MB_YESNO || t == MB_YESNOCANCEL ? IDYES : IDOK;
}

std::optional<COLORREF> StreamDesktop::chooseColor(ColorDialogRequest& request) {
    char initial[8];
    std::snprintf(initial, sizeof initial, "%02X%02X%02X", GetRValue(request.initial),
                  GetGValue(request.initial), GetBValue(request.initial));
    out_ << "color dialog: initial " << initial;
    if (colorAnswers.empty() || !colorAnswers.front()) {
        // An empty optional in the queue is a scripted cancel and is used up; an exhausted queue
        // has nothing to pop.
        if (!colorAnswers.empty()) colorAnswers.pop_front();
        out_ << ", cancelled\n";
        return std::nullopt;
    }
    const COLORREF c = *colorAnswers.front();
    colorAnswers.pop_front();
    char chosen[8];
    std::snprintf(chosen, sizeof chosen, "%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
    out_ << ", chosen " << chosen << '\n';
    return c;
}

bool StreamDesktop::shellExecute(const ShellExecuteRequest& request) {
    out_ << "open: " << request.file << '\n';
    return true;
}

void StreamDesktop::htmlHelp(const HtmlHelpRequest& request) {
    out_ << "help: " << request.file << '\n';
}

DWORD StreamDesktop::fileAttributes(std::string_view path) {
    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::status(hostPath(path), ec);
    // The error_code overload does not throw, so a failed lookup and a missing file both end here.
    if (ec || !std::filesystem::exists(st)) return INVALID_FILE_ATTRIBUTES;
    return std::filesystem::is_directory(st) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
}

}  // namespace zk::win
