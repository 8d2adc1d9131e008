/*
 * Reads and writes the registry keys that tie a class identifier to its module file. Lookups go
 * through the user's classes and then the machine's whatever the scope, while registering and
 * unregistering touch the one root the scope names. The scope is a process-wide setting, so it has
 * to be set before the calls it should steer, and be the same for unregistering a class as it was
 * for registering it.
 */
#include "platform/com/class_registry.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "platform/com/bstr.h"

namespace zk::com {
namespace {

// Atomic, so that threads may read it while another sets it. Registering picks its root once and
// uses it for both keys, so a change in between cannot split a class over two hives.
std::atomic<RegistrationScope> gScope{RegistrationScope::Machine};

const ClassesRoot& machineClasses() {
    static const ClassesRoot r{win::RegistryRoot::LocalMachine, "SOFTWARE\\Classes"};
    return r;
}
const ClassesRoot& userClasses() {
    static const ClassesRoot r{win::RegistryRoot::CurrentUser, "Software\\Classes"};
    return r;
}

}  // namespace

void setRegistrationScope(RegistrationScope scope) {
    gScope.store(scope);
}

RegistrationScope registrationScope() {
    return gScope.load();
}

ClassesRoot classesRootForWriting() {
    return registrationScope() == RegistrationScope::User ? userClasses() : machineClasses();
}

std::vector<ClassesRoot> classesRootsForReading() {
    return {userClasses(), machineClasses()};
}

win::RegistryRoot registrationRoot() {
    return registrationScope() == RegistrationScope::User ? win::RegistryRoot::CurrentUser
                                                          : win::RegistryRoot::LocalMachine;
}

std::string classKeyPath(const ClassesRoot& root, REFCLSID clsid) {
    return root.path + "\\CLSID\\" + guidToString(clsid);
}

HRESULT hresultFromRegistry(int32_t rc) {
    // For example, access denied (5) becomes 0x80070005, and 0 becomes S_OK.
    return hresultFromWin32(static_cast<uint32_t>(rc));
}

std::optional<std::string> inprocServerPath(REFCLSID clsid) {
    std::optional<InprocServer> server = findInprocServer(clsid);
    if (!server) return std::nullopt;
    return std::move(server->path);
}

std::string describeRegistration(win::RegistryRoot root) {
    return (root == win::RegistryRoot::CurrentUser ? "the user's registration in "
                                                   : "the machine's registration in ") +
           win::hiveFile(root);
}

std::optional<InprocServer> findInprocServer(REFCLSID clsid) {
    // A user entry that is missing, unreadable, of another type or relative does not end the
    // search: the machine's entry is still tried.
    for (const ClassesRoot& root : classesRootsForReading()) {
        win::RegistryKey key;
        if (key.open(root.root, classKeyPath(root, clsid) + "\\InprocServer32") !=
            win::ERROR_SUCCESS)
            continue;
        uint32_t type = 0, size = 0;
        // Without a buffer the call reports just the type and the size, which the string below is
        // then sized by. Types other than REG_SZ are passed over.
        if (key.queryValue("", &type, nullptr, &size) != win::ERROR_SUCCESS || type != win::REG_SZ)
            continue;
        std::string path(size, '\0');
        if (key.queryValue("", &type, path.data(), &size) != win::ERROR_SUCCESS) continue;
        // The second read reports its own size, which can be smaller than the first if the value
        // changed between the two calls.
        path.resize(size);
        // The text ends at its first zero byte, as every reader of the value takes it.
        path.resize(std::min(path.find('\0'), path.size()));
        // Only an absolute path names one module: a relative one would be
        // looked up from whatever folder the host happens to run in.
        if (!path.empty() && path.front() == '/') return InprocServer{std::move(path), root.root};
    }
    return std::nullopt;
}

HRESULT registerInprocServer(REFCLSID clsid, std::u16string_view name,
                             const std::string& modulePath, std::string_view threadingModel) {
    const ClassesRoot root = classesRootForWriting();
    const std::string path = classKeyPath(root, clsid);
    win::RegistryKey classKey;
    if (int32_t rc = classKey.create(root.root, path)) return hresultFromRegistry(rc);
    classKey.setString("", utf8FromUtf16(name));
    // The class key is closed, and the result checked, before the server key below it is begun.
    if (int32_t rc = classKey.close()) return hresultFromRegistry(rc);
    win::RegistryKey server;
    if (int32_t rc = server.create(root.root, path + "\\InprocServer32"))
        return hresultFromRegistry(rc);
    server.setString("", modulePath);
    server.setString("ThreadingModel", threadingModel);
    return hresultFromRegistry(server.close());
}

HRESULT unregisterInprocServer(REFCLSID clsid) {
    const ClassesRoot root = classesRootForWriting();
    // Touches the current scope's root alone: a registration of the same class in the other hive
    // stays and is still found by lookups.
    const int32_t rc = win::deleteKey(root.root, classKeyPath(root, clsid));
    // A missing key counts as success, so unregistering twice gives the same answer as once.
    return rc == win::ERROR_FILE_NOT_FOUND ? S_OK : hresultFromRegistry(rc);
}

}  // namespace zk::com
