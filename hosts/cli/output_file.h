#pragma once
// An output file that appears only when it is complete: it is written under a
// temporary name in the same folder and renamed over the final name by commit().
// Destroyed without commit(), it removes the temporary file.

#include <string>

namespace zk::cli {

class PendingFile {
  public:
    // Creates the temporary file (mode 0666 less the umask). Throws Failure.
    explicit PendingFile(std::string finalPath);
    ~PendingFile();
    PendingFile(PendingFile&& other) noexcept;
    PendingFile& operator=(PendingFile&&) = delete;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    const std::string& tempPath() const { return tempPath_; }
    const std::string& finalPath() const { return finalPath_; }
    // Writes `size` bytes to the temporary file and closes it. Throws Failure.
    void writeAll(const void* data, size_t size);
    // Renames the temporary file to the final name. Throws Failure.
    void commit();

  private:
    std::string finalPath_;
    std::string tempPath_;
    bool committed_ = false;
};

}  // namespace zk::cli
