/*
 * Replaces files through a temporary in the same directory, so that a reader opening the path
 * finds either the old content or the new, whole. The content is written and flushed before the
 * rename, and the directory is flushed after it. The clean-up functions recognise leftovers by the
 * ".tmp-PID-RANDOM" names that createTemporary makes, so the three must agree on that pattern.
 * Failures come back as errno values or empty results. FileLock serialises cooperating processes,
 * but no function here takes it; that is up to the caller.
 */
#include "platform/win/file_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string_view>

namespace zk::win {
namespace {

// Returns 0 or an errno value. One write may take only part of the content, so the loop goes on
// from `done`.
int writeAll(int fd, const std::string& content) {
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        done += static_cast<size_t>(n);
    }
    return 0;
}

// A rename changes the directory, not the file, so the directory needs its own flush for the new
// name to survive a crash. The errno value is saved before close can change it.
int syncDirectory(const std::string& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int rc = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return rc;
}

// A new file beside `path` under a name nobody else can have prepared: O_EXCL
// never follows an existing name, so a planted link cannot redirect the write.
int createTemporary(const std::string& path, mode_t mode, std::string& name) {
    // One generator per thread, so that concurrent calls need no lock.
    thread_local std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[40];
        std::snprintf(suffix, sizeof suffix, ".tmp-%d-%016llx", static_cast<int>(::getpid()),
                      static_cast<unsigned long long>(random()));
        name = path + suffix;
        const int fd =
            ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        // Only a name collision is worth another try; any other failure returns at once with errno
        // still set for the caller.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

// "a/b/c" gives "a/b", "/c" gives "/", and a bare "c" gives ".", so the result can always be
// opened as a directory.
std::string parentDirectory(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// ENODEV is the value this code itself sets for anything but a regular file; ELOOP is what an open
// with O_NOFOLLOW reports for a link.
std::string describeFileError(int error) {
    if (error == ENODEV) return "not a regular file";
    if (error == ELOOP) return "a symbolic link where none may be";
    return std::strerror(error);
}

FileText readWholeFile(const std::string& path) {
    FileText result;
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // A missing file is not an error: `exists` stays unset and `error` is left alone, which
        // lets the caller tell absence from an unreadable file.
        if (errno != ENOENT && errno != ENOTDIR) result.error = errno;
        return result;
    }
    result.exists = true;
    struct stat st {};
    // Checks the open descriptor rather than the path, so the file examined is the one that is
    // read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        result.error = ENODEV;
        ::close(fd);
        return result;
    }
    // The size is only a hint for the reservation; reading runs until end of file, so a file that
    // grows meanwhile is still read on. A read error keeps the text gathered so far, with `error`
    // set.
    if (st.st_size > 0) result.text.reserve(static_cast<size_t>(st.st_size));
    char buffer[16384];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            result.error = errno;
            break;
        }
        if (n == 0) break;
        result.text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return result;
}

// The rename replaces a symbolic link itself, not its target; to keep the link, pass the path
// through followLinks first. Each step runs only while `rc` is 0, so the first error is the one
// reported.
int replaceFile(const std::string& path, const std::string& content, mode_t mode) {
    struct stat existing {};
    const bool existed = ::stat(path.c_str(), &existing) == 0;
    std::string temporary;
    const int fd = createTemporary(path, mode, temporary);
    if (fd < 0) return errno;
    int rc = writeAll(fd, content);
    // The new file takes the old one's permissions; a first file gets `mode` less the umask.
    if (rc == 0 && existed && ::fchmod(fd, existing.st_mode & 07777) != 0) rc = errno;
    // The data must reach the disk before the rename, or a crash could leave the final name on
    // incomplete content.
    if (rc == 0 && ::fsync(fd) != 0) rc = errno;
    if (::close(fd) != 0 && rc == 0) rc = errno;
    if (rc == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) rc = errno;
    if (rc != 0) {
        ::unlink(temporary.c_str());
        return rc;
    }
    // An error from here comes after the rename: the new content is already in place, though its
    // name may not be durable yet.
    return syncDirectory(parentDirectory(path));
}

// Resolves only links in the last component. A dangling link yields the missing target's path, the
// name a new file should take.
std::string followLinks(const std::string& path) {
    std::string current = path;
    // The kernel's own limit on links followed in one lookup.
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        // The spare byte exposes truncation: a link that grew since lstat fills the whole buffer
        // and is rejected below.
        std::string target(static_cast<size_t>(st.st_size) + 1, '\0');
        const ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<size_t>(n) >= target.size()) return current;
        target.resize(static_cast<size_t>(n));
        // A relative target counts from the link's own directory: "conf/a" pointing to "../real/a"
        // becomes "conf/../real/a".
        current = target.front() == '/' ? target : parentDirectory(current) + "/" + target;
    }
    return current;
}

// Deletes matching names whichever process made them, so call it only when no other writer of
// `path` can be at work.
void removeStaleTemporaries(const std::string& path) {
    const std::string dir = parentDirectory(path);
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, which keeps the whole path as the
    // name.
    const std::string prefix = path.substr(path.rfind('/') + 1) + ".tmp-";
    DIR* listing = ::opendir(dir.c_str());
    if (!listing) return;
    while (const dirent* entry = ::readdir(listing))
        if (std::string_view(entry->d_name).starts_with(prefix))
            ::unlinkat(::dirfd(listing), entry->d_name, 0);
    ::closedir(listing);
}

void removeTemporariesOfEndedWriters(const std::string& path) {
    const std::string dir = parentDirectory(path);
    const std::string prefix = path.substr(path.rfind('/') + 1) + ".tmp-";
    DIR* listing = ::opendir(dir.c_str());
    if (!listing) return;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (!name.starts_with(prefix)) continue;
        // ".tmp-PID-RANDOM": the writer's process number.
        const std::string_view rest = name.substr(prefix.size());
        // At most nine digits are accepted, so the number fits both stol and pid_t; names of
        // another shape are left alone.
        const size_t dash = rest.find('-');
        if (dash == 0 || dash == std::string_view::npos || dash > 9 ||
            rest.substr(0, dash).find_first_not_of("0123456789") != std::string_view::npos)
            continue;
        const pid_t writer = static_cast<pid_t>(std::stol(std::string(rest.substr(0, dash))));
        // Only where no process of that number runs: a live writer (or an
        // unrelated process that took the number since) keeps the file.
        struct stat st {};
        // Signal 0 delivers nothing and only tests whether the process exists. A refusal for lack
        // of permission means that it does, so only ESRCH allows removal.
        if (writer > 0 && ::kill(writer, 0) != 0 && errno == ESRCH &&
            ::fstatat(::dirfd(listing), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode))
            ::unlinkat(::dirfd(listing), entry->d_name, 0);
    }
    ::closedir(listing);
}

int makeDirectories(const std::string& path, mode_t mode) {
    if (path.empty()) return ENOENT;
    // Starting at 1 skips a leading slash: "/a/b" creates "/a", then "/a/b" when find reaches
    // npos.
    for (size_t pos = 1;; ++pos) {
        pos = path.find('/', pos);
        const std::string prefix = path.substr(0, pos);
        if (::mkdir(prefix.c_str(), mode) != 0 && errno != EEXIST) return errno;
        if (pos == std::string::npos) break;
    }
    // EEXIST may also have meant a plain file, so the final path is checked; stat accepts a link
    // to a directory.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

FileLock::FileLock(const std::string& lockPath, mode_t mode) {
    fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd_ < 0) {
        error_ = errno;
        return;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        error_ = ENODEV;
        ::close(fd_);
        fd_ = -1;
        return;
    }
    // Waits without limit for another holder. The lock belongs to this open, so a second FileLock
    // on the same path waits even within one process.
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        error_ = errno;
        ::close(fd_);
        fd_ = -1;
        return;
    }
}

FileLock::~FileLock() {
    if (fd_ >= 0) ::close(fd_);  // closing the last descriptor releases the lock
}

// With suffix ".old" the names tried are "x.old", "x.old-2" and so on up to "x.old-999". Returns
// the name used, or an empty string on failure.
std::string moveAside(const std::string& path, const std::string& suffix) {
    for (int attempt = 1; attempt < 1000; ++attempt) {
        std::string target = path + suffix;
        if (attempt > 1) {
            target += '-';
            target += std::to_string(attempt);
        }
        // Testing for the name and renaming are one atomic step, so a file created meanwhile is
        // not overwritten.
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
            return target;
        if (errno == EEXIST) continue;
        if (errno != EINVAL && errno != ENOSYS) return {};
        // The file system cannot rename without replacing: a hard link fails on an
        // existing name just the same.
        if (::link(path.c_str(), target.c_str()) == 0) {
            ::unlink(path.c_str());
            return target;
        }
        if (errno != EEXIST) return {};
    }
    return {};
}

}  // namespace zk::win
