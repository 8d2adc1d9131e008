#pragma once
// Runs a program with an argument vector (no shell) and collects what it wrote.

#include <string>
#include <vector>

namespace zk::test {

struct CommandResult {
    int exitCode = -1;  // -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// Runs `program` with `args` in the folder `workDir`.
CommandResult runCommand(const std::string& program, const std::vector<std::string>& args,
                         const std::string& workDir);

}  // namespace zk::test
