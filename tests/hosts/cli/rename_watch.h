#pragma once
// Counts the renames into a folder while something runs: a file written by
// replacing it whole appears through exactly one rename.

#include <filesystem>
#include <functional>
#include <string>

namespace zk::test {

// How many times a file named `name` was moved into `folder` while `run` ran
// (-1 when the folder cannot be watched).
int renamesInto(const std::filesystem::path& folder, const std::string& name,
                const std::function<void()>& run);

}  // namespace zk::test
