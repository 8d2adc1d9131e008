// The module path a registration names: whatever bytes and type the
// InprocServer32 value holds, the reader answers an absolute path without a
// zero byte or nothing, and making the class through it fails cleanly when
// no module is there.
#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/com/class_registry.h"
#include "platform/com/com_runtime.h"
#include "platform/win/registry.h"

namespace {

constexpr CLSID kClass = {0x5a4b4546, 0x1234, 0x5678, {0x9a, 0xbc, 0xde, 0xf0, 1, 2, 3, 4}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zk;
    static const bool isolated = (fuzz::isolateRegistry(), true);
    (void)isolated;
    fuzz::Input input(data, size);
    const bool user = input.take<uint8_t>() & 1;
    const uint32_t type = input.take<uint8_t>() % 4;  // REG_NONE, REG_SZ, REG_EXPAND_SZ, REG_BINARY
    const std::string value = input.takeText(input.restSize());

    // Everything stays in memory: the transaction is never committed.
    win::RegistryTransaction transaction;
    com::setRegistrationScope(user ? com::RegistrationScope::User
                                   : com::RegistrationScope::Machine);
    const com::ClassesRoot root = com::classesRootForWriting();
    {
        win::RegistryKey key;
        if (key.create(root.root, com::classKeyPath(root, kClass) + "\\InprocServer32") !=
            win::ERROR_SUCCESS)
            fuzz::fail("the class key cannot be made");
        key.setValue("", type, {reinterpret_cast<const uint8_t*>(value.data()), value.size()});
    }
    const std::optional<std::string> path = com::inprocServerPath(kClass);
    if (path) {
        if (path->empty() || path->front() != '/') fuzz::fail("a relative module path was read");
        if (path->find('\0') != std::string::npos) fuzz::fail("a module path with a zero byte");
        if (type != win::REG_SZ) fuzz::fail("a module path from a value that is no text");
        // Only where nothing is: loading whatever file the bytes name is not
        // the reader's business.
        struct stat st {};
        if (::stat(path->c_str(), &st) != 0) {
            IUnknown* object = nullptr;
            const HRESULT hr = CoGetClassObject(kClass, CLSCTX_INPROC_SERVER, nullptr, IID_IUnknown,
                                                reinterpret_cast<void**>(&object));
            if (SUCCEEDED(hr) || object) fuzz::fail("a class object from a missing module");
        }
    }
    com::setRegistrationScope(com::RegistrationScope::Machine);
    return 0;
}
