#include "hosts/cli/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string_view>
#include <utility>

#include "hosts/cli/errors.h"

namespace zk::cli {
namespace {

constexpr std::string_view kTemporaryMark = ".zkefx-";
constexpr size_t kRandomLetters = 6;

std::string systemError(const std::string& what, const std::string& path, int error = errno) {
    return what + " " + path + ": " + std::strerror(error);
}

// ".NAME.zkefx-"
std::string temporaryPrefix(const std::string& baseName) {
    return "." + baseName + std::string(kTemporaryMark);
}

std::string randomTemporaryName(const std::string& baseName) {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::string name = temporaryPrefix(baseName);
    for (size_t i = 0; i < kRandomLetters; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
    return name;
}

bool lockedByUs(int fd) {
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

// A named temporary, for folders whose file system has no unnamed files: created
// once, never followed through a link, locked before anyone could take it for a
// leftover (a cleaner that got there first removes it, and we take another name).
int createNamedTemporary(int dirFd, const std::string& baseName, std::string& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = randomTemporaryName(baseName);
        const int fd =
            ::openat(dirFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return -1;
        }
        struct stat st {};
        if (lockedByUs(fd) && ::fstat(fd, &st) == 0 && st.st_nlink > 0) return fd;
        ::close(fd);
    }
    errno = EEXIST;
    return -1;
}

// Gives the unnamed file `fd` the name `name` in the folder.
int linkUnnamed(int fd, int dirFd, const std::string& name) {
    if (::linkat(fd, "", dirFd, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
    if (errno != EPERM && errno != ENOENT && errno != EINVAL) return -1;
    // Linking by descriptor needs a privilege; the descriptor's entry in /proc does not.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), dirFd, name.c_str(), AT_SYMLINK_FOLLOW);
}

bool exchangeUnsupported(int error) {
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

}  // namespace

int removeLeftoverTemporaries(int dirFd, const std::string& baseName) {
    const std::string prefix = temporaryPrefix(baseName);
    const int listingFd = ::dup(dirFd);
    if (listingFd < 0) return 0;
    DIR* listing = ::fdopendir(listingFd);
    if (!listing) {
        ::close(listingFd);
        return 0;
    }
    int removed = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (!name.starts_with(prefix) || name.size() != prefix.size() + kRandomLetters) continue;
        const int fd =
            ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held {
        }, named{};
        // A free lock: the render that wrote it has ended. The name must still be
        // the file we locked, so that a file just made under it is never taken.
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && lockedByUs(fd) &&
            ::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == held.st_dev && named.st_ino == held.st_ino &&
            ::unlinkat(dirFd, entry->d_name, 0) == 0)
            ++removed;
        ::close(fd);
    }
    ::closedir(listing);
    return removed;
}

PendingFile::PendingFile(std::string finalPath) : finalPath_(std::move(finalPath)) {
    const std::filesystem::path target(finalPath_);
    baseName_ = target.filename().string();
    if (baseName_.empty() || baseName_ == "." || baseName_ == "..")
        throw Failure("cannot write " + finalPath_ + ": not a file name");
    folder_ = target.parent_path().empty() ? "." : target.parent_path().string();
    dirFd_ = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd_ < 0) throw Failure(systemError("cannot create output", finalPath_));
    removeLeftoverTemporaries(dirFd_, baseName_);
    // An unnamed file: nothing of it is visible until it is published, and nothing
    // stays behind if the process dies.
    fd_ = ::openat(dirFd_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
        lockedByUs(fd_);
        return;
    }
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)
        fd_ = createNamedTemporary(dirFd_, baseName_, tempName_);
    if (fd_ < 0) {
        const int error = errno;
        ::close(dirFd_);
        throw Failure(systemError("cannot create output", finalPath_, error));
    }
}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : finalPath_(std::move(other.finalPath_)),
      folder_(std::move(other.folder_)),
      baseName_(std::move(other.baseName_)),
      dirFd_(std::exchange(other.dirFd_, -1)),
      fd_(std::exchange(other.fd_, -1)),
      tempName_(std::exchange(other.tempName_, {})) {}

bool PendingFile::keepModeOf(const struct stat& replaced) {
    // A parked file took the mode when it was parked: nothing is changed by name.
    return fd_ < 0 || ::fchmod(fd_, replaced.st_mode & 07777) == 0;
}

PendingFile::~PendingFile() {
    if (!tempName_.empty()) {
        if (dirFd_ < 0) dirFd_ = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd_ >= 0) ::unlinkat(dirFd_, tempName_.c_str(), 0);
    }
    if (fd_ >= 0) ::close(fd_);
    if (dirFd_ >= 0) ::close(dirFd_);
}

void PendingFile::writeAll(const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd_, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw Failure(systemError("cannot write", finalPath_, n < 0 ? errno : ENOSPC));
        bytes += n;
        size -= static_cast<size_t>(n);
    }
}

void PendingFile::prepareName() {
    if (fd_ < 0) return;  // parked: named already
    // The output is published whole by a rename; like other media tools the
    // command leaves writing it back to the disk to the kernel instead of
    // waiting for it (a 1080p Y4M of 100 frames would wait half a second for the
    // disk). Settings hives, which are small and hold the user's state, are
    // still synced before they replace the old file.
    for (int attempt = 0; tempName_.empty(); ++attempt) {
        const std::string name = randomTemporaryName(baseName_);
        if (linkUnnamed(fd_, dirFd_, name) == 0) {
            tempName_ = name;
        } else if (errno != EEXIST || attempt >= 100) {
            throw Failure(systemError("cannot write", finalPath_));
        }
    }
}

int PendingFile::folderFd() {
    if (dirFd_ < 0) dirFd_ = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd_ < 0) throw Failure(systemError("cannot write", finalPath_));
    return dirFd_;
}

void PendingFile::park() {
    struct stat st {};
    if (::fstatat(folderFd(), baseName_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(st.st_mode) && !keepModeOf(st))
        throw Failure(systemError("cannot write", finalPath_));
    prepareName();
    ::close(fd_);
    ::close(dirFd_);
    fd_ = dirFd_ = -1;
}

void PendingFile::commit() {
    Publication publication({this});
    publication.confirm();
}

Publication::Publication(const std::vector<PendingFile*>& files) {
    // Every name is looked at before any file moves: a folder or a device under an
    // output name fails the whole publication, and a replaced file's mode is kept.
    std::vector<bool> exists;
    for (PendingFile* file : files) {
        struct stat st {};
        const bool found =
            ::fstatat(file->folderFd(), file->baseName_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        if (found && S_ISDIR(st.st_mode))
            throw Failure("cannot write " + file->finalPath_ + ": it is a folder");
        if (found && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
            throw Failure("cannot write " + file->finalPath_ + ": not a regular file");
        if (found && S_ISREG(st.st_mode) && !file->keepModeOf(st))
            throw Failure(systemError("cannot write", file->finalPath_));
        exists.push_back(found);
    }
    for (PendingFile* file : files) file->prepareName();
    try {
        for (size_t i = 0; i < files.size(); ++i) {
            PendingFile& file = *files[i];
            const char* from = file.tempName_.c_str();
            const char* to = file.baseName_.c_str();
            int rc = -1;
            bool replaced = false, final = false;
            if (!exists[i]) {
                rc = ::renameat2(file.folderFd(), from, file.folderFd(), to, RENAME_NOREPLACE);
                if (rc != 0 && errno == EEXIST) exists[i] = true;  // appeared meanwhile
            }
            if (exists[i]) {
                rc = ::renameat2(file.folderFd(), from, file.folderFd(), to, RENAME_EXCHANGE);
                replaced = rc == 0;
            }
            // A file system that cannot exchange: replace, which cannot be undone.
            if (rc != 0 && exchangeUnsupported(errno)) {
                rc = ::renameat(file.folderFd(), from, file.folderFd(), to);
                final = exists[i];
            }
            if (rc != 0) throw Failure(systemError("cannot write", file.finalPath_));
            if (!replaced) file.tempName_.clear();
            moved_.push_back({&file, replaced, final});
        }
    } catch (...) {
        undo();
        throw;
    }
}

Publication::~Publication() {
    if (!confirmed_) undo();
}

void Publication::undo() {
    for (auto it = moved_.rbegin(); it != moved_.rend(); ++it) {
        PendingFile& file = *it->file;
        if (it->replaced) {
            // The older file returns to its name; the new one goes back to the
            // temporary name, which its PendingFile removes.
            ::renameat2(file.folderFd(), file.tempName_.c_str(), file.folderFd(),
                        file.baseName_.c_str(), RENAME_EXCHANGE);
        } else if (!it->final) {
            ::unlinkat(file.folderFd(), file.baseName_.c_str(), 0);
        }
    }
    moved_.clear();
}

void Publication::confirm() {
    for (const Moved& m : moved_) {
        if (m.replaced) ::unlinkat(m.file->folderFd(), m.file->tempName_.c_str(), 0);
        m.file->tempName_.clear();
        ::fsync(m.file->folderFd());
    }
    confirmed_ = true;
}

}  // namespace zk::cli
