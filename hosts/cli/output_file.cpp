#include "hosts/cli/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "hosts/cli/errors.h"

namespace zk::cli {
namespace {

std::string systemError(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

mode_t currentUmask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

}  // namespace

PendingFile::PendingFile(std::string finalPath) : finalPath_(std::move(finalPath)) {
    const std::filesystem::path target(finalPath_);
    if (target.filename().empty())
        throw Failure("cannot write " + finalPath_ + ": not a file name");
    const std::filesystem::path folder = target.parent_path();
    std::string hidden = ".";
    hidden.append(target.filename().string()).append(".zkefx-XXXXXX");
    const std::string pattern = (folder / hidden).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) throw Failure(systemError("cannot create output", finalPath_));
    tempPath_ = name.data();
    fchmod(fd, 0666 & ~currentUmask());
    close(fd);
}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : finalPath_(std::move(other.finalPath_)),
      tempPath_(std::move(other.tempPath_)),
      committed_(other.committed_) {
    other.committed_ = true;
}

PendingFile::~PendingFile() {
    if (!committed_ && !tempPath_.empty()) std::remove(tempPath_.c_str());
}

void PendingFile::writeAll(const void* data, size_t size) {
    const int fd = open(tempPath_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) throw Failure(systemError("cannot write", finalPath_));
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const std::string message = systemError("cannot write", finalPath_);
            close(fd);
            throw Failure(message);
        }
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    if (close(fd) != 0) throw Failure(systemError("cannot write", finalPath_));
}

void PendingFile::commit() {
    if (std::rename(tempPath_.c_str(), finalPath_.c_str()) != 0)
        throw Failure(systemError("cannot write", finalPath_));
    committed_ = true;
}

}  // namespace zk::cli
