#pragma once
// The command's view of the registry's problems: a hive that cannot be read or
// parsed is a warning on standard error (the filters then start from their
// defaults), a damaged hive that a commit moves aside is said on standard error,
// and a commit that stores nothing becomes a failure of the command. An INI
// import that finds only some of a filter's keys says which settings it kept.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zk::cli {

// Installs the reporting for the rest of the process.
void reportRegistryProblems();

// Throws Failure naming the file and the reason when a commit has failed since
// the last call; `what` says what was being stored.
void throwIfCommitFailed(const std::string& what);

// A registry function's error number in words ("access denied", ...).
std::string describeRegistryError(int32_t rc);

// A warning on standard error naming the keys of `filter` that `file` does not
// hold (none: nothing is said).
void warnAboutKeptSettings(std::string_view filter, const std::string& file,
                           const std::vector<std::string>& keptKeys);

}  // namespace zk::cli
