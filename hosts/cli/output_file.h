#pragma once
// Output files that appear only when they are complete, and only together.
//
// A PendingFile is written through its descriptor into a file of the output's
// folder that has no name (O_TMPFILE) or, where the file system has no such
// files, a hidden name ".NAME.zkefx-XXXXXX" created once with O_EXCL and
// O_NOFOLLOW. The temporary is never opened again by name, so nobody who can
// write the folder can redirect it. While a render owns a temporary it holds an
// exclusive lock on it; temporaries of that pattern whose lock is free were left
// by a render that died, and a later PendingFile of the same output removes them.
// A parked temporary has no descriptor to lock: it is named after an owner file
// that its process keeps locked, and a later numbered render in the folder
// removes the parked files of owners that died.
//
// A Publication gives every file of a render its final name in one step that can
// be undone: an existing file is exchanged with the new one, so that it can be
// put back if a later file (or anything else the render must still do) fails,
// and it is removed only when the publication is confirmed. A replaced file's
// permissions carry over to the new one.

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace zk::cli {

class PendingFile {
  public:
    // Creates the temporary in the final name's folder (mode 0666 less the
    // umask). Throws Failure.
    explicit PendingFile(std::string finalPath);
    ~PendingFile();
    PendingFile(PendingFile&& other) noexcept;
    PendingFile& operator=(PendingFile&&) = delete;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    const std::string& finalPath() const { return finalPath_; }
    // The temporary's descriptor, for writers that seek (a muxer).
    int descriptor() const { return fd_; }
    // Appends `size` bytes to the temporary. Throws Failure.
    void writeAll(const void* data, size_t size);
    // Publishes this file alone and confirms it. Throws Failure.
    void commit();
    // Gives the complete temporary its hidden name and closes its descriptors, for
    // writers of more files than a process may keep open. A parked file is no
    // longer locked. Throws Failure.
    void park();

  private:
    friend class Publication;
    // Flushes the data and gives the temporary a hidden name beside the final
    // one (a named temporary has one already). Throws Failure.
    void prepareName();
    // The folder's descriptor, opened again by the folder's name once parked.
    int folderFd();
    // Gives the temporary the permissions of the file it will replace.
    bool keepModeOf(const struct stat& replaced);

    std::string finalPath_;
    std::string folder_;    // the final name's folder
    std::string baseName_;  // the final name within it
    int dirFd_ = -1;        // the folder, for every name operation
    int fd_ = -1;           // the temporary, locked while it is ours
    std::string tempName_;  // its hidden name in the folder; empty while it has none
};

class Publication {
  public:
    // Moves every file to its final name, in order. When one cannot be moved,
    // those moved before it are put back and Failure is thrown; an output name
    // that is a directory or another non-file is refused before anything moves.
    explicit Publication(const std::vector<PendingFile*>& files);
    // Without confirm(), every file is put back as it was.
    ~Publication();
    Publication(const Publication&) = delete;
    Publication& operator=(const Publication&) = delete;

    // Keeps the new files and removes the ones they replaced.
    void confirm();

  private:
    struct Moved {
        PendingFile* file;
        bool replaced;  // an older file now sits under the temporary's name
        bool final;     // replaced where exchanging is impossible: cannot be undone
    };
    void undo();

    std::vector<Moved> moved_;
    bool confirmed_ = false;
};

// Removes the leftover temporaries of `baseName` in the folder `dirFd` that no
// running render owns. Answers how many it removed.
int removeLeftoverTemporaries(int dirFd, const std::string& baseName);

// Removes the parked temporaries of every render that parked files in a folder
// and has ended (its owner file's lock is free), with their owner files: in
// the folder `dirFd`, or in the folder of the output `outputPath`. Answers how
// many temporaries it removed.
int removeDeadParkedTemporariesIn(int dirFd);
int removeDeadParkedTemporaries(const std::string& outputPath);

}  // namespace zk::cli
