#include "hosts/studio/studio_server.h"

#include <httplib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>

#include "hosts/studio/access_guard.h"
#include "hosts/studio/assets.h"
#include "hosts/studio/socket_stream.h"

namespace zk::studio {

// The library's server with the studio's own door in front of it: the door
// accepts and reads heads, this serves one request of a connection at a time.
class RequestServer : public httplib::Server {
  public:
    int listeningSocket() const { return svr_sock_; }
    void closeListeningSocket() {
        if (svr_sock_ != INVALID_SOCKET) ::close(svr_sock_);
        svr_sock_ = INVALID_SOCKET;
    }
    // False when the connection is to be closed after this request.
    bool serveOne(httplib::Stream& stream, bool last) {
        bool closed = false;
        const bool served = process_request(stream, last, closed, [](httplib::Request&) {});
        return served && !closed;
    }
};

namespace {

// How long a worker waits for more of a request whose head has arrived.
constexpr std::chrono::seconds kBodyReadTimeout{5};

constexpr char kLoopback[] = "127.0.0.1";
constexpr char kBoundary[] = "zkefxframe";
// How long a stream waits for a frame before it looks whether it should end.
constexpr std::chrono::milliseconds kStreamPoll{500};
// How long a single-picture request waits for a frame newer than it asked for.
constexpr std::chrono::milliseconds kPictureWait{5000};

void refuse(httplib::Response& res, int status, const char* text) {
    res.status = status;
    res.set_content(text, "text/plain; charset=utf-8");
}

// Which half of the preview a request names: the chain's output unless "in".
bool wantsInput(const httplib::Request& req) {
    return req.has_param("side") && req.get_param_value("side") == "in";
}

const std::string& pictureOf(const PreviewFrame& frame, bool input) {
    return input ? frame.inputJpeg : frame.outputJpeg;
}

uint64_t parseSequence(const std::string& text) {
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9' || value > UINT64_MAX / 10 - 1) return 0;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value;
}

}  // namespace

StudioServer::StudioServer(std::string token, FrameFeed& feed, StudioApi& api, ServerLimits limits)
    : token_(std::move(token)),
      feed_(feed),
      api_(api),
      limits_(limits),
      server_(std::make_unique<RequestServer>()) {
    // A browser that goes away mid-stream must cost a failed write, not the process.
    std::signal(SIGPIPE, SIG_IGN);
    // The library's default shares the port (SO_REUSEPORT): a second server
    // could then take over part of the studio's connections. Reusing the
    // address of a closed socket is all a restart needs.
    server_->set_socket_options([](int socket) {
        const int yes = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    server_->set_payload_max_length(1 << 20);
    // Nothing of a request is ever logged: its address carries the token.
    server_->set_logger({});
    server_->set_default_headers({
        {"Cache-Control", "no-store"},
        // The address with the token never leaves in a Referer, not even to the
        // web site the About page links to.
        {"Referrer-Policy", "no-referrer"},
        {"X-Content-Type-Options", "nosniff"},
        {"X-Frame-Options", "DENY"},
        {"Content-Security-Policy",
         "default-src 'self'; img-src 'self' data:; style-src 'self'; script-src 'self'; "
         "frame-ancestors 'none'; form-action 'none'; base-uri 'none'"},
    });
    installRoutes();
}

StudioServer::~StudioServer() {
    stop();
    server_->closeListeningSocket();
}

void StudioServer::installRoutes() {
    server_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        // The Host header first: a rebinding page cannot know the token, but it
        // must not even learn how the studio answers.
        if (!isLoopbackHost(req.get_header_value("Host"), port_)) {
            refuse(res, 403, "Forbidden\n");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (!req.has_param("token") || !tokensEqual(req.get_param_value("token"), token_)) {
            refuse(res, 403, "Forbidden\n");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });

    server_->Get("/", [this](const httplib::Request&, httplib::Response& res) {
        const Asset* page = findAsset("index.html");
        std::string html(page->body);
        // The page's own files carry the token like every other request.
        for (size_t at; (at = html.find("{{TOKEN}}")) != std::string::npos;)
            html.replace(at, 9, token_);
        res.set_content(html, std::string(page->contentType));
    });

    server_->Get(R"(/assets/([A-Za-z0-9_.-]+))",
                 [](const httplib::Request& req, httplib::Response& res) {
                     const Asset* asset = findAsset(req.matches[1].str());
                     if (!asset || asset->name == "index.html")
                         return refuse(res, 404, "Not found\n");
                     res.set_content(std::string(asset->body), std::string(asset->contentType));
                 });

    server_->Get("/icon.ico", [this](const httplib::Request&, httplib::Response& res) {
        if (icon_.empty()) return refuse(res, 404, "Not found\n");
        res.set_content(icon_, "image/x-icon");
    });

    server_->Get("/frame.jpg", [this](const httplib::Request& req, httplib::Response& res) {
        const uint64_t after =
            req.has_param("after") ? parseSequence(req.get_param_value("after")) : 0;
        const std::shared_ptr<const PreviewFrame> frame = feed_.waitNewer(after, kPictureWait);
        if (!frame) return refuse(res, 503, "No frame\n");
        res.set_header("X-Frame-Sequence", std::to_string(frame->sequence));
        res.set_content(pictureOf(*frame, wantsInput(req)), "image/jpeg");
    });

    server_->Get("/stream", [this](const httplib::Request& req, httplib::Response& res) {
        if (openStreams_.fetch_add(1) >= limits_.streams) {
            openStreams_.fetch_sub(1);
            return refuse(res, 503, "Too many streams\n");
        }
        const bool input = wantsInput(req);
        res.set_chunked_content_provider(
            std::string("multipart/x-mixed-replace; boundary=") + kBoundary,
            [this, input, last = uint64_t{0}](size_t, httplib::DataSink& sink) mutable {
                if (stopping_.load()) return false;
                const std::shared_ptr<const PreviewFrame> frame =
                    feed_.waitNewer(last, kStreamPoll);
                if (!frame) return !stopping_.load() && !feed_.closed();
                last = frame->sequence;
                const std::string& jpeg = pictureOf(*frame, input);
                std::string part = std::string("--") + kBoundary +
                                   "\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                                   std::to_string(jpeg.size()) +
                                   "\r\nX-Frame-Sequence: " + std::to_string(frame->sequence) +
                                   "\r\n\r\n";
                part += jpeg;
                part += "\r\n";
                // A write that fails (the viewer left) or times out (it stopped
                // reading) ends the stream; frames never pile up for it.
                return sink.write(part.data(), part.size());
            },
            [this](bool) { openStreams_.fetch_sub(1); });
    });

    server_->Get(
        R"(/help/([0-9]{1,9}))", [this](const httplib::Request& req, httplib::Response& res) {
            const std::optional<ServedFile> page = api_.helpPage(std::stoul(req.matches[1].str()));
            if (!page) return refuse(res, 404, "Not found\n");
            // A help page is a document only: no script of its own, and in a
            // sandbox, so that nothing in it can act as the studio's page. Its
            // own styles are let in: this policy replaces the page's one.
            res.headers.erase("Content-Security-Policy");
            res.set_header("Content-Security-Policy",
                           "default-src 'none'; img-src 'self' data:; style-src 'unsafe-inline'; "
                           "sandbox; frame-ancestors 'none'");
            res.set_content(page->body, page->contentType);
        });

    server_->Get(R"(/api/([a-z-]+))", [this](const httplib::Request& req, httplib::Response& res) {
        ApiReply reply = api_.get(req.matches[1].str());
        res.status = reply.status;
        res.set_content(reply.json, "application/json");
    });
    server_->Post(R"(/api/([a-z-]+))", [this](const httplib::Request& req, httplib::Response& res) {
        ApiReply reply = api_.post(req.matches[1].str(), req.body);
        res.status = reply.status;
        res.set_content(reply.json, "application/json");
    });
}

int StudioServer::bind(int port) {
    port_ = port == 0 ? server_->bind_to_any_port(kLoopback)
                      : (server_->bind_to_port(kLoopback, port) ? port : -1);
    if (port_ <= 0) throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port));
    // The library listens with a short queue; the door takes connections as
    // fast as they come, a longer queue covers a burst.
    ::listen(server_->listeningSocket(), SOMAXCONN);
    door_ = std::make_unique<ConnectionDoor>(
        server_->listeningSocket(),
        DoorLimits{limits_.connections, limits_.connectionsPerClient, limits_.headDeadline},
        [this](const RequestHead& head) {
            return isLoopbackHost(head.host, port_) && head.hasToken &&
                   tokensEqual(head.token, token_);
        },
        [this](Connection connection) {
            std::lock_guard lock(queueMutex_);
            queue_.push_back(std::move(connection));
            queued_.notify_one();
        });
    return port_;
}

void StudioServer::run() {
    if (!door_) return;
    std::vector<std::thread> workers;
    for (int i = 0; i < limits_.threads; ++i) workers.emplace_back([this] { work(); });
    door_->run();
    {
        std::lock_guard lock(queueMutex_);
        ending_ = true;
    }
    queued_.notify_all();
    for (std::thread& worker : workers) worker.join();
    for (const Connection& connection : queue_) ::close(connection.fd);
    queue_.clear();
    server_->closeListeningSocket();
}

void StudioServer::work() {
    for (;;) {
        Connection connection;
        {
            std::unique_lock lock(queueMutex_);
            queued_.wait(lock, [this] { return ending_ || !queue_.empty(); });
            if (ending_) return;
            connection = std::move(queue_.front());
            queue_.pop_front();
        }
        SocketStream stream(connection.fd, std::move(connection.bytes), kBodyReadTimeout,
                            std::chrono::seconds(limits_.writeTimeoutSeconds));
        const bool keepOpen = server_->serveOne(stream, stopping_.load()) && !stopping_.load();
        connection.bytes = stream.takeUnread();
        door_->giveBack(std::move(connection), keepOpen);
    }
}

void StudioServer::stop() {
    stopping_.store(true);
    // Streams and picture requests waiting for a frame end now, not when their
    // wait runs out: no frame is served after this.
    feed_.close();
    if (door_) door_->stop();
}

std::string StudioServer::address() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/?token=" + token_;
}

}  // namespace zk::studio
