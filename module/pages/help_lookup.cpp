/*
 * Finds the help for a filter name and has the platform show it. openFilterHelp builds the file
 * names, reads and splits the help path and tries its directories in order, stopping at the first
 * file that exists. Only a path searched to its end leads on to the module's own directory and
 * then to the list of missing files. showFilterHelp adds its own message after any other result
 * than success.
 */
#include "module/pages/help_lookup.h"

#include <string>

#include "module/pages/help_names.h"
#include "module/pages/help_path.h"
#include "platform/win/desktop.h"
#include "platform/win/resource_module.h"
#include "resources/module_resources.h"

namespace zk::pages {
namespace {

bool fileExists(const std::string& path) {
    return GetFileAttributes(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void shellOpen(const std::string& path) {
    ShellExecute(nullptr, "open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// The two page files in `dir` (which ends with a separator), first one first.
bool openPageFile(const std::string& dir, const HelpFileNames& names) {
    for (const std::string* page : {&names.firstPage, &names.secondPage}) {
        if (fileExists(dir + *page)) {
            shellOpen(dir + *page);
            return true;
        }
    }
    return false;
}

// Drive and directory of the module's full path, with its last separator.
std::string moduleDirectory() {
    char path[4096] = {};
    const DWORD length = GetModuleFileName(res::moduleInstance(), path, sizeof path);
    // When the call fails the length is 0, so the path is empty, no separator is found and the
    // caller skips this directory.
    const std::string full(path, length);
    const size_t cut = full.find_last_of("\\/");
    return cut == std::string::npos ? std::string() : full.substr(0, cut + 1);
}

}  // namespace

int openFilterHelp(std::string_view filterName) {
    if (filterName.size() > kMaxHelpName) return kHelpNameTooLong;
    const HelpFileNames names = helpFileNames(filterName);
    const auto list = readHelpPath();
    if (!list) return kHelpNoPath;
    const HelpPathEntries path = splitHelpPath(*list);
    for (std::string dir : path.entries) {
        // back() needs a non-empty string; splitHelpPath stops at an empty entry and so never
        // answers one.
        if (dir.back() != '\\') dir += '\\';
        const std::string chm = dir + std::string(kCompiledHelpFile);
        if (fileExists(chm)) {
            HtmlHelp(GetDesktopWindow(), (chm + names.topic).c_str(), HH_DISPLAY_TOPIC, 0);
            return kHelpShown;
        }
        if (openPageFile(dir, names)) return kHelpShown;
    }
    // The entries before the empty one have been tried by now; the module's directory is not
    // searched and the list of files is not shown.
    if (path.cutShort) return kHelpNoPath;
    if (const std::string dir = moduleDirectory(); !dir.empty() && openPageFile(dir, names))
        return kHelpShown;
    const std::string text =
        "The following help files were not found in the help path(s): \n\n- ...\\" +
        names.firstPage + "\n- ...\\" + names.secondPage + "\n- ...\\" +
        std::string(kCompiledHelpFile) + "\n";
    const std::string caption(filterName);
    MessageBox(nullptr, text.c_str(), caption.c_str(), MB_OK);
    return kHelpNotFound;
}

void showFilterHelp(std::string_view filterName) {
    if (openFilterHelp(filterName) != kHelpShown) {
        const std::string caption(filterName);
        MessageBox(nullptr, "Can't find help file.", caption.c_str(), MB_OK);
    }
}

}  // namespace zk::pages
