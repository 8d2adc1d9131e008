#pragma once
// Opens the studio's address with the desktop's opener (xdg-open), started
// with an argument vector, never through a shell. The address carries the
// token, and every user of the machine can read every command line: the
// opener is handed a page in a folder only this user can enter, which
// forwards the browser to the address.

#include <optional>
#include <string>
#include <utility>

namespace zk::studio {

// The forwarding page: removed with its folder when this object goes. The
// page stays locked meanwhile; a page whose lock is free was left by a studio
// that was killed, and the next studio to open a browser removes it.
class ForwardPage {
  public:
    explicit ForwardPage(std::string folder) : folder_(std::move(folder)) {}
    ~ForwardPage();
    ForwardPage(ForwardPage&& other) noexcept
        : folder_(std::move(other.folder_)), fd_(std::exchange(other.fd_, -1)) {
        other.folder_.clear();
    }
    ForwardPage(const ForwardPage&) = delete;
    ForwardPage& operator=(const ForwardPage&) = delete;
    ForwardPage& operator=(ForwardPage&&) = delete;

    std::string path() const { return folder_ + "/studio.html"; }
    // Takes the page's descriptor, which holds the lock.
    void hold(int fd) { fd_ = fd; }

  private:
    std::string folder_;
    int fd_ = -1;
};

// Writes the forwarding page (mode 0600 in a fresh folder of mode 0700) and
// starts the opener on it. Nothing when the page cannot be written or the
// opener cannot be started; the page must live until the browser has read it.
std::optional<ForwardPage> openInBrowser(const std::string& address);

}  // namespace zk::studio
