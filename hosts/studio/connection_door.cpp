/*
 * Accepts connections, reads each one up to the end of a request head, and hands it to `serve`
 * once `admits` agrees. One poll loop in `run` does all of this and alone changes the waiting list
 * and the counts per client, so these need no lock. A served connection comes back through
 * `giveBack`, which queues it under a mutex and wakes the loop; it is then closed or waits for its
 * next request. A refused connection gets a short answer and is drained for a while before it is
 * closed. `stop` ends the loop by the same wake-up.
 */
#include "hosts/studio/connection_door.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace zk::studio {
namespace {

using Clock = std::chrono::steady_clock;

// How long a refused connection is drained before it is closed: the client
// gets to read the answer instead of a reset.
constexpr std::chrono::milliseconds kDrainTime{1000};
constexpr size_t kReadChunk = 4096;

// The address without its port is the key by which a client's connections are counted.
std::string peerOf(const sockaddr_storage& address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET)
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text,
                    sizeof text);
    else if (address.ss_family == AF_INET6)
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, text,
                    sizeof text);
    return text;
}

}  // namespace

// The listening socket is made non-blocking because `accept` takes connections until none is left,
// and a blocking call would then hold up the loop. The socket stays the caller's: the destructor
// does not close it.
ConnectionDoor::ConnectionDoor(int listenFd, DoorLimits limits,
                               std::function<bool(const RequestHead&)> admits,
                               std::function<void(Connection)> serve)
    : listenFd_(listenFd),
      limits_(limits),
      admits_(std::move(admits)),
      serve_(std::move(serve)),
      wake_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    ::fcntl(listenFd_, F_SETFL, ::fcntl(listenFd_, F_GETFL) | O_NONBLOCK);
}

ConnectionDoor::~ConnectionDoor() {
    for (Waiting& waiting : waiting_) ::close(waiting.connection.fd);
    if (wake_ >= 0) ::close(wake_);
}

// The flag is set before the wake-up is written, so a loop woken by it finds the flag at its next
// turn.
void ConnectionDoor::stop() {
    {
        std::lock_guard lock(returnsMutex_);
        stopped_ = true;
    }
    const uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
}

// Leaves the counts alone, since they belong to the loop: the connection keeps its client's place
// until takeReturns handles it. After a stop nobody would take it from the queue, so it is closed
// here.
void ConnectionDoor::giveBack(Connection connection, bool keepOpen) {
    {
        std::lock_guard lock(returnsMutex_);
        if (!stopped_) {
            returns_.emplace_back(std::move(connection), keepOpen);
            const uint64_t one = 1;
            (void)!::write(wake_, &one, sizeof one);
            return;
        }
    }
    ::close(connection.fd);
}

// For connections that `admit` has counted, and only on the loop's thread. The entry goes when its
// count reaches zero, so the map holds only clients with open connections.
void ConnectionDoor::close(const Connection& connection) {
    ::close(connection.fd);
    if (auto it = open_.find(connection.peer); it != open_.end() && --it->second <= 0)
        open_.erase(it);
}

void ConnectionDoor::run() {
    std::vector<pollfd> polled;
    for (;;) {
        {
            std::lock_guard lock(returnsMutex_);
            if (stopped_) break;
        }
        // The order is fixed: the listening socket, the wake-up, then the waiting connections, so
        // that waiting connection `i` is at index `i + 2`.
        polled.clear();
        polled.push_back({listenFd_, POLLIN, 0});
        polled.push_back({wake_, POLLIN, 0});
        // Sleeps until the nearest deadline, but for a second at most.
        Clock::time_point next = Clock::now() + std::chrono::seconds(1);
        for (const Waiting& waiting : waiting_) {
            polled.push_back({waiting.connection.fd, POLLIN, 0});
            next = std::min(next, waiting.deadline);
        }
        const auto wait =
            std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now());
        // The cast drops fractions of a millisecond, so one is added: with 0.4 ms left the wait is
        // 1 ms, not a busy turn with 0. A deadline already past gives 0. After EINTR the events
        // are still the zeros set above, so nothing counts as readable.
        if (::poll(polled.data(), polled.size(),
                   static_cast<int>(std::max<int64_t>(wait.count() + 1, 0))) < 0 &&
            errno != EINTR)
            break;

        // The connections that have something to read, or whose time is up.
        const Clock::time_point now = Clock::now();
        std::vector<Waiting> still;
        still.reserve(waiting_.size());
        for (size_t i = 0; i < waiting_.size(); ++i) {
            Waiting& waiting = waiting_[i];
            const bool readable = polled[i + 2].revents != 0;
            // A connection past its deadline is closed even if it has just sent something, so a
            // client cannot hold its place by sending a head byte by byte.
            if ((readable && !readFrom(waiting)) || now >= waiting.deadline) {
                close(waiting.connection);
            } else if (waiting.closing || !readable || !decide(waiting)) {
                // Stays in the list: a refused connection being drained, one with nothing new, or
                // one whose head is incomplete or was refused just now. One that was served has
                // been moved away.
                still.push_back(std::move(waiting));
            }
        }
        waiting_ = std::move(still);

        if (polled[1].revents) {
            // Reading sets the counter back to zero, so several wake-ups are answered by one turn;
            // otherwise poll would return at once each time.
            uint64_t count = 0;
            (void)!::read(wake_, &count, sizeof count);
            takeReturns();
        }
        // New connections come last, because they may add to or remove from the waiting list, and
        // the indices above must match it.
        if (polled[0].revents) accept();
    }
    for (Waiting& waiting : waiting_) close(waiting.connection);
    waiting_.clear();
    std::lock_guard lock(returnsMutex_);
    for (auto& [connection, keep] : returns_) ::close(connection.fd);
    returns_.clear();
}

void ConnectionDoor::takeReturns() {
    // The queue is emptied into a local list so that the mutex is free while `decide` runs: it may
    // call `serve`, and a giveBack from there would lock the same mutex.
    std::vector<std::pair<Connection, bool>> returned;
    {
        std::lock_guard lock(returnsMutex_);
        returned.swap(returns_);
    }
    for (auto& [connection, keepOpen] : returned) {
        if (!keepOpen) {
            close(connection);
            continue;
        }
        Waiting waiting{std::move(connection), Clock::now() + limits_.headDeadline};
        // A next request that came with the last one is decided at once.
        if (!decide(waiting)) waiting_.push_back(std::move(waiting));
    }
}

void ConnectionDoor::accept() {
    for (;;) {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        const int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&address), &length,
                                 SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            // These errors concern a single attempt, so the loop goes on to the next connection.
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;  // nothing more to take now (or out of descriptors: later)
        }
        const int yes = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        admit({fd, peerOf(address), {}});
    }
}

void ConnectionDoor::admit(Connection connection) {
    const auto openFrom = [this](const std::string& peer) {
        const auto found = open_.find(peer);
        return found == open_.end() ? 0 : found->second;
    };
    const auto openInTotal = [this] {
        int total = 0;
        for (const auto& [peer, count] : open_) total += count;
        return total;
    };
    // The total is counted only after the client's own limit has been checked, so a place freed by
    // the first call already counts for the second.
    if (!makeRoom(connection.peer, openFrom(connection.peer), limits_.perClient) ||
        !makeRoom({}, openInTotal(), limits_.connections)) {
        ::close(connection.fd);
        return;
    }
    // The count includes connections being served. It goes up before the next line moves the
    // connection and its peer away.
    ++open_[connection.peer];
    waiting_.push_back({std::move(connection), Clock::now() + limits_.headDeadline});
}

// Frees a place when `count` connections (of `peer`, or of anyone when empty)
// reach `limit`: the refused ones being drained first, then the one waiting
// longest for its head. False when every place is taken by a served connection.
bool ConnectionDoor::makeRoom(const std::string& peer, int count, int limit) {
    if (count < limit) return true;
    auto oldest = waiting_.end();
    for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
        if (!peer.empty() && it->connection.peer != peer) continue;
        if (oldest == waiting_.end() || (it->closing && !oldest->closing) ||
            (it->closing == oldest->closing && it->deadline < oldest->deadline))
            oldest = it;
    }
    if (oldest == waiting_.end()) return false;
    // Closing comes first because it needs the peer's name, which is gone once the entry is
    // erased.
    close(oldest->connection);
    waiting_.erase(oldest);
    return true;
}

// False means the connection is to be closed: the client has ended it or reading failed. One chunk
// is read per turn; poll reports the rest again. What a refused client still sends is read and
// dropped.
bool ConnectionDoor::readFrom(Waiting& waiting) {
    char buffer[kReadChunk];
    const ssize_t got = ::recv(waiting.connection.fd, buffer, sizeof buffer, 0);
    if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    if (got == 0) return false;
    if (!waiting.closing) waiting.connection.bytes.append(buffer, static_cast<size_t>(got));
    return true;
}

// True only when the connection has been moved to `serve`, after which the caller must not use it.
// False leaves it with the caller, either incomplete or already refused.
bool ConnectionDoor::decide(Waiting& waiting) {
    const std::string& bytes = waiting.connection.bytes;
    const std::optional<size_t> length = requestHeadLength(bytes);
    if (!length) {
        if (bytes.size() > kMaxRequestHead) refuse(waiting, "431 Request Header Fields Too Large");
        return false;
    }
    // Only the head is parsed. Bytes after it, such as a body, stay in the connection and go to
    // `serve` with it.
    const std::optional<RequestHead> head =
        parseRequestHead(std::string_view(bytes).substr(0, *length));
    if (!head) {
        refuse(waiting, "400 Bad Request");
        return false;
    }
    if (!admits_(*head)) {
        refuse(waiting, "403 Forbidden");
        return false;
    }
    serve_(std::move(waiting.connection));
    return true;
}

void ConnectionDoor::refuse(Waiting& waiting, const char* statusLine) {
    // Cuts off the code and its space: "403 Forbidden" gives the body "Forbidden" with a line
    // feed, 10 bytes.
    const std::string text = std::string(statusLine).substr(4) + "\n";
    const std::string answer = std::string("HTTP/1.1 ") + statusLine +
                               "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                               std::to_string(text.size()) +
                               "\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n"
                               "Referrer-Policy: no-referrer\r\nConnection: close\r\n\r\n" +
                               text;
    // The answer fits into an empty socket buffer; what does not go is lost with
    // the connection, which is being refused anyway.
    (void)!::send(waiting.connection.fd, answer.data(), answer.size(), MSG_NOSIGNAL);
    ::shutdown(waiting.connection.fd, SHUT_WR);
    // From now on the loop only drains the connection, and makeRoom picks it before those still
    // waiting for a head.
    waiting.closing = true;
    waiting.connection.bytes.clear();
    waiting.deadline = Clock::now() + kDrainTime;
}

}  // namespace zk::studio
