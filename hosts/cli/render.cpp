#include "hosts/cli/render.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <system_error>

#include "core/frame.h"
#include "hosts/cli/errors.h"
#include "hosts/cli/ffmpeg_util.h"
#include "hosts/cli/frame_pipeline.h"
#include "hosts/cli/media_reader.h"
#include "hosts/cli/output_sink.h"
#include "hosts/cli/progress.h"
#include "hosts/cli/signals.h"
#include "hosts/cli/test_clip.h"

namespace zk::cli {

namespace {

std::unique_ptr<FrameSource> openSource(const std::optional<std::string>& input,
                                        const ReadOptions& options) {
    if (input) return openMediaFile(*input, options);
    const auto [w, h] = options.size.value_or(std::pair{kTestClipWidth, kTestClipHeight});
    return makeTestClip(w, h, options.frames.value_or(kTestClipFrames));
}

// What of the input a render to `target` reads: the cut, the turn, and the
// other streams where the output is a video.
ReadOptions readOptionsOf(const RenderJob& job, const OutputTarget& target) {
    ReadOptions options{job.frames, job.size};
    options.start = job.start;
    options.duration = job.duration;
    options.autorotate = job.autorotate;
    if (target.kind == OutputKind::Video) options.streams = job.streams;
    return options;
}

// What a render writes besides its outputs: files made once the frames are
// done (the graph file), published with the outputs, and a last step (storing
// the settings) that puts every file back as it was when it fails.
struct Companions {
    std::function<std::vector<PendingFile>()> files;
    std::function<void()> last;
};

// The frames of `source` through `processor`, on frames in flight. The
// processor has been started for the source's frame size. Once every output is
// complete, the outputs and the companion files get their final names together
// and the companions' last step runs; when it fails, the files that were there
// before come back.
void renderFrames(FrameSource& source, FrameProcessor& processor, OutputSink& sink,
                  const Companions& companions = {},
                  const std::function<void(int64_t, int64_t)>& onFrame = {}) {
    const ClipInfo& info = source.info();
    Progress progress(isatty(STDERR_FILENO) != 0, info.frameCount);
    int64_t done = 0;
    runFramePipeline(
        source, processor, sink, [] { return gInterrupted.load(); },
        [&] {
            progress.frameDone();
            if (onFrame) onFrame(++done, info.frameCount);
        });
    source.finishReading();
    progress.finish();
    sink.finish();
    std::vector<PendingFile> extra =
        companions.files ? companions.files() : std::vector<PendingFile>{};
    std::vector<PendingFile*> files = sink.files();
    for (PendingFile& file : extra) files.push_back(&file);
    const SignalShield shield;  // all of the files, or none
    Publication published(files);
    if (companions.last) companions.last();
    published.confirm();
}

}  // namespace

void runRender(const RenderJob& job) {
    OutputTarget target = classifyOutput(job.output);
    target.chroma = job.chroma;
    target.encoder = job.encoder;
    if (target.kind != OutputKind::Video &&
        (job.encoder.codec || job.encoder.crf || job.encoder.preset || job.encoder.bitrate ||
         job.encoder.pixFmt || !job.encoder.options.empty()))
        throw UsageError("the encoder options are for a video output, not " + job.output);
    if (!job.input && (job.start || job.duration))
        throw UsageError("--start and --duration cut an input file (-i INPUT)");
    // The filters first: a mistake in their settings is reported before any file is
    // opened. A graph file's filters load their records; none stores anything
    // when it goes away.
    RenderChain chain(job.graph ? std::vector<EffectStage>{} : job.stages, job.graph, job.chain);
    std::unique_ptr<FrameSource> source = openSource(job.input, readOptionsOf(job, target));
    chain.start(source->info().width, source->info().height);
    std::unique_ptr<OutputSink> sink = openSink(target, source->info(), source->otherStreams());
    Companions companions;
    if (job.saveGraph)
        companions.files = [&] {
            std::vector<PendingFile> files;
            const std::string content = chain.graphFileContent(*job.saveGraph);
            files.emplace_back(*job.saveGraph).writeAll(content.data(), content.size());
            return files;
        };
    if (job.commit) companions.last = [&] { chain.commitSettings(); };
    renderFrames(*source, chain, *sink, companions, job.onFrame);
}

void runDemo(const DemoJob& job) {
    std::error_code ec;
    std::filesystem::create_directories(job.folder, ec);
    if (ec) throw Failure("cannot create " + job.folder + ": " + ec.message());
    for (const catalog::Filter& entry : catalog::filters()) {
        const std::string base =
            (std::filesystem::path(job.folder) / std::string(entry.descriptor.hostName)).string();
        std::unique_ptr<FrameSource> source = openSource(std::nullopt, {job.frames, job.size});
        RenderChain chain({{&entry, {}, {}}}, std::nullopt, job.chain);
        chain.start(source->info().width, source->info().height);
        std::unique_ptr<OutputSink> sink =
            teeSinks(openSink(classifyOutput(base + ".mp4"), source->info()),
                     openSink(classifyOutput(base + ".png"), source->info()));
        renderFrames(*source, chain, *sink);
        std::printf("%s: %s.mp4 %s.png\n", std::string(entry.descriptor.effectName).c_str(),
                    base.c_str(), base.c_str());
        std::fflush(stdout);
    }
}

}  // namespace zk::cli
