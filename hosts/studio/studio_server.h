#pragma once
// The studio's web server: 127.0.0.1 only, every request checked for the
// loopback Host header and the token before anything else runs (at the door,
// before a worker takes the connection, and again by the server). It serves
// the page and its scripts (built into the binary), the preview as a multipart
// JPEG stream or single pictures, the help pages the studio hands out, and
// hands /api/NAME requests to the studio.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "hosts/studio/connection_door.h"
#include "hosts/studio/frame_feed.h"

namespace zk::studio {

struct ApiReply {
    int status = 200;
    std::string json;
};

// A file the studio lets the browser read: a help page the page logic opened.
struct ServedFile {
    std::string body;
    std::string contentType;
};

// What the server hands the JSON requests to. Calls may come from several
// server threads at once; the studio orders them itself.
class StudioApi {
  public:
    virtual ~StudioApi() = default;
    virtual ApiReply get(std::string_view name) = 0;
    virtual ApiReply post(std::string_view name, const std::string& body) = 0;
    // The help page served as /help/INDEX; nothing for an index it never gave.
    virtual std::optional<ServedFile> helpPage(size_t index) {
        (void)index;
        return std::nullopt;
    }
};

struct ServerLimits {
    int threads = 48;             // requests served at once
    int streams = 16;             // of those, preview streams; more are answered 503
    int writeTimeoutSeconds = 5;  // a viewer that reads nothing for this long is dropped
    int connections = 256;        // open at once, served or waiting for their head
    int connectionsPerClient = 64;
    std::chrono::milliseconds headDeadline{3000};  // for a request's head to arrive
};

class RequestServer;

class StudioServer {
  public:
    StudioServer(std::string token, FrameFeed& feed, StudioApi& api, ServerLimits limits = {});
    ~StudioServer();
    StudioServer(const StudioServer&) = delete;
    StudioServer& operator=(const StudioServer&) = delete;

    // The picture served as /icon.ico (the module's icon), before run().
    void setIcon(std::string icoFile) { icon_ = std::move(icoFile); }

    // Binds 127.0.0.1:port (0: a free port) and answers the port. Throws
    // std::runtime_error when the port cannot be had.
    int bind(int port);
    // Serves until stop(); call after bind().
    void run();
    // Ends run(): open streams and waiting picture requests end at once, and
    // the feed is closed.
    void stop();

    int port() const { return port_; }
    // http://127.0.0.1:PORT/?token=TOKEN
    std::string address() const;

  private:
    void installRoutes();
    // Takes connections the door admitted, serves one request each and hands
    // them back to the door.
    void work();

    std::string token_;
    FrameFeed& feed_;
    StudioApi& api_;
    ServerLimits limits_;
    std::unique_ptr<RequestServer> server_;
    std::unique_ptr<ConnectionDoor> door_;
    std::mutex queueMutex_;
    std::condition_variable queued_;
    std::deque<Connection> queue_;
    bool ending_ = false;
    std::atomic<bool> stopping_{false};
    std::atomic<int> openStreams_{0};
    int port_ = 0;
    std::string icon_;
};

}  // namespace zk::studio
