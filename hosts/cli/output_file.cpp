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
#include <mutex>
#include <random>
#include <string_view>
#include <utility>
#include <vector>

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

std::string randomLetters() {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::string letters;
    for (size_t i = 0; i < kRandomLetters; ++i)
        letters += kLetters[random() % (sizeof kLetters - 1)];
    return letters;
}

std::string randomTemporaryName(const std::string& baseName) {
    return temporaryPrefix(baseName) + randomLetters();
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

// Parked temporaries keep no descriptor, so no lock of their own says that a
// render still owns them. Each process that parks files in a folder holds a
// lock on an owner file there, ".zkefx-ID.owner", for as long as it runs, and
// names its parked temporaries ".NAME.zkefx-ID": a temporary whose owner file
// is locked is a live render's; one whose owner's lock is free was left by a
// render that died.
constexpr std::string_view kOwnerMark = ".zkefx-";
constexpr std::string_view kOwnerSuffix = ".owner";

std::string ownerFileName(std::string_view id) {
    return std::string(kOwnerMark) + std::string(id) + std::string(kOwnerSuffix);
}

// The ID of an owner file's name, or empty.
std::string_view ownerIdOf(std::string_view name) {
    if (!name.starts_with(kOwnerMark) || !name.ends_with(kOwnerSuffix) ||
        name.size() != kOwnerMark.size() + kRandomLetters + kOwnerSuffix.size())
        return {};
    return name.substr(kOwnerMark.size(), kRandomLetters);
}

// The ID at the end of a temporary's name (".NAME.zkefx-ID"), or empty.
std::string_view temporaryIdOf(std::string_view name) {
    if (name.size() < 1 + kTemporaryMark.size() + kRandomLetters + 1 || name.front() != '.')
        return {};
    const std::string_view id = name.substr(name.size() - kRandomLetters);
    if (name.substr(name.size() - kRandomLetters - kTemporaryMark.size(), kTemporaryMark.size()) !=
        kTemporaryMark)
        return {};
    return id;
}

// True while a render holds the lock of the owner file `id` in the folder
// (this process included: its own lock is on another open file).
bool ownerIsAlive(int dirFd, std::string_view id) {
    const std::string name = ownerFileName(id);
    const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const bool alive = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return alive;
}

// Removes the regular file `name` when its lock is free and the name still
// names the file that was locked, so that a file just made under it is never taken.
bool removeIfUnlocked(int dirFd, const char* name) {
    const int fd = ::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat held {
    }, named{};
    const bool removed = ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && lockedByUs(fd) &&
                         ::fstatat(dirFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                         named.st_dev == held.st_dev && named.st_ino == held.st_ino &&
                         ::unlinkat(dirFd, name, 0) == 0;
    ::close(fd);
    return removed;
}

std::vector<std::string> namesIn(int dirFd) {
    std::vector<std::string> names;
    const int listingFd = ::dup(dirFd);
    if (listingFd < 0) return names;
    DIR* listing = ::fdopendir(listingFd);
    if (!listing) {
        ::close(listingFd);
        return names;
    }
    while (const dirent* entry = ::readdir(listing)) names.emplace_back(entry->d_name);
    ::closedir(listing);
    return names;
}

// This process's owner file of each folder it parked files in, locked until
// the process ends and then removed.
class ParkOwners {
  public:
    ~ParkOwners() {
        for (Owner& owner : owners_) {
            ::unlinkat(owner.dirFd, ownerFileName(owner.id).c_str(), 0);
            ::close(owner.fd);
            ::close(owner.dirFd);
        }
    }
    // The owner ID for the folder, made (and the folder's dead renders'
    // leftovers cleaned) on first use; empty when no owner file can be made.
    std::string idFor(int dirFd) {
        struct stat folder {};
        if (::fstat(dirFd, &folder) != 0) return {};
        std::lock_guard lock(mutex_);
        for (const Owner& owner : owners_)
            if (owner.device == folder.st_dev && owner.inode == folder.st_ino) return owner.id;
        removeDeadParkedTemporariesIn(dirFd);
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string id = randomLetters();
            const int fd = ::openat(dirFd, ownerFileName(id).c_str(),
                                    O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0) {
                if (errno == EEXIST) continue;
                return {};
            }
            const int ownDir = ::dup(dirFd);
            if (ownDir < 0 || !lockedByUs(fd)) {
                ::unlinkat(dirFd, ownerFileName(id).c_str(), 0);
                ::close(fd);
                if (ownDir >= 0) ::close(ownDir);
                return {};
            }
            owners_.push_back({folder.st_dev, folder.st_ino, ownDir, fd, id});
            return id;
        }
        return {};
    }

  private:
    struct Owner {
        dev_t device;
        ino_t inode;
        int dirFd;
        int fd;
        std::string id;
    };
    std::mutex mutex_;
    std::vector<Owner> owners_;
};

ParkOwners& parkOwners() {
    static ParkOwners owners;
    return owners;
}

}  // namespace

int removeDeadParkedTemporariesIn(int dirFd) {
    const std::vector<std::string> names = namesIn(dirFd);
    int removed = 0;
    for (const std::string& owner : names) {
        const std::string_view id = ownerIdOf(owner);
        if (id.empty()) continue;
        // Held while its temporaries go, so that no render takes the ID meanwhile.
        const int fd =
            ::openat(dirFd, owner.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && lockedByUs(fd)) {
            for (const std::string& name : names)
                if (name != owner && temporaryIdOf(name) == id &&
                    removeIfUnlocked(dirFd, name.c_str()))
                    ++removed;
            ::unlinkat(dirFd, owner.c_str(), 0);
        }
        ::close(fd);
    }
    return removed;
}

int removeDeadParkedTemporaries(const std::string& outputPath) {
    const std::filesystem::path parent = std::filesystem::path(outputPath).parent_path();
    const int dirFd =
        ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return 0;
    const int removed = removeDeadParkedTemporariesIn(dirFd);
    ::close(dirFd);
    return removed;
}

int removeLeftoverTemporaries(int dirFd, const std::string& baseName) {
    const std::string prefix = temporaryPrefix(baseName);
    int removed = 0;
    for (const std::string& name : namesIn(dirFd)) {
        if (!name.starts_with(prefix) || name.size() != prefix.size() + kRandomLetters) continue;
        // A free lock: the render that wrote it has ended, unless it parked the
        // file and still holds its owner file.
        if (!ownerIsAlive(dirFd, temporaryIdOf(name)) && removeIfUnlocked(dirFd, name.c_str()))
            ++removed;
    }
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
    // The set-user and set-group bits are not carried over: a program the
    // render overwrites must not start running as its owner with new content.
    return fd_ < 0 || ::fchmod(fd_, replaced.st_mode & 07777 & ~mode_t{S_ISUID | S_ISGID}) == 0;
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
    // Under the name of this process's owner file, which says the file is
    // still wanted once its descriptor (and lock) is gone.
    if (const std::string id = tempName_.empty() ? parkOwners().idFor(dirFd_) : std::string();
        !id.empty()) {
        const std::string name = temporaryPrefix(baseName_) + id;
        if (linkUnnamed(fd_, dirFd_, name) == 0) tempName_ = name;
    }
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
