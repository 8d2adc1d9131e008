#pragma once
// The help path: the list of help directories, separated by ";", kept as the
// value "Path" of a key in the machine's registry hive.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zk::pages {

inline constexpr std::string_view kHelpKeyPath = "SOFTWARE\\NELM Technologies, Inc.\\DShow\\Help";
inline constexpr std::string_view kHelpPathValue = "Path";
// The most the lookup reads of the value, terminating zero included.
inline constexpr size_t kHelpPathBytes = 2600;

// The list as stored; nothing when the key or the value is missing or cannot be
// read in kHelpPathBytes.
std::optional<std::string> readHelpPath();

// The list's entries: 1 plus the number of ";", less 1 when the list ends with
// ";". An empty entry cannot be cut out of the list: the entries before it are
// answered and `cutShort` is set (the lookup then ends as if no help path were set).
struct HelpPathEntries {
    std::vector<std::string> entries;
    bool cutShort = false;
};
HelpPathEntries splitHelpPath(std::string_view list);

// Stores `directories` joined by ";" (a registry error code, 0 on success).
// The caller checks them with helpPathProblem first.
int32_t writeHelpPath(const std::vector<std::string>& directories);
// Removes the value.
int32_t clearHelpPath();
// Why these directories cannot be stored, or nothing: an empty name, a ";" in a
// name, or a list longer than the lookup reads.
std::optional<std::string> helpPathProblem(const std::vector<std::string>& directories);

}  // namespace zk::pages
