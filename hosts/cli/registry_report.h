#pragma once
// The command's view of the registry's problems: a hive that cannot be read or
// parsed is a warning on standard error (the filters then start from their
// defaults), a damaged hive that a commit moves aside is said on standard error,
// and a commit that stores nothing becomes a failure of the command.

#include <string>

namespace zk::cli {

// Installs the reporting for the rest of the process.
void reportRegistryProblems();

// Throws Failure naming the file and the reason when a commit has failed since
// the last call; `what` says what was being stored.
void throwIfCommitFailed(const std::string& what);

}  // namespace zk::cli
