#pragma once
// The registry: two hives of keys and named values, one per user and one per
// machine, each kept in a text file (see hive.h for the format).
//
// Per-user hive:   $XDG_CONFIG_HOME/zkefx/registry/user.reg
//                  (XDG_CONFIG_HOME unset, empty or relative: ~/.config)
// Per-machine hive: <machine config dir>/registry/machine.reg, see
//                  machineConfigDirectory().
// Either file can be redirected within the process with setHiveFile().
//
// A handle reads a snapshot of its key when it is opened, and its writes become
// visible to others when it is flushed or closed. Each flush is one commit: under
// an exclusive lock on "<hive>.lock" the hive file is read again, the handle's
// changes are applied to it, and the result replaces the file atomically, so
// commits of different processes never lose each other's values. A link at the
// hive's name is followed, so it stays a link. A hive file that cannot be parsed
// counts as empty; readers leave it alone, and the next commit renames it to
// "<hive>.corrupt" (or "-2", "-3", ...) before writing a new one. Hives and locks
// that are not regular files are refused without waiting on them.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/hive.h"

namespace zk::win {

// Results of the registry functions (the platform's error numbers).
inline constexpr int32_t ERROR_SUCCESS = 0;
inline constexpr int32_t ERROR_FILE_NOT_FOUND = 2;
inline constexpr int32_t ERROR_ACCESS_DENIED = 5;
inline constexpr int32_t ERROR_INVALID_HANDLE = 6;
inline constexpr int32_t ERROR_WRITE_FAULT = 29;
inline constexpr int32_t ERROR_READ_FAULT = 30;
inline constexpr int32_t ERROR_INVALID_PARAMETER = 87;
inline constexpr int32_t ERROR_MORE_DATA = 234;

enum class RegistryRoot { CurrentUser, LocalMachine };

// The file that holds a root's hive.
std::string hiveFile(RegistryRoot root);
// The machine's configuration folder: the environment variable
// ZKEFX_MACHINE_CONFIG_DIR when set; else the folder fixed when the project was
// configured, when one was; else <prefix>/etc/zkefx of the prefix the platform
// library runs from (/etc/zkefx for the prefix /usr).
std::string machineConfigDirectory();
// Makes the process use `file` for the root's hive; an empty name restores the
// default location.
void setHiveFile(RegistryRoot root, std::string file);

// A problem with a hive file, in a message naming the file and the reason. The
// registry functions answer their error codes as always; a host that wants to tell
// its user more installs a handler.
struct RegistryProblem {
    enum class Kind {
        Read,        // a hive could not be read or parsed; its keys count as missing
        MovedAside,  // a commit moved a damaged hive aside and started a new one
        Commit,      // a commit failed and stored nothing
    };
    Kind kind;
    std::string message;
};
using RegistryProblemHandler = std::function<void(const RegistryProblem&)>;
// Replaces the handler (empty: none) for the whole process; it may be called on
// any thread that uses the registry.
void setRegistryProblemHandler(RegistryProblemHandler handler);

class RegistryKey {
  public:
    RegistryKey() = default;
    ~RegistryKey();
    RegistryKey(RegistryKey&& other) noexcept;
    RegistryKey& operator=(RegistryKey&& other) noexcept;

    // Opens an existing key: ERROR_FILE_NOT_FOUND when it does not exist.
    int32_t open(RegistryRoot root, std::string_view path);
    // Opens the key, first creating it and its missing parents in the hive.
    int32_t create(RegistryRoot root, std::string_view path);
    bool isOpen() const { return open_; }

    // Copies the value's data into `data`, which offers `*size` bytes, and sets
    // `*size` to the value's length. A value longer than offered gives
    // ERROR_MORE_DATA (data untouched, *size the length needed); a null `data`
    // asks for the length only. `type` may be null.
    int32_t queryValue(std::string_view name, uint32_t* type, void* data, uint32_t* size) const;

    int32_t setValue(std::string_view name, uint32_t type, std::span<const uint8_t> data);
    int32_t setDword(std::string_view name, uint32_t value);
    // A REG_SZ value: the text and a terminating zero byte.
    int32_t setString(std::string_view name, std::string_view text);
    int32_t deleteValue(std::string_view name);

    // Commits the changes made through this handle so far. When the commit fails
    // they are dropped, and the hive file stays as it was.
    int32_t flush();
    // Commits the changes and closes the handle (also done by the destructor,
    // which cannot report a failure).
    int32_t close();

  private:
    struct Change {
        std::string name;
        bool erase = false;
        uint32_t type = REG_NONE;
        std::vector<uint8_t> data;
    };

    bool open_ = false;
    RegistryRoot root_ = RegistryRoot::CurrentUser;
    std::string path_;
    RegistryKeyData snapshot_;
    std::vector<Change> pending_;
};

// Removes the key with its values and every key below it, in one commit.
// ERROR_FILE_NOT_FOUND when the key does not exist.
int32_t deleteKey(RegistryRoot root, std::string_view path);

// The names of the keys directly below an existing key, as the hive holds them
// now. ERROR_FILE_NOT_FOUND when the key does not exist.
int32_t enumerateSubkeys(RegistryRoot root, std::string_view path, std::vector<std::string>& names);

// Gathers every commit the process makes (on any thread) into one, for a writer
// of many keys such as a registration: while it is open, a hive is locked at
// its first commit, later commits and reads see its copy in memory, and
// commit() replaces each changed hive file once. A kill before that leaves the
// hives as they were; without commit() nothing is stored. A transaction opened
// while another is open joins it (its commit() does nothing).
class RegistryTransaction {
  public:
    RegistryTransaction();
    ~RegistryTransaction();
    RegistryTransaction(const RegistryTransaction&) = delete;
    RegistryTransaction& operator=(const RegistryTransaction&) = delete;

    // Stores the changed hives. ERROR_SUCCESS, or the first failure (reported
    // to the problem handler as a commit that stored nothing in that hive).
    int32_t commit();

  private:
    bool owner_ = false;
};

}  // namespace zk::win
