/*
 * Keeps registry keys in two text hives, one per user and one for the machine, and reaches them
 * through snapshots. Opening a key copies its values; edits change that copy and queue up, and
 * flush() or close() replays the queue on the hive as it then stands. A commit takes the hive's
 * file lock, reads the file, applies the change and replaces the file only if something changed.
 * While a RegistryTransaction is open, commits go to a locked copy in memory, which readers in
 * this process see too, and the outermost commit() stores it. Failures come back as result codes,
 * and file trouble is also told to the problem handler.
 */
#include "platform/win/registry.h"

#include <dlfcn.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/win/file_replace.h"

#ifndef ZKEFX_MACHINE_CONFIG_DIR
// Left empty, it makes machineConfigDirectory() work out the folder from where the code was
// loaded.
#define ZKEFX_MACHINE_CONFIG_DIR ""
#endif

namespace zk::win {
namespace {

std::mutex gOverrideMutex;
// Indexed by rootIndex(); an empty entry means no override. Guarded by gOverrideMutex.
std::string gOverrides[2];

int rootIndex(RegistryRoot root) {
    return root == RegistryRoot::CurrentUser ? 0 : 1;
}

// Settings of one user stay private to that user; the machine hive is readable by all.
mode_t fileMode(RegistryRoot root) {
    return root == RegistryRoot::CurrentUser ? 0600 : 0644;
}
mode_t directoryMode(RegistryRoot root) {
    return root == RegistryRoot::CurrentUser ? 0700 : 0755;
}

// Accepts null, so results of getenv() can be passed directly.
bool isAbsolute(const char* path) {
    return path && path[0] == '/';
}

// Tries XDG_CONFIG_HOME, then HOME, then the user database. A relative path is passed over in
// favour of the next source, since it would move with the current directory. Empty when none of
// them yields a folder.
std::string userConfigDirectory() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); isAbsolute(xdg)) return xdg;
    if (const char* home = std::getenv("HOME"); isAbsolute(home))
        return std::string(home) + "/.config";
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found &&
        isAbsolute(found->pw_dir))
        return std::string(found->pw_dir) + "/.config";
    return {};
}

// Permission errors and a read-only file system become access denied; for the rest the caller
// chooses the code that fits its step.
int32_t fromErrno(int error, int32_t otherwise) {
    return (error == EACCES || error == EPERM || error == EROFS) ? ERROR_ACCESS_DENIED : otherwise;
}

std::mutex gProblemMutex;
RegistryProblemHandler gProblemHandler;

void report(RegistryProblem::Kind kind, std::string message) {
    // The handler is copied under the mutex and called after its release, so a handler may call
    // setRegistryProblemHandler() without a deadlock.
    RegistryProblemHandler handler;
    {
        std::lock_guard lock(gProblemMutex);
        handler = gProblemHandler;
    }
    if (handler) handler({kind, std::move(message)});
}

std::string parseProblem(const std::string& file, const HiveParseError& error) {
    return file + ":" + std::to_string(error.line) + ": not a registry hive (" + error.reason + ")";
}

bool readTransactionHive(RegistryRoot root, const std::function<void(const Hive&)>& use);

// The hive as it is on disk now (no lock taken: the file is only ever replaced
// whole, so a reader sees one complete commit). A reader never changes the file:
// a hive that does not parse is reported and counts as empty.
int32_t readHive(RegistryRoot root, const std::function<void(const Hive&)>& use) {
    // The transaction's copy comes first, so that code inside a transaction reads its own
    // uncommitted edits.
    if (readTransactionHive(root, use)) return ERROR_SUCCESS;
    const std::string file = hiveFile(root);
    if (file.empty()) return ERROR_FILE_NOT_FOUND;
    const FileText read = readWholeFile(file);
    if (read.error) {
        report(RegistryProblem::Kind::Read,
               "cannot read the registry hive " + file + ": " + describeFileError(read.error));
        return fromErrno(read.error, ERROR_READ_FAULT);
    }
    HiveParseError error;
    std::optional<Hive> parsed;
    if (read.exists && !(parsed = Hive::parse(read.text, &error)))
        report(RegistryProblem::Kind::Read, parseProblem(file, error) + "; using the defaults");
    // A missing file and a malformed one both reach the callback as an empty hive, so on success
    // the callback has always run; on an error it has not.
    if (!parsed) parsed.emplace();
    use(*parsed);
    return ERROR_SUCCESS;
}

// A hive read for writing: the lock is held for as long as this lives.
struct LockedHive {
    std::string named;  // the hive's name, for messages
    std::string file;   // the file it names (links followed)
    std::unique_ptr<FileLock> lock;
    Hive hive;
};

int32_t commitFailure(const std::string& named, const std::string& what, int error,
                      int32_t otherwise) {
    report(RegistryProblem::Kind::Commit,
           "cannot store settings in " + named + ": " + what + describeFileError(error));
    return fromErrno(error, otherwise);
}

// Takes the hive's lock and reads it. A link at the hive's name is followed, so
// the link stays and its target is written. A hive that does not parse is moved
// aside first, and the writer starts from an empty one.
int32_t lockForWriting(RegistryRoot root, LockedHive& out) {
    // The order is fixed: the folder must exist before the lock file can be made in it, and both
    // cleanup and reading need the lock. On success the lock stays in out, and the caller's
    // LockedHive decides how long it is held.
    out.named = hiveFile(root);
    if (out.named.empty()) return ERROR_ACCESS_DENIED;
    out.file = followLinks(out.named);
    const auto fail = [&](const std::string& what, int error, int32_t otherwise) {
        // The lock is given up before the report, so other writers do not wait while the handler
        // runs.
        out.lock.reset();
        return commitFailure(out.named, what, error, otherwise);
    };
    if (const int rc = makeDirectories(parentDirectory(out.file), directoryMode(root)))
        return fail("creating its folder: ", rc, ERROR_WRITE_FAULT);
    // The lock sits on a file of its own because each store renames a new file over the hive. A
    // lock on the hive itself would stay with the replaced file and not stop a process that opens
    // the new one.
    out.lock = std::make_unique<FileLock>(out.file + ".lock", fileMode(root));
    if (out.lock->error())
        return fail("the lock " + out.file + ".lock: ", out.lock->error(), ERROR_WRITE_FAULT);
    removeStaleTemporaries(out.file);
    const FileText read = readWholeFile(out.file);
    if (read.error) return fail("", read.error, ERROR_READ_FAULT);
    out.hive = {};
    if (!read.exists) return ERROR_SUCCESS;
    HiveParseError error;
    if (auto parsed = Hive::parse(read.text, &error)) {
        out.hive = std::move(*parsed);
        return ERROR_SUCCESS;
    }
    const std::string aside = moveAside(out.file, ".corrupt");
    if (aside.empty()) {
        // Saved at once, because building the message may change errno.
        const int moveError = errno;
        return fail(parseProblem(out.file, error) + " and cannot be moved aside: ", moveError,
                    ERROR_WRITE_FAULT);
    }
    report(RegistryProblem::Kind::MovedAside,
           parseProblem(out.file, error) + "; moved to " + aside + ", starting afresh");
    return ERROR_SUCCESS;
}

// The caller must still hold the lock under which this hive was read; otherwise a commit made in
// between would be overwritten.
int32_t store(RegistryRoot root, const LockedHive& locked) {
    if (const int rc = replaceFile(locked.file, locked.hive.serialize(), fileMode(root)))
        return commitFailure(locked.named, "", rc, ERROR_WRITE_FAULT);
    return ERROR_SUCCESS;
}

// The open transaction, when there is one: per root, the hive it holds locked
// and whether any commit changed it.
struct OpenTransaction {
    // Null until the first commit to that root, so a transaction that touches one hive does not
    // lock the other.
    std::unique_ptr<LockedHive> hives[2];
    bool changed[2] = {false, false};
};
// Recursive because the problem handler can run while a commit holds it; a handler that reads a
// hive on the same thread then does not block itself.
std::recursive_mutex gTransactionMutex;
// One for the whole process: commits from other threads go into it as well while it is open.
std::unique_ptr<OpenTransaction> gTransaction;

// One commit: read the current hive under the lock, let `change` edit it, and
// replace the file when `change` reports an edit. Within a transaction the edit
// goes to the transaction's copy of the hive instead, locked at its first use.
int32_t commit(RegistryRoot root, const std::function<bool(Hive&)>& change) {
    std::lock_guard transactionLock(gTransactionMutex);
    if (gTransaction) {
        std::unique_ptr<LockedHive>& held = gTransaction->hives[rootIndex(root)];
        if (!held) {
            auto locked = std::make_unique<LockedHive>();
            if (const int32_t rc = lockForWriting(root, *locked)) return rc;
            // Kept only once locking and reading succeeded, so after a failure the next commit
            // tries again.
            held = std::move(locked);
        }
        // Only ever set, so a later commit that changes nothing does not cancel an earlier edit.
        if (change(held->hive)) gTransaction->changed[rootIndex(root)] = true;
        return ERROR_SUCCESS;
    }
    // Destroyed on return, after store() has finished, which is when the file lock is released.
    LockedHive locked;
    if (const int32_t rc = lockForWriting(root, locked)) return rc;
    if (!change(locked.hive)) return ERROR_SUCCESS;
    return store(root, locked);
}

// The hive a reader sees: the open transaction's copy when it holds one.
bool readTransactionHive(RegistryRoot root, const std::function<void(const Hive&)>& use) {
    // Held while the callback runs, so the transaction cannot end or change under it.
    std::lock_guard transactionLock(gTransactionMutex);
    if (!gTransaction || !gTransaction->hives[rootIndex(root)]) return false;
    use(gTransaction->hives[rootIndex(root)]->hive);
    return true;
}

}  // namespace

std::string machineConfigDirectory() {
    // The environment may move the machine configuration (tests, a user
    // without write access to the installed one).
    if (const char* dir = std::getenv("ZKEFX_MACHINE_CONFIG_DIR"); dir && *dir) return dir;
    if (*ZKEFX_MACHINE_CONFIG_DIR) return ZKEFX_MACHINE_CONFIG_DIR;
    // The prefix this library runs from: the folder above its lib, lib64 or
    // lib/<multiarch> folder (in a build tree, the build folder).
    namespace fs = std::filesystem;
    Dl_info info{};
    fs::path prefix = "/usr/local";
    // Looking up this function's own address names the binary that contains it, which need not be
    // the main program.
    if (::dladdr(reinterpret_cast<const void*>(&machineConfigDirectory), &info) && info.dli_fname) {
        std::error_code ec;
        fs::path folder = fs::weakly_canonical(fs::path(info.dli_fname), ec).parent_path();
        // From /opt/a/lib/x86_64-linux-gnu/b.so the folder steps up to /opt/a/lib, the prefix
        // becomes /opt/a and the answer /opt/a/etc/zkefx. With no lib or lib64 folder found,
        // /usr/local stays.
        if (folder.parent_path().filename() == "lib") folder = folder.parent_path();
        if (folder.filename() == "lib" || folder.filename() == "lib64")
            prefix = folder.parent_path();
    }
    // The system's own prefix keeps its configuration in /etc, as packages do.
    return prefix == "/usr" ? std::string("/etc/zkefx") : (prefix / "etc/zkefx").string();
}

// An override wins over all other sources. An empty answer means no place is known: readers then
// report the key as not found, and writers get access denied.
std::string hiveFile(RegistryRoot root) {
    {
        std::lock_guard lock(gOverrideMutex);
        if (!gOverrides[rootIndex(root)].empty()) return gOverrides[rootIndex(root)];
    }
    if (root == RegistryRoot::LocalMachine)
        return machineConfigDirectory() + "/registry/machine.reg";
    const std::string dir = userConfigDirectory();
    return dir.empty() ? std::string() : dir + "/zkefx/registry/user.reg";
}

void setRegistryProblemHandler(RegistryProblemHandler handler) {
    std::lock_guard lock(gProblemMutex);
    gProblemHandler = std::move(handler);
}

// An empty name removes the override. Keys already open keep their snapshot, but their next flush
// goes to the new file.
void setHiveFile(RegistryRoot root, std::string file) {
    std::lock_guard lock(gOverrideMutex);
    gOverrides[rootIndex(root)] = std::move(file);
}

// Commits what is still queued, but the result is lost here; a caller who needs it calls flush()
// or close() first.
RegistryKey::~RegistryKey() {
    close();
}

RegistryKey::RegistryKey(RegistryKey&& other) noexcept {
    *this = std::move(other);
}

RegistryKey& RegistryKey::operator=(RegistryKey&& other) noexcept {
    if (this != &other) {
        // Changes queued on this key are committed before it takes over the other's. The other is
        // marked closed, so its destructor does not write the moved changes a second time.
        close();
        open_ = std::exchange(other.open_, false);
        root_ = other.root_;
        path_ = std::move(other.path_);
        snapshot_ = std::move(other.snapshot_);
        pending_ = std::move(other.pending_);
        other.pending_.clear();
    }
    return *this;
}

// Any key held before is closed, and so committed, even when the new path turns out to be invalid.
// The snapshot does not follow later writers until flush() refreshes it.
int32_t RegistryKey::open(RegistryRoot root, std::string_view path) {
    close();
    if (!Hive::validKeyPath(path)) return ERROR_INVALID_PARAMETER;
    bool found = false;
    const int32_t rc = readHive(root, [&](const Hive& hive) {
        if (const RegistryKeyData* key = hive.findKey(path)) {
            snapshot_ = *key;
            found = true;
        }
    });
    if (rc) return rc;
    if (!found) return ERROR_FILE_NOT_FOUND;
    open_ = true;
    root_ = root;
    path_ = std::string(path);
    return ERROR_SUCCESS;
}

int32_t RegistryKey::create(RegistryRoot root, std::string_view path) {
    close();
    if (!Hive::validKeyPath(path)) return ERROR_INVALID_PARAMETER;
    bool found = false;
    const int32_t read = readHive(root, [&](const Hive& hive) {
        if (const RegistryKeyData* key = hive.findKey(path)) {
            snapshot_ = *key;
            found = true;
        }
    });
    // An existing key is opened without the lock or a write, so read permission is enough. If the
    // read failed, the commit is tried all the same and its result is the answer.
    if (read != ERROR_SUCCESS || !found) {
        const int32_t rc = commit(root, [&](Hive& current) {
            // Asked before ensureKey() creates the key. If another process made it since the read
            // above, nothing is new and the file is not rewritten.
            const bool existed = current.findKey(path) != nullptr;
            snapshot_ = current.ensureKey(path);
            return !existed;
        });
        if (rc) return rc;
    }
    open_ = true;
    root_ = root;
    path_ = std::string(path);
    return ERROR_SUCCESS;
}

// With null data it reports the type and length only, so a caller can size a buffer and ask again.
int32_t RegistryKey::queryValue(std::string_view name, uint32_t* type, void* data,
                                uint32_t* size) const {
    if (!open_) return ERROR_INVALID_HANDLE;
    const RegistryValue* value = snapshot_.find(name);
    if (!value) return ERROR_FILE_NOT_FOUND;
    if (data && !size) return ERROR_INVALID_PARAMETER;
    if (type) *type = value->type;
    const auto length = static_cast<uint32_t>(value->data.size());
    if (!data) {
        if (size) *size = length;
        return ERROR_SUCCESS;
    }
    // Saved before *size is overwritten with the true length. A 4-byte value offered 2 bytes gives
    // ERROR_MORE_DATA with *size at 4 and the buffer untouched.
    const uint32_t offered = *size;
    *size = length;
    if (length > offered) return ERROR_MORE_DATA;
    std::copy(value->data.begin(), value->data.end(), static_cast<uint8_t*>(data));
    return ERROR_SUCCESS;
}

// Queries on this key see the value at once; the hive gets it at the next flush() or close().
int32_t RegistryKey::setValue(std::string_view name, uint32_t type, std::span<const uint8_t> data) {
    if (!open_) return ERROR_INVALID_HANDLE;
    std::vector<uint8_t> bytes(data.begin(), data.end());
    snapshot_.set(name, type, bytes);
    pending_.push_back({std::string(name), false, type, std::move(bytes)});
    return ERROR_SUCCESS;
}

// Stored low byte first whatever the host's byte order: 42 becomes 2a 00 00 00.
int32_t RegistryKey::setDword(std::string_view name, uint32_t value) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    return setValue(name, REG_DWORD, bytes);
}

// The terminating zero is part of the stored data and of its length, so "ab" takes 3 bytes.
int32_t RegistryKey::setString(std::string_view name, std::string_view text) {
    std::vector<uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    return setValue(name, REG_SZ, bytes);
}

int32_t RegistryKey::deleteValue(std::string_view name) {
    if (!open_) return ERROR_INVALID_HANDLE;
    // Judged by the snapshot, which includes values set but not yet flushed. A name missing there
    // queues nothing.
    if (!snapshot_.erase(name)) return ERROR_FILE_NOT_FOUND;
    pending_.push_back({std::string(name), true, REG_NONE, {}});
    return ERROR_SUCCESS;
}

int32_t RegistryKey::flush() {
    if (!open_) return ERROR_INVALID_HANDLE;
    if (pending_.empty()) return ERROR_SUCCESS;
    // The queue is emptied before the commit, so each change is tried once. The clear() is needed
    // because a moved-from vector has no guaranteed content.
    std::vector<Change> changes = std::move(pending_);
    pending_.clear();
    return commit(root_, [&](Hive& hive) {
        bool changed = false;
        for (const Change& c : changes) {
            if (!c.erase) {
                // Changes are replayed one by one on the current hive, so values other processes
                // stored under this key survive. Setting recreates a key deleted meanwhile;
                // erasing does not.
                hive.ensureKey(path_).set(c.name, c.type, c.data);
                changed = true;
            } else if (RegistryKeyData* key = hive.findKey(path_)) {
                // erase() stands first because the other order would skip it once changed is true.
                changed = key->erase(c.name) || changed;
            }
        }
        // Takes in what other writers stored since the key was opened.
        const RegistryKeyData* key = hive.findKey(path_);
        snapshot_ = key ? *key : RegistryKeyData(path_);
        return changed;
    });
}

int32_t RegistryKey::close() {
    if (!open_) return ERROR_SUCCESS;
    // Must come before open_ is cleared, since flush() refuses a closed key. The key ends up
    // closed even when this fails, and the code tells the caller.
    const int32_t rc = flush();
    open_ = false;
    pending_.clear();
    snapshot_ = {};
    return rc;
}

int32_t deleteKey(RegistryRoot root, std::string_view path) {
    if (!Hive::validKeyPath(path)) return ERROR_INVALID_PARAMETER;
    bool found = false;
    // The assignment also serves as the callback's answer, so a missing key causes no rewrite.
    const int32_t rc = commit(root, [&](Hive& hive) { return found = hive.eraseTree(path); });
    if (rc) return rc;
    return found ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

RegistryTransaction::RegistryTransaction() {
    std::lock_guard lock(gTransactionMutex);
    if (gTransaction) return;  // the outer transaction takes this one's commits
    gTransaction = std::make_unique<OpenTransaction>();
    owner_ = true;
}

RegistryTransaction::~RegistryTransaction() {
    std::lock_guard lock(gTransactionMutex);
    // Without a commit() before, this drops the edited copies and releases their locks, leaving
    // the hive files as they were.
    if (owner_) gTransaction.reset();
}

int32_t RegistryTransaction::commit() {
    std::lock_guard lock(gTransactionMutex);
    // For a nested transaction success says nothing about storage; its edits reach the disk only
    // with the owner's commit().
    if (!owner_) return ERROR_SUCCESS;
    // Taken out of the global first, so commits after this call go straight to disk again. The
    // local pointer keeps the file locks until both hives are dealt with.
    std::unique_ptr<OpenTransaction> open = std::move(gTransaction);
    owner_ = false;
    int32_t result = ERROR_SUCCESS;
    for (const RegistryRoot root : {RegistryRoot::CurrentUser, RegistryRoot::LocalMachine}) {
        const int index = rootIndex(root);
        if (!open->hives[index] || !open->changed[index]) continue;
        // A failure does not stop the second hive from being stored, and the first error is the
        // one returned. The two files are replaced one after the other, not as a single step.
        if (const int32_t rc = store(root, *open->hives[index]); rc && !result) result = rc;
    }
    return result;
}

int32_t enumerateSubkeys(RegistryRoot root, std::string_view path,
                         std::vector<std::string>& names) {
    names.clear();
    if (!Hive::validKeyPath(path)) return ERROR_INVALID_PARAMETER;
    bool found = false;
    const int32_t rc = readHive(root, [&](const Hive& hive) {
        // Records whether the key exists, so that a key without subkeys gives success and an empty
        // list rather than not found.
        if ((found = hive.findKey(path) != nullptr)) names = hive.subkeyNames(path);
    });
    if (rc) return rc;
    return found ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

}  // namespace zk::win
