// zkefx: renders images, videos and a built-in test clip through the effects.

#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <map>
#include <tuple>

#include "core/effect.h"
#include "hosts/cli/arguments.h"
#include "hosts/cli/bench.h"
#include "hosts/cli/errors.h"
#include "hosts/cli/filter_info.h"
#include "hosts/cli/help_path_command.h"
#include "hosts/cli/media_options.h"
#include "hosts/cli/page_command.h"
#include "hosts/cli/pixel_limit.h"
#include "hosts/cli/register_command.h"
#include "hosts/cli/registry_report.h"
#include "hosts/cli/render.h"
#include "hosts/cli/settings_command.h"
#include "hosts/cli/signals.h"
#include "hosts/studio/studio_command.h"
#include "module/catalog.h"

extern "C" {
#include <libavutil/log.h>
}

namespace zk::cli {
namespace {

// More row-slice threads than this per filter only costs memory.
constexpr int kMaxThreads = 256;

std::string effectNames() {
    std::string names;
    for (const catalog::Filter& entry : catalog::filters())
        names += (names.empty() ? "" : ", ") + std::string(entry.descriptor.hostName);
    return names;
}

const catalog::Filter& requireEffect(const std::string& name) {
    if (const catalog::Filter* entry = catalog::find(name)) return *entry;
    throw UsageError("unknown effect " + name + " (effects: " + effectNames() + ")");
}

// Walks the render options in command-line order: every --set, --area, --map and
// --settings belongs to the --effect before it (those before the first --effect to the first).
std::vector<EffectStage> buildStages(const CLI::App& render,
                                     const std::vector<std::string>& effects,
                                     const std::vector<std::string>& sets,
                                     const std::vector<std::string>& areas,
                                     const std::vector<std::string>& maps,
                                     const std::vector<std::string>& imports) {
    std::vector<EffectStage> stages;
    for (const std::string& name : effects) stages.push_back({&requireEffect(name), {}, {}});
    size_t effectIndex = 0, setIndex = 0, areaIndex = 0, mapIndex = 0, importIndex = 0;
    int current = -1;
    for (const CLI::Option* option : render.parse_order()) {
        const std::string name = option->get_name();
        if (name == "--effect") {
            current = static_cast<int>(effectIndex++);
            continue;
        }
        if (stages.empty()) break;  // a render from a graph file has no stages
        std::vector<StageStep>& steps =
            stages[current < 0 ? 0 : static_cast<size_t>(current)].steps;
        if (name == "--set") {
            steps.push_back(parseSetting(sets[setIndex++]));
        } else if (name == "--area") {
            for (const PropertyStep& put : parseArea(areas[areaIndex++])) steps.push_back(put);
        } else if (name == "--map") {
            steps.push_back(MapStep{maps[mapIndex++]});
        } else if (name == "--settings") {
            steps.push_back(ImportStep{imports[importIndex++]});
        }
    }
    return stages;
}

void listEffects(bool withSettings) {
    static const std::map<SettingType, const char*> kTypeNames = {
        {SettingType::Bool, "boolean"}, {SettingType::Int, "integer"}, {SettingType::Enum, "enum"}};
    for (const catalog::Filter& entry : catalog::filters()) {
        const FilterDescriptor& d = entry.descriptor;
        std::printf("%-12s %s\n", std::string(d.hostName).c_str(),
                    std::string(d.displayName).c_str());
        if (!withSettings) continue;
        for (const SettingDef& s : d.settings) {
            std::printf("    %-22s %-8s default %d", std::string(s.property).c_str(),
                        kTypeNames.at(s.type), s.defaultValue);
            if (s.put == PutRule::Range) std::printf(", %d .. %d", s.lo, s.hi);
            std::printf("\n");
        }
    }
}

int run(int argc, char** argv) {
    CLI::App app("Renders images and videos through the video effects of the pack.", "zkefx");
    app.require_subcommand(1);
    app.set_help_all_flag("--help-all", "Help for every command");
    bool verbose = false;
    app.add_flag("-v,--verbose", verbose, "Show FFmpeg's own messages");
    app.set_version_flag(
        "--version", [] { return versionText(); },
        "Print the version and the FFmpeg libraries in use");

    const auto takeAll = CLI::MultiOptionPolicy::TakeAll;
    RenderJob job;
    std::vector<std::string> effects, sets, areas, maps, imports;
    std::string size;
    std::string frames;
    CLI::App* render =
        app.add_subcommand("render", "Render a file or the built-in clip through effects");
    render->add_option("--effect", effects, "Effect to apply (repeat to chain effects)")
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(takeAll);
    render->add_option("--set", sets, "PROPERTY=VALUE put into the effect before it")
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(takeAll);
    render->add_option("--area", areas, "LEFT,TOP,RIGHT,BOTTOM: effect area, switched on")
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(takeAll);
    render
        ->add_option("--map", maps,
                     "IMAGE: height map for the bumpmap effect before it (UseBuffer switched on)")
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(takeAll);
    render
        ->add_option("--settings", imports,
                     "FILE.ini: settings imported into the effect before it (ImportSettings)")
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(takeAll);
    render->add_flag("--commit", job.commit,
                     "Store each filter's settings as the user's (else a render stores nothing)");
    render->add_option("--graph", job.graph,
                       "Graph file (from --save-graph) whose filters replace --effect");
    render->add_option("--save-graph", job.saveGraph,
                       "Save the chain of filters with their settings to this graph file");
    render->add_option("-i,--input", job.input, "Image or video to read (default: built-in clip)");
    render
        ->add_option("-o,--output", job.output,
                     "Image (last frame), numbered images such as out_%04d.png, or video")
        ->required();
    CLI::Option* framesOption = render->add_option(
        "--frames", frames, "Frames: clip length, image repeats, or at most this many of a video");
    std::string chroma;
    render
        ->add_option("--chroma", chroma,
                     "Chroma sampling of a video output: 420, 422 or 444 (default: the input's)")
        ->check(CLI::IsMember({"420", "422", "444"}));
    CLI::Option* sizeOption = render->add_option(
        "--size", size, "WIDTHxHEIGHT of the frames (default: input's, clip 640x480)");
    render->add_option("--seed", job.chain.seed, "Starting state of the effects' random generators")
        ->default_val(kDefaultGeneratorSeed);
    render
        ->add_option("--threads", job.chain.threads,
                     "Threads each filter runs its rows on (0: all hardware threads)")
        ->default_val(0)
        ->check(CLI::Range(0, kMaxThreads));
    const MediaOptions mediaOptions(*render);

    DemoJob demo;
    std::string demoSize;
    std::string demoFrames;
    CLI::App* demoCommand =
        app.add_subcommand("demo", "Render the built-in clip through every effect");
    demoCommand->add_option("--out", demo.folder, "Folder for the files")->default_val(demo.folder);
    CLI::Option* demoFramesOption = demoCommand->add_option("--frames", demoFrames, "Clip length");
    CLI::Option* demoSizeOption =
        demoCommand->add_option("--size", demoSize, "WIDTHxHEIGHT of the clip");
    demoCommand->add_option("--seed", demo.chain.seed, "Starting state of the random generators")
        ->default_val(kDefaultGeneratorSeed);
    demoCommand
        ->add_option("--threads", demo.chain.threads,
                     "Threads each filter runs its rows on (0: all hardware threads)")
        ->default_val(0)
        ->check(CLI::Range(0, kMaxThreads));

    bool withSettings = false;
    CLI::App* list = app.add_subcommand("list", "List the effects");
    list->add_flag("--settings", withSettings, "Also list each effect's settings");
    RegisterCommands registration(app, *list);

    std::string infoName;
    CLI::App* info = app.add_subcommand(
        "info",
        "Describe a filter: its interface and every property with DISPID, type, default "
        "and valid values");
    info->add_option("NAME", infoName, "Effect name, as in zkefx list")->required();

    BenchJob bench;
    std::string benchSize;
    CLI::App* benchCommand = app.add_subcommand(
        "bench",
        "Time each filter per frame through a graph (source, filter, sink). The copy-through "
        "it is compared with is the same graph with the filter's Enabled off, timed the same way");
    benchCommand->add_option("--effect", bench.effect, "Effect to time, or all")
        ->default_val(bench.effect);
    CLI::Option* benchSizeOption = benchCommand->add_option(
        "--size", benchSize, "WIDTHxHEIGHT of the frames (default 1280x720)");
    std::string benchFrames;
    CLI::Option* benchFramesOption =
        benchCommand->add_option("--frames", benchFrames, "Frames timed per filter (default 50)");
    benchCommand
        ->add_option("--warmup", bench.warmupFrames,
                     "Untimed frames per filter before the timed ones, so stateful effects are "
                     "timed in their running state")
        ->default_val(bench.warmupFrames)
        ->check(CLI::Range(int64_t{0}, int64_t{1000000}));
    benchCommand
        ->add_option("--threads", bench.threads,
                     "Threads each filter runs its rows on (0: all hardware threads)")
        ->default_val(bench.threads)
        ->check(CLI::Range(0, kMaxThreads));
    benchCommand->add_flag("--json", bench.json, "One JSON object per line");

    // Every command that makes frames takes the pixel limit.
    std::string maxPixels;
    for (CLI::App* command : {render, demoCommand, benchCommand})
        command->add_option("--max-pixels", maxPixels,
                            "Largest frame taken, in pixels (default 33554432: a little more "
                            "than 7680x4320)");

    SettingsJob settings;
    std::string settingsEffect;
    std::vector<std::string> settingsSets;
    CLI::App* settingsCommand = app.add_subcommand(
        "settings",
        "The current user's stored settings of a filter: show, export FILE, import FILE, "
        "commit, reset");
    settingsCommand->add_option("ACTION", settings.action, "show, export, import, commit or reset")
        ->required()
        ->check(CLI::IsMember(
            std::vector<std::string>(std::begin(kSettingsActions), std::end(kSettingsActions))));
    settingsCommand->add_option("FILE", settings.file, "The INI file of export and import");
    settingsCommand->add_option("--effect", settingsEffect, "Effect whose settings to use")
        ->required();
    settingsCommand->add_option("--set", settingsSets, "PROPERTY=VALUE put before commit or export")
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(takeAll);

    PageCommand pageCommand(app);
    HelpPathCommand helpPathCommand(app);
    const auto studio = studio::addStudioCommand(app);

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
    if (!maxPixels.empty()) setPixelLimit(parseCount("--max-pixels", maxPixels));
    reportRegistryProblems();
    installSignalHandlers();
    if (registration.run()) return 0;
    if (pageCommand.chosen()) return pageCommand.run(), 0;
    if (helpPathCommand.chosen()) return helpPathCommand.run(), 0;
    if (studio->selected()) return studio->run();
    if (*list) {
        listEffects(withSettings);
        return 0;
    }
    if (*info) {
        printFilterInfo(requireEffect(infoName));
        return 0;
    }
    if (*settingsCommand) {
        settings.entry = &requireEffect(settingsEffect);
        for (const std::string& text : settingsSets) settings.puts.push_back(parseSetting(text));
        runSettings(settings);
        return 0;
    }
    if (*benchCommand) {
        if (bench.effect != "all") requireEffect(bench.effect);
        if (*benchSizeOption) std::tie(bench.width, bench.height) = parseSize(benchSize);
        if (*benchFramesOption) bench.frames = parseCount("--frames", benchFrames);
        runBench(bench);
        return 0;
    }
    if (*render) {
        if (job.graph) {
            if (!effects.empty()) throw UsageError("--graph takes the place of --effect");
            if (!sets.empty() || !areas.empty() || !maps.empty() || !imports.empty())
                throw UsageError(
                    "--set, --area, --map and --settings belong to an --effect; a graph file "
                    "brings its filters' settings");
        } else if (effects.empty()) {
            throw UsageError("render needs --effect NAME or --graph FILE");
        }
        job.stages = buildStages(*render, effects, sets, areas, maps, imports);
        if (*framesOption) job.frames = parseCount("--frames", frames);
        if (*sizeOption) job.size = parseSize(size);
        if (chroma == "420") job.chroma = Chroma::C420;
        if (chroma == "422") job.chroma = Chroma::C422;
        if (chroma == "444") job.chroma = Chroma::C444;
        mediaOptions.apply(job);
        runRender(job);
    } else {
        if (*demoFramesOption) demo.frames = parseCount("--frames", demoFrames);
        if (*demoSizeOption) demo.size = parseSize(demoSize);
        runDemo(demo);
    }
    return 0;
}

}  // namespace
}  // namespace zk::cli

int main(int argc, char** argv) {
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
