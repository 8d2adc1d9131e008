#pragma once
// The studio behind the web server: the chain of filters as `zkefx render`
// builds it, its live preview, a property frame per filter, and the buttons
// that write the command line's files. Page actions and preview frames take
// turns on the chain, so an action lands between two frames and shows in the
// next one.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "hosts/common/host_graph.h"
#include "hosts/studio/frame_feed.h"
#include "hosts/studio/frame_session.h"
#include "hosts/studio/preview_loop.h"
#include "hosts/studio/render_task.h"
#include "hosts/studio/studio_options.h"
#include "hosts/studio/studio_server.h"

namespace zk::studio {

class Studio : public StudioApi {
  public:
    // Makes and connects the chain and opens its input. Throws
    // host::UsageError for an unknown effect or setting, host::HostFailure or
    // cli::Failure when the input or a filter fails.
    explicit Studio(StudioOptions options);
    ~Studio() override;

    void startPreview();
    void stopPreview();
    FrameFeed& feed() { return feed_; }

    ApiReply get(std::string_view name) override;
    ApiReply post(std::string_view name, const std::string& body) override;
    std::optional<ServedFile> helpPage(size_t index) override;

  private:
    Json state();
    Json frameState(size_t index);
    ApiReply act(const std::string& body);
    // Moves the local files a frame's answer opened into "help_pages" as
    // addresses this server serves; web addresses stay in "opened".
    void serveOpenedFiles(Json& state);
    ApiReply render();
    ApiReply saveGraph();
    ApiReply exportSettings();
    uint64_t process(ConstFrameView in, FrameView out);

    StudioOptions options_;
    FrameFeed feed_;
    std::unique_ptr<cli::FrameSource> firstSource_;  // opened to learn the size; the preview's
    int32_t width_ = 0, height_ = 0;
    double frameRate_ = 25;

    // Guards the chain, the frames' sessions and the frame count: one page
    // action or one preview frame at a time. Each session runs its page on a
    // thread of its own.
    std::mutex chainMutex_;
    std::unique_ptr<host::HostGraph> graph_;
    std::vector<std::unique_ptr<FrameSession>> sessions_;
    uint64_t processed_ = 0;
    // The files the pages asked the shell to open, served as /help/INDEX.
    std::vector<std::string> helpFiles_;

    std::unique_ptr<PreviewLoop> preview_;
    RenderTask render_;
};

}  // namespace zk::studio
