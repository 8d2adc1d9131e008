// `zkefx render`: a file or the built-in clip through a chain of filters.

#include "core/effect.h"
#include "hosts/cli/arguments.h"
#include "hosts/cli/commands.h"
#include "hosts/cli/errors.h"
#include "hosts/cli/media_options.h"
#include "hosts/cli/render.h"

namespace zk::cli {
namespace {

// Collects the options into a RenderJob in two ways: the parser fills some fields of job_
// directly, while run() converts the others from text and then starts the render. The order of the
// effect options matters, so they are kept as plain lists until buildStages joins them with the
// parser's record of their order.
class RenderCommand final : public Command {
  public:
    explicit RenderCommand(CommandLine& line) {
        command_ =
            line.app.add_subcommand("render", "Render a file or the built-in clip through effects");
        const auto takeAll = CLI::MultiOptionPolicy::TakeAll;
        // Each use of such an option takes exactly one value and every use is kept. The n-th entry
        // of the list therefore belongs to the n-th time the option was given, which buildStages
        // relies on. With extra arguments allowed, one option could take several values and the
        // two would drift apart.
        const auto repeated = [&](const char* name, std::vector<std::string>& into,
                                  const char* help) {
            command_->add_option(name, into, help)
                ->expected(1)
                ->allow_extra_args(false)
                ->multi_option_policy(takeAll);
        };
        repeated("--effect", effects_, "Effect to apply (repeat to chain effects)");
        repeated("--set", sets_, "PROPERTY=VALUE put into the effect before it");
        repeated("--area", areas_, "LEFT,TOP,RIGHT,BOTTOM: effect area, switched on");
        repeated("--map", maps_,
                 "IMAGE: height map for the bumpmap effect before it (UseBuffer switched on)");
        repeated("--settings", imports_,
                 "FILE.ini: settings imported into the effect before it (ImportSettings)");
        command_->add_flag(
            "--commit", job_.commit,
            "Store each filter's settings as the user's (else a render stores nothing)");
        // Bound to an optional, so run() can tell a graph file that was given from none at all.
        command_->add_option("--graph", job_.graph,
                             "Graph file (from --save-graph) whose filters replace --effect");
        command_->add_option("--save-graph", job_.saveGraph,
                             "Save the chain of filters with their settings to this graph file");
        command_->add_option("-i,--input", job_.input,
                             "Image or video to read (default: built-in clip)");
        command_
            ->add_option("-o,--output", job_.output,
                         "Image (last frame), numbered images such as out_%04d.png, or video")
            ->required();
        // Kept as text, with the option remembered, so that run() parses it only when it was
        // given.
        framesOption_ = command_->add_option(
            "--frames", frames_,
            "Frames: clip length, image repeats, or at most this many of a video");
        command_
            ->add_option("--chroma", chroma_,
                         "Chroma sampling of a video output: 420, 422 or 444 (default: the "
                         "input's)")
            ->check(CLI::IsMember({"420", "422", "444"}));
        sizeOption_ = command_->add_option(
            "--size", size_, "WIDTHxHEIGHT of the frames (default: input's, clip 640x480)");
        command_
            ->add_option("--seed", job_.chain.seed,
                         "Starting state of the effects' random generators")
            ->default_val(kDefaultGeneratorSeed);
        addThreadsOption(*command_, job_.chain.threads, 0);
        mediaOptions_ = std::make_unique<MediaOptions>(*command_);
        line.addPixelLimit(*command_);
    }

    // True once the parser has met the render subcommand; the values run() reads are filled by
    // then.
    bool chosen() const override { return command_->parsed(); }

    int run() override {
        // Exactly one source of filters must be named. Options that would act on an effect are
        // refused beside a graph file, since there would be no stage to attach them to.
        if (job_.graph) {
            if (!effects_.empty()) throw UsageError("--graph takes the place of --effect");
            if (!sets_.empty() || !areas_.empty() || !maps_.empty() || !imports_.empty())
                throw UsageError(
                    "--set, --area, --map and --settings belong to an --effect; a graph file "
                    "brings its filters' settings");
        } else if (effects_.empty()) {
            throw UsageError("render needs --effect NAME or --graph FILE");
        }
        // From here on the text is turned into job fields, all before runRender is called.
        job_.stages = buildStages();
        // Dereferencing the option asks whether it was given. If not, the job's optional stays
        // empty and the render uses its own default.
        if (*framesOption_) job_.frames = parseCount("--frames", frames_);
        if (*sizeOption_) job_.size = parseSize(size_);
        // The parser has already limited the text to these three values. Without the option it is
        // empty, none of the tests match and the job keeps Chroma::Unknown.
        if (chroma_ == "420") job_.chroma = Chroma::C420;
        if (chroma_ == "422") job_.chroma = Chroma::C422;
        if (chroma_ == "444") job_.chroma = Chroma::C444;
        mediaOptions_->apply(job_);
        // Done ahead of the render, as the graph file itself is written only after the last frame.
        if (job_.saveGraph) requireOutputFolder(*job_.saveGraph);
        runRender(job_);
        return 0;
    }

  private:
    // Walks the options in command-line order: every --set, --area, --map and
    // --settings belongs to the --effect before it (those before the first
    // --effect to the first).
    std::vector<EffectStage> buildStages() const {
        std::vector<EffectStage> stages;
        // One stage per --effect is made up front, so that steps given before the first --effect
        // already have a stage to go to.
        for (const std::string& name : effects_) stages.push_back({&requireEffect(name), {}, {}});
        // One counter per list: each option met in the walk takes the next unused value of its own
        // list.
        size_t effectIndex = 0, setIndex = 0, areaIndex = 0, mapIndex = 0, importIndex = 0;
        // For --set A=1 --effect x --set B=2 --effect y --set C=3, current goes from -1 to 0 to 1.
        // A=1 and B=2 land on x, and C=3 on y.
        int current = -1;
        for (const CLI::Option* option : command_->parse_order()) {
            const std::string name = option->get_name();
            if (name == "--effect") {
                current = static_cast<int>(effectIndex++);
                continue;
            }
            if (stages.empty()) break;  // a render from a graph file has no stages
            // The -1 from before the first --effect is mapped to stage 0 here; cast to size_t it
            // would index far outside the vector.
            std::vector<StageStep>& steps =
                stages[current < 0 ? 0 : static_cast<size_t>(current)].steps;
            if (name == "--set") {
                steps.push_back(parseSetting(sets_[setIndex++]));
            } else if (name == "--area") {
                // One area becomes several property steps, added in sequence like separate --set
                // options. RenderChain later reorders the edge puts among them.
                for (const PropertyStep& put : parseArea(areas_[areaIndex++])) steps.push_back(put);
            } else if (name == "--map") {
                steps.push_back(MapStep{maps_[mapIndex++]});
            } else if (name == "--settings") {
                steps.push_back(ImportStep{imports_[importIndex++]});
            }
        }
        // Options with other names match no branch above and leave the stages as they are.
        return stages;
    }

    CLI::App* command_ = nullptr;
    CLI::Option* framesOption_ = nullptr;
    CLI::Option* sizeOption_ = nullptr;
    // Filled by the parser, one entry per use of the option.
    std::vector<std::string> effects_, sets_, areas_, maps_, imports_;
    std::string size_, frames_, chroma_;
    std::unique_ptr<MediaOptions>
        mediaOptions_;  // made after the options above, as help lists them
    RenderJob job_;
};

}  // namespace

// The command binds its own fields to the parser, so it has to stay alive while the command line
// is parsed and run.
std::unique_ptr<Command> addRenderCommand(CommandLine& line) {
    return std::make_unique<RenderCommand>(line);
}

}  // namespace zk::cli
