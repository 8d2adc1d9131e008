// zkefx: renders images, videos and a built-in test clip through the effects.

#include <CLI/CLI.hpp>
#include <cstdio>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <vector>

#include "hosts/cli/commands.h"
#include "hosts/cli/errors.h"
#include "hosts/cli/media_options.h"
#include "hosts/cli/registry_report.h"
#include "hosts/cli/signals.h"

extern "C" {
#include <libavutil/log.h>
}

namespace zk::cli {
namespace {

// The command's own subcommands, in the order --help shows them.
constexpr CommandMaker kCommands[] = {
    addRenderCommand, addDemoCommand,     addListCommand, addRegisterCommands, addInfoCommand,
    addBenchCommand,  addSettingsCommand, addPageCommand, addHelpPathCommand,
};

int run(int argc, char** argv) {
    CLI::App app("Renders images and videos through the video effects of the pack.", "zkefx");
    app.require_subcommand(1);
    app.set_help_all_flag("--help-all", "Help for every command");
    bool verbose = false;
    app.add_flag("-v,--verbose", verbose, "Show FFmpeg's own messages");
    app.set_version_flag(
        "--version", [] { return versionText(); },
        "Print the version and the FFmpeg libraries in use");

    CommandLine line(app);
    std::vector<std::unique_ptr<Command>> commands;
    for (CommandMaker make : kCommands) commands.push_back(make(line));
    for (CommandMaker make : registeredCommands()) commands.push_back(make(line));

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "zkefx: %s (see zkefx --help)\n", e.what());
        return kExitUsage;
    }

    if (verbose) av_log_set_level(AV_LOG_INFO);
    line.applyPixelLimit();
    reportRegistryProblems();
    installSignalHandlers();
    for (const std::unique_ptr<Command>& command : commands)
        if (command->chosen()) return command->run();
    return kExitUsage;  // require_subcommand(1) leaves no other case
}

// Blocks of a 4K picture and more (a raw frame read from a Y4M file is one
// such block a frame) are mapped alone, so that freeing one gives its memory
// back. By default glibc raises this bound to the size of the largest block
// freed, and then serves them from a thread's heap, where the aligned blocks
// FFmpeg asks for do not fit the ones freed before them: each frame grows the
// heap, which keeps about five frames' worth resident. Smaller blocks (a 1080p
// frame) stay on the heap, which hands them out again without new page
// faults; as glibc would for blocks of this size, a heap keeps up to two of
// them free before it gives memory back.
void mapLargeBlocksAlone() {
#if defined(__GLIBC__)
    constexpr int kMappedAbove = 8 << 20;
    mallopt(M_MMAP_THRESHOLD, kMappedAbove);
    mallopt(M_TRIM_THRESHOLD, 2 * kMappedAbove);
#endif
}

}  // namespace
}  // namespace zk::cli

int main(int argc, char** argv) {
    zk::cli::mapLargeBlocksAlone();
    // FFmpeg's own messages would repeat ours; errors are reported once, below.
    av_log_set_level(AV_LOG_QUIET);
    try {
        return zk::cli::run(argc, argv);
    } catch (const zk::cli::UsageError& e) {
        std::fprintf(stderr, "zkefx: %s\n", e.what());
        return zk::cli::kExitUsage;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zkefx: %s\n", e.what());
        return zk::cli::failureStatus();
    }
}
