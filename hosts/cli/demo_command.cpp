// `zkefx demo`: the built-in clip through every effect.

#include "core/effect.h"
#include "hosts/cli/arguments.h"
#include "hosts/cli/commands.h"
#include "hosts/cli/render.h"

namespace zk::cli {
namespace {

// Binds the demo's options to a job and hands that job to runDemo(). Folder, seed and thread count
// are written straight into the job during parsing, while clip length and size are kept as text
// and converted in run(), so run() must follow a parse that chose this command. The parser holds
// references to these members, so the object must outlive parsing.
class DemoCommand final : public Command {
  public:
    explicit DemoCommand(CommandLine& line) {
        command_ = line.app.add_subcommand("demo", "Render the built-in clip through every effect");
        command_->add_option("--out", job_.folder, "Folder for the files")
            ->default_val(job_.folder);
        framesOption_ = command_->add_option("--frames", frames_, "Clip length");
        sizeOption_ = command_->add_option("--size", size_, "WIDTHxHEIGHT of the clip");
        command_->add_option("--seed", job_.chain.seed, "Starting state of the random generators")
            ->default_val(kDefaultGeneratorSeed);
        addThreadsOption(*command_, job_.chain.threads, 0);
        line.addPixelLimit(*command_);
    }

    bool chosen() const override { return command_->parsed(); }

    int run() override {
        // An option tests true only when it was given; otherwise the job keeps its own default
        // length and size.
        if (*framesOption_) job_.frames = parseCount("--frames", frames_);
        if (*sizeOption_) job_.size = parseSize(size_);
        runDemo(job_);
        return 0;
    }

  private:
    CLI::App* command_ = nullptr;
    CLI::Option* framesOption_ = nullptr;
    CLI::Option* sizeOption_ = nullptr;
    std::string frames_, size_;
    DemoJob job_;
};

}  // namespace

std::unique_ptr<Command> addDemoCommand(CommandLine& line) {
    // Made on the heap, so the members bound in the constructor keep their addresses when the
    // pointer is moved.
    return std::make_unique<DemoCommand>(line);
}

}  // namespace zk::cli
