// `zkefx bench`: the cost of one frame through each filter.

#include <tuple>

#include "hosts/cli/arguments.h"
#include "hosts/cli/bench.h"
#include "hosts/cli/commands.h"

namespace zk::cli {
namespace {

// Binds the bench options to a BenchJob and runs it. CLI11 keeps references to the bound members
// and writes them while parsing, so the object must stay at one address until then, and run() may
// only be called afterwards.
class BenchCommand final : public Command {
  public:
    explicit BenchCommand(CommandLine& line) {
        command_ = line.app.add_subcommand(
            "bench",
            "Time each filter per frame through a graph (source, filter, sink). The copy-through "
            "it is compared with is the same graph with the filter's Enabled off, timed the same "
            "way");
        command_->add_option("--effect", job_.effect, "Effect to time, or all")
            ->default_val(job_.effect);
        sizeOption_ =
            command_->add_option("--size", size_, "WIDTHxHEIGHT of the frames (default 1280x720)");
        framesOption_ =
            command_->add_option("--frames", frames_, "Frames timed per filter (default 50)");
        // 0 is accepted, but medianMs still makes one untimed call.
        command_
            ->add_option("--warmup", job_.warmupFrames,
                         "Untimed frames per filter before the timed ones, so stateful effects "
                         "are timed in their running state")
            ->default_val(job_.warmupFrames)
            ->check(CLI::Range(int64_t{0}, int64_t{1000000}));
        addThreadsOption(*command_, job_.threads, job_.threads);
        command_->add_flag("--json", job_.json, "One JSON object per line");
        line.addPixelLimit(*command_);
    }

    bool chosen() const override { return command_->parsed(); }

    int run() override {
        // "all" is not a catalogue name and goes through unchanged for runBench to expand; another
        // name is replaced by its catalogue entry's hostName.
        if (job_.effect != "all")
            job_.effect = std::string(requireEffect(job_.effect).descriptor.hostName);
        // Parsed only when the option was given; otherwise size_ is empty and the job keeps its
        // 1280x720.
        if (*sizeOption_) std::tie(job_.width, job_.height) = parseSize(size_);
        // parseCount sets no limit of its own below 64 bits; runBench refuses more than
        // kMaxBenchFrames.
        if (*framesOption_) job_.frames = parseCount("--frames", frames_);
        runBench(job_);
        return 0;
    }

  private:
    // The CLI11 app owns the subcommand and its options; these pointers only refer to them.
    CLI::App* command_ = nullptr;
    CLI::Option* sizeOption_ = nullptr;
    CLI::Option* framesOption_ = nullptr;
    std::string size_, frames_;
    BenchJob job_;
};

}  // namespace

std::unique_ptr<Command> addBenchCommand(CommandLine& line) {
    return std::make_unique<BenchCommand>(line);
}

}  // namespace zk::cli
