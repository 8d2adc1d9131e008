/*
 * Parses and runs the three help path actions. The constructor binds the arguments to the job, and
 * runHelpPath hands it to one function per action. Setting checks the whole list before storing
 * it; registry failures become Failure messages that name the machine hive's file.
 */
#include "hosts/cli/help_path_command.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "hosts/cli/commands.h"
#include "hosts/cli/errors.h"
#include "hosts/cli/registry_report.h"
#include "module/pages/help_path.h"
#include "platform/win/registry.h"

namespace zk::cli {
namespace {

namespace fs = std::filesystem;

std::string hiveLine() {
    return "(machine hive " + win::hiveFile(win::RegistryRoot::LocalMachine) + ")";
}

void set(const std::vector<std::string>& given) {
    std::vector<std::string> directories;
    for (const std::string& dir : given) {
        std::error_code error;
        // Relative paths are fixed against the current directory now, since a later reader may run
        // elsewhere: "../docs" given in /srv/app becomes "/srv/docs". An empty argument stays
        // empty for the check below, and a path that cannot be resolved is kept as typed.
        const fs::path absolute = dir.empty() ? fs::path() : fs::absolute(dir, error);
        directories.push_back(error ? dir : absolute.lexically_normal().string());
    }
    // Runs before anything is written, so a rejected list leaves the stored one in place.
    if (const auto problem = pages::helpPathProblem(directories))
        throw UsageError("help-path set: " + *problem);
    for (const std::string& dir : directories) {
        std::error_code error;
        // The error_code overload keeps a failed lookup from throwing; it merely counts as not a
        // directory and draws the warning.
        if (!fs::is_directory(dir, error))
            std::fprintf(stderr, "zkefx: warning: %s is not a directory (stored all the same)\n",
                         dir.c_str());
    }
    if (const int32_t rc = pages::writeHelpPath(directories)) {
        throwIfCommitFailed("storing the help path");  // the file's own reason, when it has one
        throw Failure("cannot store the help path: " + describeRegistryError(rc) + " " +
                      hiveLine());
    }
}

void clear() {
    const int32_t rc = pages::clearHelpPath();
    // A value that is already absent counts as cleared, so clearing twice succeeds.
    if (rc != 0 && rc != win::ERROR_FILE_NOT_FOUND) {
        throwIfCommitFailed("removing the help path");
        throw Failure("cannot remove the help path: " + describeRegistryError(rc) + " " +
                      hiveLine());
    }
}

void show() {
    const auto list = pages::readHelpPath();
    // No stored value is told apart from a stored list, which is printed entry by entry.
    if (!list) {
        std::printf("no help path set %s\n", hiveLine().c_str());
        return;
    }
    const pages::HelpPathEntries split = pages::splitHelpPath(*list);
    for (const std::string& dir : split.entries) std::printf("%s\n", dir.c_str());
    if (split.cutShort) std::printf("(the list has an empty entry; the search stops there)\n");
    std::printf("%s\n", hiveLine().c_str());
}

}  // namespace

HelpPathCommand::HelpPathCommand(CLI::App& app) {
    command_ = app.add_subcommand(
        "help-path",
        "The machine's help path, where F1 on a property page looks for help files: set DIR..., "
        "clear, show");
    command_->add_option("ACTION", job_.action, "set, clear or show")
        ->required()
        ->check(CLI::IsMember(
            std::vector<std::string>(std::begin(kHelpPathActions), std::end(kHelpPathActions))));
    // Not marked required, because clear and show take no directories; runHelpPath rejects any
    // given to them.
    command_->add_option("DIR", job_.directories, "set: the help directories, searched in order");
}

void runHelpPath(const HelpPathJob& job) {
    if (job.action == "set") return set(job.directories);
    if (!job.directories.empty())
        throw UsageError("help-path " + job.action + " takes no directories");
    if (job.action == "clear") return clear();
    // The parser admits only the listed actions, so show is what remains here; a new action needs
    // its own branch above.
    show();
}

std::unique_ptr<Command> addHelpPathCommand(CommandLine& line) {
    return std::make_unique<HelpPathCommand>(line.app);
}

}  // namespace zk::cli
