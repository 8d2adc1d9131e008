#pragma once
// File helpers shared by the hive and profile files: whole-file reads, atomic
// replacement (temporary file, flush, rename), an exclusive advisory lock and
// moving a damaged file aside without overwriting anything.

#include <sys/types.h>

#include <string>

namespace zk::win {

struct FileText {
    int error = 0;  // 0, or the errno of the failed open or read (ENODEV: not a regular file)
    bool exists = false;
    std::string text;
};

// What a FileText error or an answer of these functions means, for a message.
std::string describeFileError(int error);

// The directory part of a path ("." when there is none).
std::string parentDirectory(const std::string& path);

// Reads the whole file. A missing file gives exists = false and error = 0. Only a
// regular file is read: anything else (a FIFO, a device, a directory) is refused
// with ENODEV without waiting for a writer or reading a byte.
FileText readWholeFile(const std::string& path);

// The file a link at `path` finally names (relative links taken from the link's
// folder), or `path` itself when it is no link. A dangling link gives the name it
// would create, so that writing through links keeps them.
std::string followLinks(const std::string& path);

// Replaces `path` with `content`: writes a new "<path>.tmp-*" file, flushes it, renames
// it over `path` and flushes the directory, so that a crash leaves either the old
// or the new file. A new file gets `mode` (less the umask); a replaced file keeps
// its permissions.
// Answers 0 or an errno.
int replaceFile(const std::string& path, const std::string& content, mode_t mode);

// Removes the temporary files replaceFile() left beside `path` when a process
// died part-way. Only safe while holding the lock that all writers of `path` take.
void removeStaleTemporaries(const std::string& path);

// Removes the temporaries replaceFile() left beside `path` in processes that no
// longer run, for files written without a lock (their writers' process numbers
// are in the names).
void removeTemporariesOfEndedWriters(const std::string& path);

// Creates the directory and its missing parents with `mode`. Answers 0 or an errno.
int makeDirectories(const std::string& path, mode_t mode);

// An exclusive flock on a lock file, held until destruction. Other processes (and
// other open handles in this one) that lock the same file wait. The lock file is
// opened without following a link and without waiting on a FIFO; anything but a
// regular file is refused (ELOOP for a link, ENODEV for the rest).
class FileLock {
  public:
    FileLock(const std::string& lockPath, mode_t mode);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    int error() const { return error_; }  // 0 when the lock is held

  private:
    int fd_ = -1;
    int error_ = 0;
};

// Renames `path` to "<path><suffix>" (or "<path><suffix>-2", "-3", ... when that
// exists) without ever replacing another file. Answers the new name, or empty.
std::string moveAside(const std::string& path, const std::string& suffix);

}  // namespace zk::win
