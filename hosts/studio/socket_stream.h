#pragma once
// One request's view of a connection for the HTTP library: reads come first
// from the bytes the door already took off the socket, then from the socket;
// what is read beyond the request (the start of the next one) stays in the
// buffer for the door. Every wait is bounded by the stream's timeouts.

#include <httplib.h>

#include <chrono>
#include <string>

namespace zk::studio {

class SocketStream final : public httplib::Stream {
  public:
    SocketStream(int fd, std::string buffered, std::chrono::milliseconds readTimeout,
                 std::chrono::milliseconds writeTimeout);

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    int socket() const override { return fd_; }

    // The bytes read from the socket that no read has taken yet.
    std::string takeUnread();

  private:
    int fd_;
    std::string buffer_;
    size_t offset_ = 0;
    std::chrono::milliseconds readTimeout_, writeTimeout_;
};

}  // namespace zk::studio
