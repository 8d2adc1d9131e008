#pragma once
// The subcommands of zkefx. Each adds its options to the command line and runs
// when the parsed line names it. The command's own subcommands are listed in
// main.cpp's table; a subcommand built on top of the command (the studio)
// registers itself with registerCommand() and comes after them.

#include <CLI/CLI.hpp>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "module/catalog.h"

namespace zk::cli {

// More row-slice threads than this per filter only costs memory.
inline constexpr int kMaxThreads = 256;

// Adds --threads (0 .. kMaxThreads, 0: every hardware thread) to a command.
void addThreadsOption(CLI::App& command, int& threads, int defaultThreads);

// What the subcommands share while the command line is put together.
class CommandLine {
  public:
    explicit CommandLine(CLI::App& app) : app(app) {}
    CLI::App& app;
    // Adds --max-pixels to a command that makes frames (all share one value).
    void addPixelLimit(CLI::App& command);
    // Sets the pixel limit the command line gave, if it gave one. Throws UsageError.
    void applyPixelLimit() const;

  private:
    std::string maxPixels_;
};

class Command {
  public:
    virtual ~Command() = default;
    // Whether the parsed command line names this command.
    virtual bool chosen() const = 0;
    // Runs it and answers the exit status. Throws UsageError, Failure and the
    // host layer's errors.
    virtual int run() = 0;
};

// Adds a subcommand to the command line and answers it.
using CommandMaker = std::unique_ptr<Command> (*)(CommandLine& line);

// Adds a subcommand made outside the command's own folder, after its own
// ones; called from a static initialiser of the registering file. Answers true.
bool registerCommand(CommandMaker make);
// Those subcommands, in the order they registered.
std::span<const CommandMaker> registeredCommands();

// "PATH: no such folder" when the folder the file `path` is to be written in is
// missing (or "PATH: FOLDER is no folder"); nothing when it is there.
std::optional<std::string> missingOutputFolder(const std::string& path);
// The same as a Failure, so that a render finds it before its first frame.
void requireOutputFolder(const std::string& path);

// The effect named `name` (in any case). Throws UsageError naming the effects.
const catalog::Filter& requireEffect(const std::string& name);

}  // namespace zk::cli
