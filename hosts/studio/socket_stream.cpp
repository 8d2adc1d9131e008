/*
 * Gives the HTTP library a blocking-style stream over a socket, with each wait done by poll. Reads
 * drain buffer_ from offset_ and go to the socket once it is used up; writes go straight to the
 * socket. The descriptor is borrowed: nothing here closes it. After the request, takeUnread hands
 * over what the library left in the buffer.
 */
#include "hosts/studio/socket_stream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace zk::studio {
namespace {

constexpr size_t kReadChunk = 4096;

bool waitFor(int fd, short events, std::chrono::milliseconds timeout) {
    pollfd entry{fd, events, 0};
    for (;;) {
        const int ready = ::poll(&entry, 1, static_cast<int>(timeout.count()));
        if (ready < 0 && errno == EINTR) continue;
        // Hang-ups and socket errors count as ready as well; the recv or send that follows reports
        // them.
        return ready > 0;
    }
}

// For a family other than IPv4 and IPv6 the ip becomes empty and the port keeps its value.
void addressOf(const sockaddr_storage& address, std::string& ip, int& port) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        port = ntohs(v4.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        port = ntohs(v6.sin6_port);
    }
    ip = text;
}

}  // namespace

SocketStream::SocketStream(int fd, std::string buffered, std::chrono::milliseconds readTimeout,
                           std::chrono::milliseconds writeTimeout)
    : fd_(fd),
      buffer_(std::move(buffered)),
      readTimeout_(readTimeout),
      writeTimeout_(writeTimeout) {}

bool SocketStream::is_readable() const {
    // Buffered bytes must count first: the socket may stay silent when the whole request is
    // already here.
    return offset_ < buffer_.size() || waitFor(fd_, POLLIN, readTimeout_);
}

bool SocketStream::is_writable() const {
    return waitFor(fd_, POLLOUT, writeTimeout_);
}

ssize_t SocketStream::read(char* ptr, size_t size) {
    if (offset_ == buffer_.size()) {
        buffer_.clear();
        offset_ = 0;
        if (!waitFor(fd_, POLLIN, readTimeout_)) return -1;
        buffer_.resize(kReadChunk);
        ssize_t got;
        while ((got = ::recv(fd_, buffer_.data(), buffer_.size(), 0)) < 0 && errno == EINTR) {
        }
        // The buffer is cut to what arrived, or the zero filling behind it would be read as data.
        // On end of stream (0) or an error (-1) it is left empty.
        buffer_.resize(got > 0 ? static_cast<size_t>(got) : 0);
        if (got <= 0) return got;
    }
    // A caller asking for 60 of 100 buffered bytes gets 60, and the next read gets the other 40
    // without touching the socket.
    const size_t n = std::min(size, buffer_.size() - offset_);
    std::memcpy(ptr, buffer_.data() + offset_, n);
    offset_ += n;
    return static_cast<ssize_t>(n);
}

ssize_t SocketStream::write(const char* ptr, size_t size) {
    if (!is_writable()) return -1;
    ssize_t sent;
    // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a SIGPIPE
    // that would end the process. Fewer bytes than asked may go out; the count tells the caller.
    while ((sent = ::send(fd_, ptr, size, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
    }
    return sent;
}

void SocketStream::get_remote_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        addressOf(address, ip, port);
}

void SocketStream::get_local_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        addressOf(address, ip, port);
}

std::string SocketStream::takeUnread() {
    std::string rest = buffer_.substr(offset_);
    // Emptying the buffer along with the offset keeps the same bytes from being handed out twice.
    buffer_.clear();
    offset_ = 0;
    return rest;
}

}  // namespace zk::studio
