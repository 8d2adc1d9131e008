// `zkefx studio`: the command-line half. It registers itself among the
// command's subcommands when the program starts.

#include <pthread.h>

#include <CLI/CLI.hpp>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>

#include "hosts/cli/arguments.h"
#include "hosts/cli/command.h"
#include "hosts/cli/errors.h"
#include "hosts/cli/signals.h"
#include "hosts/studio/access_guard.h"
#include "hosts/studio/browser_opener.h"
#include "hosts/studio/studio.h"
#include "hosts/studio/studio_server.h"
#include "resources/module_icon.h"

namespace zk::studio {
namespace {

// Turns the parsed command line into StudioOptions, then runs the studio and its web server until
// a signal ends them. CLI11 writes the parsed values into the members, and run() has
// buildOptions() pair them up before any thread starts. The calling thread then serves requests
// while a second thread waits for signals; they share the ending flag and the server, whose stop()
// makes run() return.
class Command final : public cli::Command {
  public:
    // CLI11 keeps references to the members bound here, so the object must stay at one address
    // until parsing is over.
    explicit Command(CLI::App& app) {
        command_ = app.add_subcommand(
            "studio",
            "Tune effects in the browser: each filter's property pages beside a live preview");
        // With expected(1) and no extra arguments each flag takes exactly one value, and TakeAll
        // keeps the values of repeated flags in order. buildOptions() counts on this to match
        // flags to values.
        const auto takeAll = CLI::MultiOptionPolicy::TakeAll;
        command_->add_option("--effect", effects_, "Effect to apply (repeat to chain effects)")
            ->expected(1)
            ->allow_extra_args(false)
            ->multi_option_policy(takeAll)
            ->required();
        command_->add_option("--set", sets_, "PROPERTY=VALUE put into the effect before it")
            ->expected(1)
            ->allow_extra_args(false)
            ->multi_option_policy(takeAll);
        command_->add_option("-i,--input", input_,
                             "Image or video to read, looped (default: built-in clip)");
        sizeOption_ = command_->add_option(
            "--size", size_, "WIDTHxHEIGHT of the frames (default: input's, clip 640x480)");
        framesOption_ =
            command_->add_option("--frames", frames_, "Frames the render button writes");
        command_->add_option("--seed", options_.seed, "Starting state of the random generators")
            ->default_val(1);
        cli::addThreadsOption(*command_, options_.threads, 1);
        command_->add_option("--port", options_.port, "Port on 127.0.0.1 (default 0: a free one)")
            ->default_val(0)
            ->check(CLI::Range(0, 65535));
        command_->add_flag("--no-browser", noBrowser_, "Print the address only");
        command_->add_option("-o,--output", output_, "File the render button writes");
        command_->add_option("--save-graph", saveGraph_, "Graph file the Save graph button writes");
        command_->add_option("--export-settings", exportSettings_,
                             "Folder the Export settings button writes NAME.ini files into");
    }

    bool chosen() const override { return command_->parsed(); }

    int run() override {
        buildOptions();
        // Only the signal thread below takes SIGINT and SIGTERM: the others,
        // started from here on, inherit the mask.
        sigset_t signals;
        sigemptyset(&signals);
        sigaddset(&signals, SIGINT);
        sigaddset(&signals, SIGTERM);
        // sigwait() needs the signals blocked, and a thread started before this call could still
        // take one with its default action, ending the process without cleanup.
        pthread_sigmask(SIG_BLOCK, &signals, nullptr);

        // Declared before the server, which holds references to the studio and its feed, so it is
        // destroyed after it.
        Studio studio(options_);
        StudioServer server(makeToken(), studio.feed(), studio);
        const std::vector<uint8_t> icon = res::moduleIconFile();
        server.setIcon(std::string(icon.begin(), icon.end()));
        // The address printed below contains the port, which for port 0 is known only once bound.
        server.bind(options_.port);
        studio.startPreview();
        std::printf("studio: %s\n", server.address().c_str());
        // Piped output is buffered, and run() blocks, so a reader would otherwise not see the
        // address until the end.
        std::fflush(stdout);
        // The page that forwards the browser lives as long as the studio.
        const std::optional<ForwardPage> forward =
            options_.openBrowser ? openInBrowser(server.address()) : std::nullopt;
        if (options_.openBrowser && !forward)
            std::fprintf(stderr, "zkefx: could not start xdg-open; open the address above\n");

        // The first signal ends the studio cleanly (a render in progress stops
        // and leaves no output); a second one ends it at once.
        std::atomic<bool> ending{false};
        std::thread waiter([&] {
            for (int received = 0;;) {
                int signal = 0;
                sigwait(&signals, &signal);
                // Looked at before counting: the SIGTERM that run() sends to wake this thread is
                // not a user's signal.
                if (ending.load()) return;
                if (++received > 1) std::_Exit(cli::kExitFailure);
                cli::gInterrupted.store(true);
                server.stop();
            }
        });
        server.run();
        // Must be set before the wake-up signal. After a Ctrl-C received is already 1, so the
        // SIGTERM would otherwise count as the second signal and exit with the failure status.
        ending.store(true);
        pthread_kill(waiter.native_handle(), SIGTERM);
        waiter.join();
        studio.stopPreview();
        return 0;
    }

  private:
    // Every --set belongs to the --effect before it (the first for those before any).
    void buildOptions() {
        for (const std::string& name : effects_)
            options_.effects.push_back(
                {std::string(cli::requireEffect(name).descriptor.hostName), {}});
        size_t setIndex = 0;
        int current = -1;
        // The values alone don't tell which effect a setting followed, so the flags are replayed
        // in the order typed. For "--set a=1 --effect X --set b=2 --effect Y --set c=3", current
        // goes -1, 0, 1: X gets a and b, Y gets c.
        for (const CLI::Option* option : command_->parse_order()) {
            const std::string name = option->get_name();
            if (name == "--effect") {
                ++current;
            } else if (name == "--set") {
                const cli::PropertyStep step = cli::parseSetting(sets_[setIndex++]);
                // Index 0 exists even before the first --effect is met, as that option is required
                // and the effects were all added above.
                options_.effects[current < 0 ? 0 : static_cast<size_t>(current)].puts.push_back(
                    {step.property, step.value});
            }
        }
        if (!input_.empty()) options_.input = input_;
        if (*sizeOption_) options_.size = cli::parseSize(size_);
        // Tests whether the flag was given, not its value: frames_ is 0 when it is absent, which
        // the range check would reject.
        if (*framesOption_) {
            if (frames_ < 1) throw cli::UsageError("--frames must be at least 1");
            options_.frames = frames_;
        }
        if (!output_.empty()) options_.output = output_;
        if (!saveGraph_.empty()) options_.saveGraph = saveGraph_;
        if (!exportSettings_.empty()) options_.exportSettings = exportSettings_;
        options_.openBrowser = !noBrowser_;
    }

    CLI::App* command_ = nullptr;
    CLI::Option* sizeOption_ = nullptr;
    CLI::Option* framesOption_ = nullptr;
    std::vector<std::string> effects_, sets_;
    std::string input_, size_, output_, saveGraph_, exportSettings_;
    int64_t frames_ = 0;
    bool noBrowser_ = false;
    StudioOptions options_;
};

std::unique_ptr<cli::Command> addStudioCommand(cli::CommandLine& line) {
    return std::make_unique<Command>(line.app);
}

// Initialised for the side effect of the call; nothing reads the value.
[[maybe_unused]] const bool kRegistered = cli::registerCommand(addStudioCommand);

}  // namespace
}  // namespace zk::studio
