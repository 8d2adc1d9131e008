/*
 * Keeps the help directories in one registry value and splits that value again for the lookup.
 * Checking and reading share one size limit, so a list that helpPathProblem accepts fits the fixed
 * buffer of readHelpPath. The functions that change the registry stop at the first error and
 * return its code.
 */
#include "module/pages/help_path.h"

#include <algorithm>
#include <array>

#include "platform/win/registry.h"

namespace zk::pages {
namespace {

std::string joined(const std::vector<std::string>& directories) {
    std::string list;
    for (const std::string& dir : directories) list += (list.empty() ? "" : ";") + dir;
    return list;
}

}  // namespace

std::optional<std::string> readHelpPath() {
    win::RegistryKey key;
    if (key.open(win::RegistryRoot::LocalMachine, kHelpKeyPath) != win::ERROR_SUCCESS) return {};
    std::array<char, kHelpPathBytes> data{};
    uint32_t size = static_cast<uint32_t>(data.size());
    if (key.queryValue(kHelpPathValue, nullptr, data.data(), &size) != win::ERROR_SUCCESS)
        return {};
    std::string_view text(data.data(), size);
    // Cutting at the first zero gives the same text whether or not the stored value ends with a
    // terminator.
    return std::string(text.substr(0, text.find('\0')));
}

HelpPathEntries splitHelpPath(std::string_view list) {
    // "a;b;" has two separators, so 3 less 1 gives two entries. "a;;b" counts three, but the
    // second is empty, so only "a" is answered and cutShort is set. An empty list counts as one
    // empty entry and is cut short at once.
    size_t count = 1;
    for (char c : list) count += c == ';';
    if (!list.empty() && list.back() == ';') --count;
    HelpPathEntries result;
    size_t start = 0;
    for (size_t i = 0; i < count; ++i) {
        // No separator follows the last entry; find then answers npos, which min turns into the
        // end of the list.
        const size_t end = std::min(list.find(';', start), list.size());
        if (end == start) {
            result.cutShort = true;
            break;
        }
        result.entries.emplace_back(list.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

std::optional<std::string> helpPathProblem(const std::vector<std::string>& directories) {
    if (directories.empty()) return "no directory given";
    for (const std::string& dir : directories) {
        if (dir.empty()) return "an empty directory name";
        if (dir.find(';') != std::string::npos)
            return "the directory " + dir + " has a \";\", which separates the list's entries";
        if (dir.find('\0') != std::string::npos) return "a directory name with a zero byte";
    }
    // The 1 stands for the terminating zero: 2599 characters fit, 2600 do not.
    if (joined(directories).size() + 1 > kHelpPathBytes)
        return "the list is longer than " + std::to_string(kHelpPathBytes - 1) + " characters";
    return {};
}

int32_t writeHelpPath(const std::vector<std::string>& directories) {
    win::RegistryKey key;
    if (const int32_t rc = key.create(win::RegistryRoot::LocalMachine, kHelpKeyPath)) return rc;
    if (const int32_t rc = key.setString(kHelpPathValue, joined(directories))) return rc;
    return key.close();
}

int32_t clearHelpPath() {
    win::RegistryKey key;
    if (const int32_t rc = key.open(win::RegistryRoot::LocalMachine, kHelpKeyPath)) return rc;
    if (const int32_t rc = key.deleteValue(kHelpPathValue)) return rc;
    return key.close();
}

}  // namespace zk::pages
