// The studio's requests as a browser or anyone else on the machine may send
// them: the bytes go over a real loopback connection to the studio's server
// (its door, its workers, its routes) with frames flowing and the JSON bodies
// handed to an API that reads them as the studio does, "{TOKEN}" and "{PORT}"
// in an input standing for the server's token and port. Nothing crashes or
// hangs, and only a request that carries the token and a loopback Host header
// of the server's port is ever answered with success.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "fuzz/fuzz_support.h"
#include "hosts/studio/studio_server.h"

namespace {

constexpr char kToken[] = "0123456789abcdef0123456789abcdef";

// Reads a body as the studio reads an action: JSON that must be an object
// naming its filter by number; answers what it read.
class ReadingApi : public zk::studio::StudioApi {
  public:
    zk::studio::ApiReply get(std::string_view name) override {
        return {200, nlohmann::json{{"get", std::string(name)}}.dump()};
    }
    zk::studio::ApiReply post(std::string_view name, const std::string& body) override {
        const nlohmann::json request = nlohmann::json::parse(body, nullptr, false);
        if (!request.is_object() || !request.contains("filter") ||
            !request["filter"].is_number_unsigned())
            return {400, R"({"error":"an action names its filter by number"})"};
        return {200, nlohmann::json{{"post", std::string(name)}, {"request", request}}.dump(
                         -1, ' ', false, nlohmann::json::error_handler_t::replace)};
    }
};

struct Running {
    zk::studio::FrameFeed feed;
    ReadingApi api;
    std::unique_ptr<zk::studio::StudioServer> server;
    int port = 0;
    std::thread serving, publishing;
};

Running& running() {
    static Running* r = [] {
        auto* made = new Running;
        made->server = std::make_unique<zk::studio::StudioServer>(kToken, made->feed, made->api);
        made->port = made->server->bind(0);
        made->serving = std::thread([made] { made->server->run(); });
        made->publishing = std::thread([made] {
            for (uint64_t sequence = 1;; ++sequence) {
                auto frame = std::make_shared<zk::studio::PreviewFrame>();
                frame->sequence = sequence;
                frame->inputJpeg = frame->outputJpeg = "frame " + std::to_string(sequence);
                made->feed.publish(std::move(frame));
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        return made;
    }();
    return *r;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
}

// Sends the request, ends the sending side and reads the answer for at most
// two seconds (a preview stream never ends by itself).
std::string sendAndRead(int port, const std::string& request) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        for (size_t sent = 0; sent < request.size();) {
            const ssize_t n =
                ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        }
        ::shutdown(fd, SHUT_WR);
        timeval wait{0, 200000};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        char buffer[65536];
        while (std::chrono::steady_clock::now() < end && answer.size() < (1u << 20)) {
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got == 0) break;
            if (got > 0) answer.append(buffer, static_cast<size_t>(got));
        }
    }
    ::close(fd);
    return answer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Running& studio = running();
    std::string request(reinterpret_cast<const char*>(data), size);
    replaceAll(request, "{TOKEN}", kToken);
    replaceAll(request, "{PORT}", std::to_string(studio.port));
    const std::string answer = sendAndRead(studio.port, request);
    if (!answer.empty() && !answer.starts_with("HTTP/1.1 "))
        zk::fuzz::fail("an answer that is not HTTP");
    if (answer.starts_with("HTTP/1.1 2")) {
        const std::string port = std::to_string(studio.port);
        if (request.find(kToken) == std::string::npos) zk::fuzz::fail("success without the token");
        // Host names compare in any case, as the server compares them.
        std::string lower = request;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (lower.find("127.0.0.1:" + port) == std::string::npos &&
            lower.find("localhost:" + port) == std::string::npos)
            zk::fuzz::fail("success without a loopback Host header");
    }
    return 0;
}
