#pragma once
// Runs a program with an argument vector (no shell) and collects what it wrote,
// and reads what commands leave behind.

#include <cstddef>
#include <string>
#include <vector>

namespace zk::test {

struct CommandResult {
    int exitCode = -1;  // -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// Runs `program` with `args` in the folder `workDir`, with this process's
// environment changed by the NAME=VALUE entries of `environment`.
CommandResult runCommand(const std::string& program, const std::vector<std::string>& args,
                         const std::string& workDir,
                         const std::vector<std::string>& environment = {});

// The whole file as bytes (empty when it cannot be read).
std::string fileBytes(const std::string& path);
// How many times `what` stands in `text` (overlapping ones counted).
size_t occurrences(const std::string& text, const std::string& what);

}  // namespace zk::test
