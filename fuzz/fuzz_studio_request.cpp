// The studio's requests as a browser or anyone else on the machine may send
// them: the bytes go over a real loopback connection to a studio serving a
// Maze chain, "{TOKEN}" and "{PORT}" in an input standing for the studio's
// token and port. Nothing crashes or hangs, and only a request that carries
// the token and a loopback Host header of the studio's port is ever answered
// with success.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "fuzz/fuzz_support.h"
#include "hosts/studio/studio.h"
#include "hosts/studio/studio_server.h"

namespace {

constexpr char kToken[] = "0123456789abcdef0123456789abcdef";

struct Running {
    std::unique_ptr<zk::studio::Studio> studio;
    std::unique_ptr<zk::studio::StudioServer> server;
    int port = 0;
    std::thread serving;
};

Running& running() {
    static Running* r = [] {
        auto* made = new Running;
        zk::studio::StudioOptions options;
        options.effects.push_back({"maze", {}});
        options.size = std::pair{32, 24};
        made->studio = std::make_unique<zk::studio::Studio>(options);
        made->server =
            std::make_unique<zk::studio::StudioServer>(kToken, made->studio->feed(), *made->studio);
        made->port = made->server->bind(0);
        made->studio->startPreview();
        made->serving = std::thread([made] { made->server->run(); });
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
std::string exchange(int port, const std::string& request) {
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
    static const bool isolated = (zk::fuzz::isolateRegistry(), true);
    (void)isolated;
    Running& studio = running();
    std::string request(reinterpret_cast<const char*>(data), size);
    replaceAll(request, "{TOKEN}", kToken);
    replaceAll(request, "{PORT}", std::to_string(studio.port));
    const std::string answer = exchange(studio.port, request);
    if (!answer.empty() && !answer.starts_with("HTTP/1.1 "))
        zk::fuzz::fail("an answer that is not HTTP");
    if (answer.starts_with("HTTP/1.1 2")) {
        const std::string port = std::to_string(studio.port);
        if (request.find(kToken) == std::string::npos) zk::fuzz::fail("success without the token");
        if (request.find("127.0.0.1:" + port) == std::string::npos &&
            request.find("ocalhost:" + port) == std::string::npos &&
            request.find("OCALHOST:" + port) == std::string::npos)
            zk::fuzz::fail("success without a loopback Host header");
    }
    return 0;
}
