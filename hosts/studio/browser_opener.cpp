#include "hosts/studio/browser_opener.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

extern char** environ;

namespace zk::studio {
namespace {

constexpr char kFolderPrefix[] = "zkefx-studio-open-";

// The user's runtime folder where the session has one (only the user may
// enter it), else the temporary folder.
std::filesystem::path pageBase() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code error;
    return runtime && *runtime && std::filesystem::is_directory(runtime, error)
               ? std::filesystem::path(runtime)
               : std::filesystem::temp_directory_path();
}

// Removes the page folders of this user's studios that were killed: their
// page's lock is free. A folder without its page yet belongs to a studio
// that is starting.
void removeLeftPages(const std::filesystem::path& base) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(base, error)) {
        if (!entry.path().filename().string().starts_with(kFolderPrefix)) continue;
        struct stat folder {};
        if (::lstat(entry.path().c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode) ||
            folder.st_uid != ::getuid())
            continue;
        const std::string page = (entry.path() / "studio.html").string();
        const int fd = ::open(page.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        const bool left = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        ::close(fd);
        std::error_code ignored;
        if (left) std::filesystem::remove_all(entry.path(), ignored);
    }
}

// The address goes into an attribute and a link: it holds only the
// characters of an http address with a hexadecimal token, none of which
// HTML would read as markup.
std::string forwardingPage(const std::string& address) {
    return "<!doctype html>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"referrer\" content=\"no-referrer\">\n"
           "<meta http-equiv=\"refresh\" content=\"0; url=" +
           address +
           "\">\n<title>zkefx studio</title>\n"
           "<p><a href=\"" +
           address + "\">Open the studio</a></p>\n";
}

bool writeAll(int fd, const std::string& text) {
    for (size_t done = 0; done < text.size();) {
        const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
        if (wrote < 0) return false;
        done += static_cast<size_t>(wrote);
    }
    return true;
}

}  // namespace

ForwardPage::~ForwardPage() {
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    if (fd_ >= 0) ::close(fd_);
}

std::optional<ForwardPage> openInBrowser(const std::string& address) {
    const std::filesystem::path base = pageBase();
    removeLeftPages(base);
    std::string folder = (base / (std::string(kFolderPrefix) + "XXXXXX")).string();
    if (!mkdtemp(folder.data())) return std::nullopt;  // mode 0700
    ForwardPage page(folder);
    const std::string path = page.path();
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return std::nullopt;
    page.hold(fd);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !writeAll(fd, forwardingPage(address)))
        return std::nullopt;

    std::string program = "xdg-open";
    std::string argument = path;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv, environ) != 0)
        return std::nullopt;
    // The opener's exit is collected so that it leaves no zombie behind.
    std::thread([child] {
        int status = 0;
        waitpid(child, &status, 0);
    }).detach();
    return page;
}

}  // namespace zk::studio
