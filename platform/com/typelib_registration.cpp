// RegisterTypeLib and UnRegisterTypeLib over the classes keys of the registry.

#include <cstdio>
#include <string>
#include <vector>

#include "platform/com/class_registry.h"
#include "platform/com/type_info.h"

namespace zk::com {
namespace {

// The marshaller of automation-compatible interfaces, which the platform names
// for every dual or dispatch interface of a registered library.
constexpr const char* kAutomationProxyStub = "{00020424-0000-0000-C000-000000000046}";

// Both numbers are printed in hexadecimal, so version 1.10 becomes "1.a". Registering and
// unregistering build the version key through this one function and so arrive at the same key. The
// longest result, "ffff.ffff", takes ten bytes with its terminator and fits the buffer.
std::string versionText(WORD major, WORD minor) {
    char text[16];
    std::snprintf(text, sizeof text, "%x.%x", unsigned{major}, unsigned{minor});
    return text;
}

// No prefix and no padding: 0x409 gives "409" and a neutral zero gives "0".
std::string hexText(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

// A null pointer gives an empty string, which is how RegisterTypeLib recognises that no help
// directory was passed.
std::string narrow(LPCOLESTR text) {
    if (!text) return {};
    size_t n = 0;
    while (text[n]) ++n;
    return utf8FromUtf16({text, n});
}

bool isInterface(const TypeDesc& type) {
    return type.kind == TKIND_INTERFACE || type.kind == TKIND_DISPATCH;
}

// Writes one key with string values, creating it; false on a registry failure.
bool writeKey(const ClassesRoot& root, const std::string& path,
              std::initializer_list<std::pair<const char*, std::string>> values) {
    win::RegistryKey key;
    // The path is relative to the classes root, so callers pass "TypeLib\..." or "Interface\..."
    // without the root's own prefix.
    if (key.create(root.root, root.path + "\\" + path) != win::ERROR_SUCCESS) return false;
    for (const auto& [name, text] : values) key.setString(name, text);
    return key.close() == win::ERROR_SUCCESS;
}

// A missing key, a missing value and an empty value all come back as an empty string; callers
// can't tell them apart.
std::string stringValue(const ClassesRoot& root, const std::string& path, const char* name) {
    win::RegistryKey key;
    if (key.open(root.root, root.path + "\\" + path) != win::ERROR_SUCCESS) return {};
    // The first query passes no buffer and just learns the size; the second fills a string of that
    // size. The stored size may include terminating nulls, which are then stripped so that the
    // result compares equal to ordinary text.
    uint32_t size = 0;
    if (key.queryValue(name, nullptr, nullptr, &size) != win::ERROR_SUCCESS) return {};
    std::string text(size, '\0');
    if (key.queryValue(name, nullptr, text.data(), &size) != win::ERROR_SUCCESS) return {};
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

}  // namespace
}  // namespace zk::com

using namespace zk::com;

// Writes the version key with its subkeys first, then a key for each interface of the library. The
// first write that fails ends the work with TYPE_E_REGISTRYACCESS, and keys written before it stay
// in place.
HRESULT RegisterTypeLib(ITypeLib* lib, LPCOLESTR fullPath, LPCOLESTR helpDir) {
    if (!lib || !fullPath) return E_INVALIDARG;
    const TypeLibDesc* desc = nullptr;
    if (HRESULT hr = lib->GetLibDesc(&desc); FAILED(hr)) return hr;
    const std::string path = narrow(fullPath);
    std::string help = narrow(helpDir);
    // The default is the library's own directory: "/a/b/x.tlb" gives "/a/b/". For a path without a
    // slash, npos + 1 wraps to 0 and the directory is empty.
    if (help.empty()) help = path.substr(0, path.find_last_of('/') + 1);
    // The trailing slash is dropped, but the size test keeps a lone "/" as the root directory.
    if (help.size() > 1 && help.back() == '/') help.pop_back();

    const ClassesRoot root = classesRootForWriting();
    const std::string libid = guidToString(desc->guid);
    const std::string version = versionText(desc->majorVersion, desc->minorVersion);
    const std::string versionKey = "TypeLib\\" + libid + "\\" + version;
    const char* platform = desc->syskind == SYS_WIN64 ? "win64" : "win32";
    // The && chain stops at the first failed write, and its outcome carries into the loop below.
    bool ok =
        writeKey(root, versionKey, {{"", desc->helpString}}) &&
        writeKey(root, versionKey + "\\FLAGS", {{"", "0"}}) &&
        writeKey(root, versionKey + "\\HELPDIR", {{"", help}}) &&
        writeKey(root, versionKey + "\\" + hexText(desc->lcid) + "\\" + platform, {{"", path}});
    for (const TypeDesc& type : desc->types) {
        if (!ok) break;
        // Other kinds of type, such as coclasses and enumerations, get no Interface key.
        if (!isInterface(type)) continue;
        const std::string key = "Interface\\" + guidToString(type.guid);
        ok = writeKey(root, key, {{"", type.name}}) &&
             writeKey(root, key + "\\ProxyStubClsid32", {{"", kAutomationProxyStub}}) &&
             writeKey(root, key + "\\TypeLib", {{"", libid}, {"Version", version}});
    }
    return ok ? S_OK : TYPE_E_REGISTRYACCESS;
}

// The language and system kind don't narrow the removal: the key addressed is that of the whole
// version, above the language and platform subkeys.
HRESULT UnRegisterTypeLib(REFGUID libid, WORD major, WORD minor, LCID /*lcid*/,
                          SYSKIND /*syskind*/) {
    const ClassesRoot root = classesRootForWriting();
    const std::string id = guidToString(libid);
    const std::string libKey = root.path + "\\TypeLib\\" + id;
    // The version key goes first; if this fails, the interface keys and the library key are left
    // untouched.
    const int32_t rc = zk::win::deleteKey(root.root, libKey + "\\" + versionText(major, minor));
    if (rc != zk::win::ERROR_SUCCESS) return TYPE_E_REGISTRYACCESS;

    // The interfaces registered as belonging to the library.
    std::vector<std::string> interfaces;
    // The names are collected before anything is deleted, so removing keys can't disturb the
    // enumeration.
    zk::win::enumerateSubkeys(root.root, root.path + "\\Interface", interfaces);
    for (const std::string& iid : interfaces) {
        const std::string key = "Interface\\" + iid;
        // This is an exact text comparison. It works because RegisterTypeLib writes the id with
        // guidToString too; an interface without a TypeLib subkey gives an empty string and is
        // kept.
        if (stringValue(root, key + "\\TypeLib", "") == id)
            zk::win::deleteKey(root.root, root.path + "\\" + key);
    }
    // The library's key goes when no other version is left in it.
    std::vector<std::string> versions;
    // The enumeration must have succeeded: an empty list after a failure doesn't show that no
    // versions are left.
    if (zk::win::enumerateSubkeys(root.root, libKey, versions) == zk::win::ERROR_SUCCESS &&
        versions.empty())
        zk::win::deleteKey(root.root, libKey);
    return S_OK;
}
