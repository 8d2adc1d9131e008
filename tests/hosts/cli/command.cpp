/*
 * Starts a child process with posix_spawn and waits for it to end, so a caller gets the exit code
 * together with the complete output. The output passes through two files with fixed names in the
 * work folder instead of pipes, so a child that writes a lot to both streams never stalls on a
 * full pipe. Runs that share a folder must therefore follow one another.
 */
#include "command.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>

extern char** environ;

namespace zk::test {
namespace {}  // namespace

CommandResult runCommand(const std::string& program, const std::vector<std::string>& args,
                         const std::string& workDir, const std::vector<std::string>& environment) {
    const std::string outPath = workDir + "/.stdout";
    const std::string errPath = workDir + "/.stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // File actions run in the order they were added, so the redirections open before the folder
    // changes. After the change, a relative workDir in their paths would be looked up inside
    // itself.
    posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    // This process's environment with the given NAME=VALUE entries in place of
    // any of the same name.
    std::vector<char*> envp;
    for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
    for (char** e = environ; *e; ++e) {
        const std::string_view current(*e);
        bool replaced = false;
        // The compared prefix includes the '=', so an entry HOME=/x replaces HOME=/y but leaves
        // HOMEPAGE=1 in place.
        for (const std::string& entry : environment)
            replaced = replaced || current.substr(0, current.find('=') + 1) ==
                                       std::string_view(entry).substr(0, entry.find('=') + 1);
        if (!replaced) envp.push_back(*e);
    }
    envp.push_back(nullptr);

    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // A failed posix_spawn returns an error number and leaves no child, so this has to come before
    // waitpid.
    if (rc != 0) throw std::runtime_error("cannot start " + program);
    int status = 0;
    waitpid(pid, &status, 0);

    CommandResult result;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = fileBytes(outPath);
    result.err = fileBytes(errPath);
    std::remove(outPath.c_str());
    std::remove(errPath.c_str());
    return result;
}

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    // Moving on by one character finds overlaps: "aa" in "aaa" is met at 0 and at 1, which gives
    // 2.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace zk::test
