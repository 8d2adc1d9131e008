/*
 * Holds the filter chain and answers the page's requests about it as JSON. The constructor builds
 * the chain from the options and opens one page session per filter; startPreview then feeds frames
 * through process, while get and post read or change the same chain. chainMutex_ keeps frames,
 * user actions and snapshots of the settings apart. A full render works from a copy of the
 * settings in a graph file, so it runs beside the preview without holding that lock.
 */
#include "hosts/studio/studio.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "hosts/cli/command.h"
#include "hosts/cli/errors.h"
#include "hosts/cli/media_reader.h"
#include "hosts/cli/setting_puts.h"
#include "hosts/cli/test_clip.h"
#include "platform/win/desktop.h"

namespace zk::studio {
namespace {

using json = Json;

ApiReply reply(int status, const json& body) {
    return {status, body.dump()};
}

ApiReply error(int status, const std::string& message) {
    return reply(status, {{"error", message}});
}

std::unique_ptr<cli::FrameSource> openSource(const StudioOptions& options) {
    if (options.input) return cli::openMediaFile(*options.input, {std::nullopt, options.size});
    const auto [w, h] = options.size.value_or(std::pair{cli::kTestClipWidth, cli::kTestClipHeight});
    return cli::makeTestClip(w, h, cli::kTestClipFrames);
}

}  // namespace

// The order matters: the source's size is needed to connect the chain, and the settings are in
// place before the pages open on their filters. sessions_ follows the order of the effects, and
// its index is the filter number that requests use.
Studio::Studio(StudioOptions options) : options_(std::move(options)) {
    firstSource_ = openSource(options_);
    const cli::ClipInfo& info = firstSource_->info();
    width_ = info.width;
    height_ = info.height;
    // A source without a usable rate leaves frameRate_ at its initial value; 30000/1001 gives
    // about 29.97.
    if (info.frameRate.num > 0 && info.frameRate.den > 0)
        frameRate_ = static_cast<double>(info.frameRate.num) / info.frameRate.den;

    host::HostOptions hostOptions;
    hostOptions.seed = options_.seed;
    hostOptions.threads = options_.threads;
    graph_ = host::HostGraph::create(hostOptions);
    std::vector<host::HostFilter*> filters;
    for (const StudioEffect& effect : options_.effects)
        filters.push_back(&graph_->add(effect.name));
    graph_->connect(width_, height_);
    for (size_t i = 0; i < filters.size(); ++i)
        for (const PropertyPut& put : options_.effects[i].puts)
            cli::putSetting(*filters[i],
                            cli::resolveSetting(filters[i]->descriptor(), put.property, put.value));
    for (host::HostFilter* filter : filters) sessions_.push_back(openFrameSession(*filter));
}

Studio::~Studio() {
    // The preview goes first because its threads call process, which uses the chain being taken
    // down.
    stopPreview();
    sessions_.clear();  // the pages disconnect before the chain goes
}

uint64_t Studio::process(ConstFrameView in, FrameView out) {
    std::lock_guard lock(chainMutex_);
    graph_->process(in, out);
    // Counted under the lock and after the frame succeeded: the first frame is 1, and a frame that
    // throws uses up no number.
    return ++processed_;
}

void Studio::startPreview() {
    preview_ = std::make_unique<PreviewLoop>(
        [this]() -> std::unique_ptr<cli::FrameSource> {
            // The first pass plays the source the constructor opened to learn the size. Moving it
            // out leaves firstSource_ null, so each later pass opens the input anew.
            if (firstSource_) return std::move(firstSource_);
            return openSource(options_);
        },
        [this](ConstFrameView in, FrameView out) { return process(in, out); }, feed_);
    preview_->start();
}

void Studio::stopPreview() {
    if (preview_) preview_->stop();
    // Closing the feed after the loop has been stopped wakes viewers still waiting for a frame
    // that will not come.
    feed_.close();
}

ApiReply Studio::get(std::string_view name) {
    try {
        if (name == "state") return reply(200, state());
        if (name == "render") return reply(200, render_.progress());
        return error(404, "no such request");
    } catch (const std::exception& e) {
        return error(500, e.what());
    }
}

ApiReply Studio::post(std::string_view name, const std::string& body) {
    try {
        if (name == "action") return act(body);
        if (name == "render") return render();
        if (name == "save-graph") return saveGraph();
        if (name == "export-settings") return exportSettings();
        return error(404, "no such request");
    } catch (const ActionError& e) {
        // The narrower handlers have to precede std::exception, their common base, or bad requests
        // would be answered 500 instead of 400.
        return error(400, e.what());
    } catch (const Json::exception& e) {
        return error(400, std::string("a value of the wrong type: ") + e.what());
    } catch (const std::exception& e) {
        return error(500, e.what());
    }
}

// The caller holds chainMutex_ and has checked the index. Under that lock no frame can slip in
// between reading the page's state and numbering the next frame: with 41 processed, next_frame is
// 42.
Json Studio::frameState(size_t index) {
    json state = sessions_[index]->state();
    state["name"] = std::string(graph_->filters()[index]->descriptor().hostName);
    // The first frame made after this answer: it shows every change made so far.
    state["next_frame"] = processed_ + 1;
    return state;
}

Json Studio::state() {
    std::lock_guard lock(chainMutex_);
    json filters = json::array();
    for (size_t i = 0; i < sessions_.size(); ++i) filters.push_back(frameState(i));
    const std::shared_ptr<const PreviewFrame> latest = feed_.latest();
    auto pathOrNull = [](const std::optional<std::string>& path) {
        // Null tells the page that the studio was started without this output.
        return path ? json(*path) : json(nullptr);
    };
    return {
        {"filters", std::move(filters)},
        {"preview", {{"width", width_}, {"height", height_}, {"fps", frameRate_}}},
        {"frame", latest ? latest->sequence : 0},
        {"failure", preview_ ? preview_->failure() : std::string()},
        {"outputs",
         {{"render", pathOrNull(options_.output)},
          {"graph", pathOrNull(options_.saveGraph)},
          {"settings", pathOrNull(options_.exportSettings)}}},
    };
}

ApiReply Studio::act(const std::string& body) {
    // With exceptions switched off, malformed JSON yields a discarded value, which is no object
    // and so fails the same check as a missing filter. A negative or fractional number fails it
    // too.
    const json request = json::parse(body, nullptr, false);
    if (!request.is_object() || !request.contains("filter") ||
        !request["filter"].is_number_unsigned())
        throw ActionError("an action names its filter by number");
    const size_t index = request["filter"].get<size_t>();
    std::lock_guard lock(chainMutex_);
    if (index >= sessions_.size()) throw ActionError("no such filter");
    sessions_[index]->act(request);
    json state = frameState(index);
    serveOpenedFiles(state);
    return reply(200, state);
}

// Splits the opened entries in two: web addresses stay in "opened", while local files become
// "help/N", with N an index into helpFiles_. The caller holds chainMutex_, which guards that list.
void Studio::serveOpenedFiles(Json& state) {
    json web = json::array(), pages = json::array();
    for (const json& entry : state.value("opened", json::array())) {
        const std::string file = entry.is_string() ? entry.get<std::string>() : std::string();
        if (file.empty() || file.find("://") != std::string::npos) {
            web.push_back(entry);
            continue;
        }
        const std::string path = win::hostPath(file);
        size_t at = 0;
        while (at < helpFiles_.size() && helpFiles_[at] != path) ++at;
        // Paths are appended and never removed here, so a number given out keeps its meaning;
        // opening the same file again finds its old number.
        if (at == helpFiles_.size()) helpFiles_.push_back(path);
        pages.push_back("help/" + std::to_string(at));
    }
    state["opened"] = std::move(web);
    state["help_pages"] = std::move(pages);
}

// Serves just files that an action has opened, since the request carries an index and not a path.
// The lock covers copying the path alone, so a slow disk does not hold up the chain.
std::optional<ServedFile> Studio::helpPage(size_t index) {
    std::string file;
    {
        std::lock_guard lock(chainMutex_);
        if (index >= helpFiles_.size()) return std::nullopt;
        file = helpFiles_[index];
    }
    // Read as it is now: a page rebuilt since it was opened shows its new text.
    constexpr std::uintmax_t kLargest = 16u << 20;
    // The error_code overloads report failure without throwing. A failed file_size returns the
    // largest value of its type, which is over the 16 MiB limit and so refused as well.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec) ||
        std::filesystem::file_size(file, ec) > kLargest)
        return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that could not be opened has failbit set without eofbit, and is answered as absent
    // rather than as an empty page.
    if (!in.good() && !in.eof()) return std::nullopt;
    const std::string extension = std::filesystem::path(file).extension().string();
    const bool html = extension == ".htm" || extension == ".html";
    return ServedFile{std::move(body), html ? "text/html" : "application/octet-stream"};
}

ApiReply Studio::render() {
    if (!options_.output) return error(409, "the studio was started without -o OUTPUT");
    if (const auto missing = cli::missingOutputFolder(*options_.output))
        return error(409, *missing);
    // The chain's current settings travel in a graph file, as `render --graph`
    // takes them: one in memory, named through this process's descriptors, so
    // that a studio that is killed leaves no file behind.
    const int fd = memfd_create("zkefx-studio-graph", MFD_CLOEXEC);
    if (fd < 0)
        return error(500, std::string("cannot make the graph file: ") + std::strerror(errno));
    // This path works only while the descriptor is open, so the descriptor must live as long as
    // the render. Opening it starts at the beginning of the file, whatever position the writes
    // below leave.
    const std::string graph = "/proc/self/fd/" + std::to_string(fd);
    try {
        std::string content;
        {
            // The lock is held for the snapshot alone; changes made on the pages afterwards do not
            // reach this render.
            std::lock_guard lock(chainMutex_);
            content = graph_->graphFileContent("the studio's graph");
        }
        for (size_t done = 0; done < content.size();) {
            const ssize_t wrote = ::write(fd, content.data() + done, content.size() - done);
            // A write may take part of the content, hence the loop. Zero bytes written sets no
            // errno, so it is reported as a full disk instead of being retried forever.
            if (wrote <= 0)
                throw std::runtime_error(std::string("cannot write the graph file: ") +
                                         std::strerror(wrote < 0 ? errno : ENOSPC));
            done += static_cast<size_t>(wrote);
        }
    } catch (const std::exception& e) {
        ::close(fd);
        return error(500, e.what());
    }
    cli::RenderJob job;
    job.graph = graph;
    job.input = options_.input;
    job.output = *options_.output;
    job.frames = options_.frames;
    job.size = options_.size;
    job.chain.seed = options_.seed;
    job.chain.threads = options_.threads;
    job.encoder.threads = options_.threads;  // the encoder follows --threads too
    // Once start answers true, the render thread owns the descriptor and closes it; when it
    // refuses, closing is still up to this method.
    if (!render_.start(std::move(job), fd)) {
        ::close(fd);
        return error(409, "a render is running");
    }
    return reply(202, render_.progress());
}

ApiReply Studio::saveGraph() {
    if (!options_.saveGraph) return error(409, "the studio was started without --save-graph FILE");
    if (const auto missing = cli::missingOutputFolder(*options_.saveGraph))
        return error(409, *missing);
    // The lock keeps a user action from changing a setting halfway through the file; preview
    // frames wait meanwhile.
    std::lock_guard lock(chainMutex_);
    graph_->saveGraphFile(*options_.saveGraph);
    return reply(200, {{"written", {*options_.saveGraph}}});
}

ApiReply Studio::exportSettings() {
    if (!options_.exportSettings)
        return error(409, "the studio was started without --export-settings DIR");
    std::lock_guard lock(chainMutex_);
    const std::vector<host::HostFilter*> filters = graph_->filters();
    std::vector<std::string> paths;
    for (size_t i = 0; i < filters.size(); ++i) {
        // NAME.ini, and NAME-2.ini for a second filter of the same effect.
        const std::string name(filters[i]->descriptor().hostName);
        int same = 0;
        // Counts earlier filters of the same name: for Blur, Glow, Blur the third finds one, and 1
        // + 1 makes it Blur-2.ini.
        for (size_t j = 0; j < i; ++j) same += filters[j]->descriptor().hostName == name;
        std::string file = name;
        if (same) file += '-' + std::to_string(same + 1);
        file += ".ini";
        paths.push_back((std::filesystem::path(*options_.exportSettings) / file).string());
    }
    // The folder is looked at once, before the first file: a missing folder
    // writes none of them.
    if (!paths.empty())
        if (const auto missing = cli::missingOutputFolder(paths.front()))
            return error(409, *missing);
    // All names were settled before this point, so paths[i] belongs to filters[i], and the lock
    // taken above makes the files show one moment of the chain.
    for (size_t i = 0; i < filters.size(); ++i) filters[i]->exportSettings(paths[i]);
    return reply(200, {{"written", paths}});
}

}  // namespace zk::studio
