/*
 * Gives the subcommands their shared pieces: the list of makers registered from elsewhere, the
 * --threads and --max-pixels options, and the checks that turn a bad output folder or effect name
 * into an error. The pixel limit takes two steps: addPixelLimit() binds the option's text while
 * the command line is put together, and applyPixelLimit() parses it and sets the limit, so it has
 * to run after parsing.
 */
#include "hosts/cli/command.h"

#include <filesystem>
#include <vector>

#include "core/settings_table.h"
#include "hosts/cli/arguments.h"
#include "hosts/cli/errors.h"
#include "hosts/cli/pixel_limit.h"

namespace zk::cli {
namespace {

// A function's own static: registrations run before main() in any order of files.
std::vector<CommandMaker>& registry() {
    static std::vector<CommandMaker> makers;
    return makers;
}

std::string effectNames() {
    std::string names;
    for (const catalog::Filter& entry : catalog::filters())
        names += (names.empty() ? "" : ", ") + std::string(entry.descriptor.hostName);
    return names;
}

}  // namespace

void addThreadsOption(CLI::App& command, int& threads, int defaultThreads) {
    command
        .add_option("--threads", threads,
                    "Threads each filter runs its rows on (0: all hardware threads)")
        ->default_val(defaultThreads)
        ->check(CLI::Range(0, kMaxThreads));
}

void CommandLine::addPixelLimit(CLI::App& command) {
    // CLI11 writes the text through a reference when it parses, so this object must still be alive
    // then.
    command.add_option("--max-pixels", maxPixels_,
                       "Largest frame taken, in pixels (default 33554432: a little more "
                       "than 7680x4320)");
}

void CommandLine::applyPixelLimit() const {
    if (!maxPixels_.empty()) setPixelLimit(parseCount("--max-pixels", maxPixels_));
}

bool registerCommand(CommandMaker make) {
    registry().push_back(make);
    return true;
}

std::span<const CommandMaker> registeredCommands() {
    // The span points into the vector's own storage; a registration after this call may reallocate
    // it and leave the span dangling.
    return registry();
}

std::optional<std::string> missingOutputFolder(const std::string& path) {
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // A bare name such as clip.avi has an empty parent path and is written in the current folder.
    if (folder.empty()) folder = ".";
    std::error_code ec;
    // With an error code passed, a failed query does not throw but ends in one of the messages
    // below.
    const std::filesystem::file_status status = std::filesystem::status(folder, ec);
    if (std::filesystem::is_directory(status)) return std::nullopt;
    if (std::filesystem::exists(status)) return path + ": " + folder.string() + " is no folder";
    return path + ": no such folder";
}

void requireOutputFolder(const std::string& path) {
    if (const std::optional<std::string> missing = missingOutputFolder(path))
        throw Failure(*missing);
}

const catalog::Filter& requireEffect(const std::string& name) {
    for (const catalog::Filter& entry : catalog::filters())
        if (equalsIgnoringCase(entry.descriptor.hostName, name)) return entry;
    throw UsageError("unknown effect " + name + " (effects: " + effectNames() + ")");
}

}  // namespace zk::cli
