// The studio's server on a real loopback socket, without a browser: who is let
// in, and how the preview stream treats many, vanishing and slow viewers.

#include "hosts/studio/studio_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <thread>
#include <vector>

#include "hosts/studio/access_guard.h"

namespace zk::studio {
namespace {

using namespace std::chrono_literals;

// Answers /api/NAME with what it was asked.
class EchoApi : public StudioApi {
  public:
    ApiReply get(std::string_view name) override {
        return {200, "{\"get\":\"" + std::string(name) + "\"}"};
    }
    ApiReply post(std::string_view name, const std::string& body) override {
        return {201, "{\"post\":\"" + std::string(name) + "\",\"body\":" + body + "}"};
    }
    // Help page 3 only.
    std::optional<ServedFile> helpPage(size_t index) override {
        if (index != 3) return std::nullopt;
        return ServedFile{"<style>h1{color:red}</style><h1>Help</h1>", "text/html"};
    }
};

// A server on a free port with a thread publishing numbered frames.
class ServerFixture : public ::testing::Test {
  protected:
    // Binding to port 0 lets the system pick a free port, and bind() returns it before the serving
    // thread starts, so port_ is known to client() from then on. Arguments left out give default
    // limits and 1000-byte pictures every 5 ms.
    void start(ServerLimits limits = {}, size_t pictureBytes = 1000,
               std::chrono::milliseconds period = 5ms) {
        server_ = std::make_unique<StudioServer>(token_, feed_, api_, limits);
        port_ = server_->bind(0);
        serving_ = std::thread([this] { server_->run(); });
        // The thread takes copies of pictureBytes and period because start() returns while it
        // still runs. Each round publishes a new frame object, numbered from 1 without gaps, so
        // any gap a viewer sees comes from the streaming side.
        publishing_ = std::thread([this, pictureBytes, period] {
            for (uint64_t sequence = 1; !stop_.load(); ++sequence) {
                auto frame = std::make_shared<PreviewFrame>();
                frame->sequence = sequence;
                // The input picture carries its own sequence number, so a test can match a body to
                // its header. The output picture is plain filler whose size sets the load.
                frame->inputJpeg = "in" + std::to_string(sequence);
                frame->outputJpeg = std::string(pictureBytes, 'o');
                feed_.publish(std::move(frame));
                std::this_thread::sleep_for(period);
            }
        });
        // Waits until the server answers at all: the request has no token, so a 403 ends the loop
        // as well as a page would. The pauses add up to at most 2 s; after that start() returns
        // anyway and the test's first request fails.
        for (int i = 0; i < 200 && !client().Get("/"); ++i) std::this_thread::sleep_for(10ms);
    }
    // The publisher ends first, then stop() makes run() return so that the serving thread can be
    // joined. Destroying a std::thread that is still joinable ends the process, hence both joins;
    // the checks cover tests that never started or have already joined.
    void TearDown() override {
        stop_.store(true);
        if (publishing_.joinable()) publishing_.join();
        if (server_) server_->stop();
        if (serving_.joinable()) serving_.join();
    }
    // Each call makes a new client, so requests share no connection. The 5 s read timeout also
    // bounds how long a request may be held while it waits for a later frame.
    httplib::Client client() {
        httplib::Client c("127.0.0.1", port_);
        c.set_connection_timeout(2);
        c.set_read_timeout(5);
        return c;
    }
    // Turns "/" into "/?token=T" and "/frame.jpg?side=in" into "/frame.jpg?side=in&token=T".
    std::string withToken(const std::string& path) const {
        return path + (path.find('?') == std::string::npos ? "?" : "&") + "token=" + token_;
    }

    // The feed, the API and the token come before server_, so the server built from them is
    // destroyed before they are. GoogleTest makes a new fixture for each test, so each test has
    // its own token and port.
    const std::string token_ = makeToken();
    FrameFeed feed_;
    EchoApi api_;
    std::unique_ptr<StudioServer> server_;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread serving_, publishing_;
};

// A plain socket, for viewers that leave or stop reading.
class RawClient {
  public:
    RawClient(int port, const std::string& request) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A small receive buffer fills quickly when this viewer does not read.
        int small = 4096;
        setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        if (connected_) (void)!write(fd_, request.data(), request.size());
    }
    ~RawClient() { close(); }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    bool connected() const { return connected_; }
    void send(const std::string& bytes) {
        if (fd_ >= 0) (void)!::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
    // Reads until `text` has arrived (true) or the peer closes or 5 s pass (false).
    bool readUntil(const std::string& text) {
        const auto end = std::chrono::steady_clock::now() + 5s;
        while (received_.find(text, searched_) == std::string::npos) {
            if (std::chrono::steady_clock::now() > end) return false;
            timeval wait{0, 100000};
            setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
            char buffer[4096];
            const ssize_t got = read(fd_, buffer, sizeof buffer);
            if (got == 0) return false;
            if (got > 0) received_.append(buffer, static_cast<size_t>(got));
        }
        searched_ = received_.find(text, searched_) + text.size();
        return true;
    }
    // Reads what arrives until the peer closes; false if it stays open for `limit`.
    bool closedWithin(std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            timeval wait{0, 100000};
            setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
            char buffer[65536];
            const ssize_t got = read(fd_, buffer, sizeof buffer);
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) return true;
        }
        return false;
    }
    const std::string& received() const { return received_; }

  private:
    int fd_;
    bool connected_ = false;
    std::string received_;
    size_t searched_ = 0;
};

// The Host line names the loopback address with the server's port because the access guard checks
// it along with the token. The empty line ends the request.
std::string streamRequest(int port, const std::string& token) {
    return "GET /stream?side=out&token=" + token +
           " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
}

// The sequence numbers of the stream parts received, in order.
std::vector<uint64_t> sequencesIn(const std::string& stream) {
    // std::stoull stops at the first character that is no digit, so the number ends at its line's
    // end: "X-Frame-Sequence: 12" followed by a line break gives 12.
    std::vector<uint64_t> sequences;
    const std::string key = "X-Frame-Sequence: ";
    for (size_t at = stream.find(key); at != std::string::npos; at = stream.find(key, at + 1))
        sequences.push_back(std::stoull(stream.substr(at + key.size())));
    return sequences;
}

TEST(AccessGuardTest, TokensAreRandomHexOf128Bits) {
    const std::string a = makeToken(), b = makeToken();
    // 32 hexadecimal digits of 4 bits each make the 128 bits. The comparisons below include a
    // 31-digit prefix and an empty token, so a token that matches as far as it goes is still
    // refused.
    EXPECT_EQ(a.size(), 32u);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(a, b);
    EXPECT_TRUE(tokensEqual(a, a));
    EXPECT_FALSE(tokensEqual(a, b));
    EXPECT_FALSE(tokensEqual(a, a.substr(0, 31)));
    EXPECT_FALSE(tokensEqual("", a));
}

TEST(AccessGuardTest, HostMustBeLoopbackWithTheServersPort) {
    // The name is compared without regard to case, but the port must match as text: "08123" is
    // refused although it is the same number. A name that merely begins with a loopback name is
    // refused, and so are a missing port and the IPv6 loopback address.
    const std::map<std::string, bool> cases = {
        {"127.0.0.1:8123", true},
        {"localhost:8123", true},
        {"LocalHost:8123", true},
        {"127.0.0.1:8124", false},
        {"127.0.0.1", false},
        {"evil.example:8123", false},
        {"127.0.0.1.evil:8123", false},
        {"localhost.evil.example:8123", false},
        {"", false},
        {"[::1]:8123", false},
        {"127.0.0.1:08123", false},
        {"127.0.0.1:8123:8123", false},
    };
    for (const auto& [host, allowed] : cases)
        EXPECT_EQ(isLoopbackHost(host, 8123), allowed) << host;
}

TEST_F(ServerFixture, EveryPathNeedsTheToken) {
    start();
    const char* paths[] = {"/",          "/assets/studio.js", "/api/state",
                           "/frame.jpg", "/stream",           "/nothing-here"};
    for (const char* path : paths) {
        // Four ways to be wrong: no token, an empty one, a well-formed token of someone else, and
        // the right token without its first digit. The unknown path must answer 403 too, not 404,
        // so a caller without the token cannot learn which paths exist.
        for (const std::string& bad : {std::string(path), std::string(path) + "?token=",
                                       std::string(path) + "?token=" + makeToken(),
                                       std::string(path) + "?token=" + token_.substr(1)}) {
            auto res = client().Get(bad.c_str());
            ASSERT_TRUE(res) << bad;
            EXPECT_EQ(res->status, 403) << bad;
            EXPECT_EQ(res->body.find(token_), std::string::npos);
        }
        auto post = client().Post(path, "{}", "application/json");
        ASSERT_TRUE(post);
        EXPECT_EQ(post->status, 403) << path;
    }
    auto page = client().Get(withToken("/").c_str());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    // The page's own files are asked for with the token.
    EXPECT_NE(page->body.find("studio.js?token=" + token_), std::string::npos);
    EXPECT_EQ(page->get_header_value("Referrer-Policy"), "no-referrer");
    auto script = client().Get(withToken("/assets/studio.js").c_str());
    ASSERT_TRUE(script);
    EXPECT_EQ(script->status, 200);
    EXPECT_EQ(script->get_header_value("Content-Type"), "text/javascript; charset=utf-8");
    // With the token, an unknown path gives 404 instead of 403: the token is judged first, the
    // path after it.
    auto missing = client().Get(withToken("/assets/none.js").c_str());
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
    auto other = client().Get(withToken("/etc/passwd").c_str());
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 404);
}

TEST_F(ServerFixture, ForeignHostHeaderIsRefusedEvenWithTheToken) {
    start();
    const std::string port = std::to_string(port_);
    // A foreign name with the right port, a foreign name without a port, and the loopback address
    // with the port one too high.
    for (const std::string& host :
         std::vector<std::string>{"evil.example:" + port, std::string("evil.example"),
                                  "127.0.0.1:" + std::to_string(port_ + 1)}) {
        auto res = client().Get(withToken("/api/state").c_str(), {{"Host", host}});
        ASSERT_TRUE(res) << host;
        EXPECT_EQ(res->status, 403) << host;
        // EchoApi's reply would contain "get", so its absence shows that the request was turned
        // away before it reached the API.
        EXPECT_EQ(res->body.find("get"), std::string::npos);
    }
    auto local = client().Get(withToken("/api/state").c_str(), {{"Host", "localhost:" + port}});
    ASSERT_TRUE(local);
    EXPECT_EQ(local->status, 200);
}

TEST_F(ServerFixture, ApiRequestsReachTheStudio) {
    start();
    auto get = client().Get(withToken("/api/state").c_str());
    ASSERT_TRUE(get);
    EXPECT_EQ(get->status, 200);
    EXPECT_EQ(get->body, "{\"get\":\"state\"}");
    auto post = client().Post(withToken("/api/action").c_str(), "{\"id\":5}", "application/json");
    ASSERT_TRUE(post);
    EXPECT_EQ(post->status, 201);
    EXPECT_EQ(post->body, "{\"post\":\"action\",\"body\":{\"id\":5}}");
    // 2 << 20 is 2,097,152 bytes, or 2 MiB, more than the default limits accept for a body. The
    // 413 is the server's answer; EchoApi would have given 201.
    auto huge = client().Post(withToken("/api/action").c_str(), std::string(2 << 20, ' '),
                              "application/json");
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->status, 413);
}

TEST_F(ServerFixture, SinglePicturesAreNewerThanAsked) {
    start();
    auto first = client().Get(withToken("/frame.jpg?side=in").c_str());
    ASSERT_TRUE(first);
    ASSERT_EQ(first->status, 200);
    const uint64_t seen = std::stoull(first->get_header_value("X-Frame-Sequence"));
    // Header and body must come from the same frame: if the header says 7, the body is "in7".
    EXPECT_EQ(first->body, "in" + std::to_string(seen));
    // Frames come at least 5 ms apart, so 20 more take 100 ms or longer and the request normally
    // has to wait for its picture. With seen = 7 it asks for frames after 27, and 28 is the first
    // that will do.
    auto later = client().Get(withToken("/frame.jpg?after=" + std::to_string(seen + 20)).c_str());
    ASSERT_TRUE(later);
    ASSERT_EQ(later->status, 200);
    EXPECT_GT(std::stoull(later->get_header_value("X-Frame-Sequence")), seen + 20);
    EXPECT_EQ(later->get_header_value("Content-Type"), "image/jpeg");
}

TEST_F(ServerFixture, ConcurrentViewersEachGetTheNewestFrames) {
    start();
    std::vector<std::unique_ptr<RawClient>> viewers;
    // All six viewers are connected before the first is read, so the streams are open side by
    // side.
    for (int i = 0; i < 6; ++i)
        viewers.push_back(std::make_unique<RawClient>(port_, streamRequest(port_, token_)));
    for (auto& viewer : viewers) {
        ASSERT_TRUE(viewer->connected());
        for (int part = 0; part < 10; ++part) ASSERT_TRUE(viewer->readUntil("--zkefxframe"));
    }
    for (auto& viewer : viewers) {
        EXPECT_NE(viewer->received().find("multipart/x-mixed-replace; boundary=zkefxframe"),
                  std::string::npos);
        const std::vector<uint64_t> sequences = sequencesIn(viewer->received());
        // Ten boundaries prove nine complete parts; the headers of the tenth may not have arrived
        // yet. The numbers must rise strictly, so no frame is sent twice, but gaps are allowed.
        ASSERT_GE(sequences.size(), 9u);
        for (size_t i = 1; i < sequences.size(); ++i) EXPECT_GT(sequences[i], sequences[i - 1]);
    }
    // Meanwhile the API still answers.
    auto state = client().Get(withToken("/api/state").c_str());
    ASSERT_TRUE(state);
    EXPECT_EQ(state->status, 200);
}

TEST_F(ServerFixture, ViewersThatLeaveMidStreamFreeTheirPlace) {
    start({.threads = 8, .streams = 2});
    {
        RawClient a(port_, streamRequest(port_, token_)), b(port_, streamRequest(port_, token_));
        // Waiting for a first part from both makes sure that they hold the two places before the
        // third viewer asks. Otherwise the third could be let in ahead of one of them.
        ASSERT_TRUE(a.readUntil("--zkefxframe"));
        ASSERT_TRUE(b.readUntil("--zkefxframe"));
        RawClient third(port_, streamRequest(port_, token_));
        ASSERT_TRUE(third.readUntil("\r\n\r\n"));
        EXPECT_NE(third.received().find("503"), std::string::npos);
    }  // both leave in the middle of the stream
    // Their streams end at the next frame they fail to take; then there is room again.
    bool admitted = false;
    // Up to 50 tries with 50 ms between them give the server about 2.5 s to notice that the two
    // are gone. rfind at position 0 tests how the reply begins; a refused try fails there and does
    // not wait for a frame.
    for (int attempt = 0; attempt < 50 && !admitted; ++attempt) {
        RawClient again(port_, streamRequest(port_, token_));
        admitted = again.readUntil("\r\n\r\n") && again.received().rfind("HTTP/1.1 200", 0) == 0 &&
                   again.readUntil("--zkefxframe");
        if (!admitted) std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(admitted);
}

TEST_F(ServerFixture, SlowViewerSkipsFramesAndOneThatStopsReadingIsDropped) {
    // Pictures of 512 KiB every 5 ms: far more than a viewer reading slowly takes,
    // and few of them fit into the sockets' buffers.
    start({.threads = 8, .streams = 4, .writeTimeoutSeconds = 1}, 512 << 10, 5ms);
    RawClient slow(port_, streamRequest(port_, token_));
    RawClient stalled(port_, streamRequest(port_, token_));
    ASSERT_TRUE(stalled.readUntil("--zkefxframe"));
    // One part every 100 ms for 2.5 s, while the stalled viewer reads nothing.
    for (int part = 0; part < 25; ++part) {
        // Reading one part every 100 ms takes about 10 frames a second while up to 200 are
        // published, so this viewer must miss some. The 25 rounds last at least 2.5 s, well past
        // the stalled viewer's write timeout of 1 s.
        ASSERT_TRUE(slow.readUntil("X-Frame-Sequence"));
        std::this_thread::sleep_for(100ms);
    }
    const std::vector<uint64_t> sequences = sequencesIn(slow.received());
    ASSERT_GE(sequences.size(), 25u);
    // It was sent what was newest whenever it could take more: frames were skipped.
    bool skipped = false;
    // One gap is enough: after 7, an 8 means nothing was skipped, while a 9 is greater than 7 + 1
    // and sets the flag.
    for (size_t i = 1; i < sequences.size(); ++i) skipped |= sequences[i] > sequences[i - 1] + 1;
    EXPECT_TRUE(skipped);
    // A fast viewer meanwhile is not held up by either.
    RawClient fast(port_, streamRequest(port_, token_));
    for (int part = 0; part < 20; ++part) ASSERT_TRUE(fast.readUntil("X-Frame-Sequence"));
    // The viewer that took nothing for longer than the write timeout was let
    // go: what it reads now is what the sockets still held, then the end.
    EXPECT_TRUE(stalled.closedWithin(5s));
}

TEST_F(ServerFixture, StopEndsOpenStreamsAndWaitingPictureRequests) {
    start();
    RawClient viewer(port_, streamRequest(port_, token_));
    ASSERT_TRUE(viewer.readUntil("--zkefxframe"));
    // A picture newer than any there will be: it waits 5 s for one, unless the
    // stop answers it first.
    RawClient picture(port_, "GET /frame.jpg?after=999999999&token=" + token_ +
                                 " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                                 "\r\n\r\n");
    std::this_thread::sleep_for(100ms);
    server_->stop();
    EXPECT_TRUE(picture.closedWithin(3s));
    serving_.join();
    EXPECT_TRUE(viewer.closedWithin(3s));
}

TEST_F(ServerFixture, HelpPagesAreTheStudiosOwnWithAPolicyOfTheirOwn) {
    start();
    httplib::Result page = client().Get(withToken("/help/3"));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->body, "<style>h1{color:red}</style><h1>Help</h1>");
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html");
    // One policy, the help page's: its own styles, no scripts, sandboxed.
    EXPECT_EQ(page->get_header_value_count("Content-Security-Policy"), 1u);
    const std::string policy = page->get_header_value("Content-Security-Policy");
    EXPECT_NE(policy.find("sandbox"), std::string::npos);
    EXPECT_NE(policy.find("style-src 'unsafe-inline'"), std::string::npos);
    EXPECT_EQ(policy.find("script-src"), std::string::npos);
    for (const char* path : {"/help/2", "/help/99999999999", "/help/x", "/help/"}) {
        httplib::Result refused = client().Get(withToken(path));
        ASSERT_TRUE(refused) << path;
        EXPECT_EQ(refused->status, 404) << path;
    }
    EXPECT_EQ(client().Get("/help/3")->status, 403);
}

// Clients that send their heads a byte at a time, more of them than there are
// workers and than one client may keep open: they wait at the door, never in
// a worker, and the longest-waiting make room for new ones.
TEST_F(ServerFixture, SlowClientsHoldNoWorkerAndRealRequestsAreAnswered) {
    start({.threads = 4});
    std::vector<std::unique_ptr<RawClient>> slow;
    for (int i = 0; i < 150; ++i)
        slow.push_back(std::make_unique<RawClient>(port_, "GET /api/state HTTP/1.1\r\nHo"));
    std::atomic<bool> trickling{true};
    std::thread trickle([&] {
        while (trickling.load()) {
            for (auto& client : slow) client->send("s");
            std::this_thread::sleep_for(100ms);
        }
    });
    std::chrono::steady_clock::duration longest{};
    for (int i = 0; i < 10; ++i) {
        const auto begin = std::chrono::steady_clock::now();
        auto res = client().Get(withToken("/api/state").c_str());
        longest = std::max(longest, std::chrono::steady_clock::now() - begin);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
        std::this_thread::sleep_for(50ms);
    }
    trickling.store(false);
    trickle.join();
    std::printf("longest answer among slow clients: %.1f ms\n",
                std::chrono::duration<double, std::milli>(longest).count());
    EXPECT_LT(longest, 1s);
}

// The Host header and the token are checked before any worker is involved,
// and a head that does not arrive in time loses its connection.
TEST_F(ServerFixture, TheDoorRefusesAndDeadlinesWithoutAWorker) {
    start({.threads = 1, .streams = 1, .headDeadline = 300ms});
    RawClient viewer(port_, streamRequest(port_, token_));  // holds the only worker
    ASSERT_TRUE(viewer.readUntil("--zkefxframe"));
    for (const std::string& request :
         {"GET /api/state HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n\r\n",
          "GET /api/state?token=" + token_ +
              " HTTP/1.1\r\nHost: evil.example:" + std::to_string(port_) + "\r\n\r\n",
          "POST /api/action HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
              "\r\nContent-Length: 5\r\n\r\n{\"a\"}"}) {
        RawClient refused(port_, request);
        ASSERT_TRUE(refused.readUntil("\r\n\r\n")) << request;
        EXPECT_TRUE(refused.received().starts_with("HTTP/1.1 403")) << refused.received();
        EXPECT_TRUE(refused.closedWithin(2s));
    }
    RawClient partial(port_, "GET /?token=" + token_ + " HTTP/1.1\r\nHost: 127");
    EXPECT_TRUE(partial.closedWithin(2s));
    EXPECT_TRUE(viewer.readUntil("--zkefxframe"));  // the stream went on meanwhile
}

TEST_F(ServerFixture, APortInUseIsRefused) {
    start();
    FrameFeed feed;
    EchoApi api;
    // The second server has its own feed and API, so the port is all that the two share. The first
    // still holds it, and bind() must report that by throwing instead of returning some other
    // port.
    StudioServer second(makeToken(), feed, api);
    EXPECT_THROW(second.bind(port_), std::runtime_error);
}

}  // namespace
}  // namespace zk::studio
