// Registering and unregistering a type library in the classes keys.
#include <gtest/gtest.h>

#include "platform/com/class_registry.h"
#include "platform/com/type_info.h"
#include "tests/platform/com/temp_hives.h"

namespace {

using zk::win::RegistryKey;
using zk::win::RegistryRoot;

constexpr GUID kLibId = zk::com::guid("{6B1D2F4C-8E32-4D90-BAC3-4F5061728300}");
constexpr IID kInterfaceId = zk::com::guid("{6B1D2F4C-8E32-4D90-BAC3-4F5061728301}");
constexpr CLSID kClassId = zk::com::guid("{6B1D2F4C-8E32-4D90-BAC3-4F5061728302}");

// Builds a library with one dispatch interface and one class, so that a test can see which of the
// two gets an Interface key.
ComPtr<ITypeLib> library() {
    auto desc = std::make_shared<zk::com::TypeLibDesc>();
    desc->name = "SampleLib";
    desc->guid = kLibId;
    desc->helpString = "Sample Library";
    // 1033 is 0x409, and the registry key below uses the hexadecimal form without a prefix: "409".
    desc->lcid = 1033;
    zk::com::TypeDesc iface;
    iface.kind = TKIND_DISPATCH;
    iface.name = "ISampleThing";
    iface.guid = kInterfaceId;
    iface.baseName = "IDispatch";
    zk::com::TypeDesc coclass;
    coclass.kind = TKIND_COCLASS;
    coclass.name = "SampleThing";
    coclass.guid = kClassId;
    desc->types = {iface, coclass};
    ComPtr<ITypeLib> lib;
    EXPECT_EQ(zk::com::CreateTypeLib(desc, lib.put()), S_OK);
    return lib;
}

// Reads the unnamed value of a key as text. A missing key and a key without a value give different
// markers, so a comparison that fails shows which it was.
std::string defaultValue(RegistryRoot root, const std::string& path) {
    RegistryKey key;
    if (key.open(root, path) != zk::win::ERROR_SUCCESS) return "<missing>";
    char text[256] = {};
    // One byte less than the zeroed buffer, so the text stays terminated even if the value fills
    // all 255 bytes.
    uint32_t size = sizeof text - 1;
    if (key.queryValue("", nullptr, text, &size) != zk::win::ERROR_SUCCESS) return "<no value>";
    return text;
}

// The ids are written out in braces and capitals, the form used for key names, and must stay equal
// to the constants above.
const std::string kLibKey = "TypeLib\\{6B1D2F4C-8E32-4D90-BAC3-4F5061728300}";
const std::string kInterfaceKey = "Interface\\{6B1D2F4C-8E32-4D90-BAC3-4F5061728301}";

TEST(TypeLibRegistration, WritesTheLibraryAndItsInterfacesAndRemovesThem) {
    zk::test::TempHives hives;
    const auto m = RegistryRoot::LocalMachine;
    const std::string classes = "SOFTWARE\\Classes\\";
    // No help directory is given, so HELPDIR takes the directory of the module: "/opt/fx/lib" from
    // "/opt/fx/lib/module.so".
    ASSERT_EQ(RegisterTypeLib(library().get(), u"/opt/fx/lib/module.so", nullptr), S_OK);
    EXPECT_EQ(defaultValue(m, classes + kLibKey + "\\1.0"), "Sample Library");
    EXPECT_EQ(defaultValue(m, classes + kLibKey + "\\1.0\\409\\win32"), "/opt/fx/lib/module.so");
    EXPECT_EQ(defaultValue(m, classes + kLibKey + "\\1.0\\HELPDIR"), "/opt/fx/lib");
    EXPECT_EQ(defaultValue(m, classes + kInterfaceKey), "ISampleThing");
    // The interface key points back to its library by id.
    EXPECT_EQ(defaultValue(m, classes + kInterfaceKey + "\\TypeLib"),
              "{6B1D2F4C-8E32-4D90-BAC3-4F5061728300}");
    // Classes are not interfaces.
    EXPECT_EQ(defaultValue(m, classes + "Interface\\{6B1D2F4C-8E32-4D90-BAC3-4F5061728302}"),
              "<missing>");

    // Unregistering takes every locale of the version and the interfaces.
    EXPECT_EQ(UnRegisterTypeLib(kLibId, 1, 0, 0, SYS_WIN32), S_OK);
    EXPECT_EQ(defaultValue(m, classes + kLibKey + "\\1.0"), "<missing>");
    // The only version is gone, so the key of the library goes too and no empty parent is left.
    EXPECT_EQ(defaultValue(m, classes + kLibKey), "<missing>");
    EXPECT_EQ(defaultValue(m, classes + kInterfaceKey), "<missing>");
    // A second removal is an error here, unlike unregisterInprocServer, which returns S_OK for a
    // class already gone.
    EXPECT_EQ(UnRegisterTypeLib(kLibId, 1, 0, 0, SYS_WIN32), TYPE_E_REGISTRYACCESS);
}

TEST(TypeLibRegistration, APerUserRegistrationGoesToTheUsersClasses) {
    zk::test::TempHives hives;
    // Not reset in the test: the destructor of hives does that, also when an ASSERT leaves early.
    zk::com::setRegistrationScope(zk::com::RegistrationScope::User);
    // The help directory is given this time and must be stored as it is, not derived from the
    // module's path.
    ASSERT_EQ(RegisterTypeLib(library().get(), u"/home/me/module.so", u"/home/me/help"), S_OK);
    EXPECT_EQ(
        defaultValue(RegistryRoot::CurrentUser, "Software\\Classes\\" + kLibKey + "\\1.0\\HELPDIR"),
        "/home/me/help");
    // The user's scope replaces the machine's and does not add to it.
    EXPECT_EQ(defaultValue(RegistryRoot::LocalMachine, "SOFTWARE\\Classes\\" + kLibKey + "\\1.0"),
              "<missing>");
}

TEST(TypeLibRegistration, RefusesWhatItCannotWrite) {
    zk::test::TempHives hives;
    EXPECT_EQ(RegisterTypeLib(nullptr, u"/x.so", nullptr), E_INVALIDARG);
    // A hive whose directory is a file cannot be written.
    zk::test::writeFile(hives.dir().file("blocked"), "");
    // Replaces the machine hive set by hives, whose destructor later puts the default back. The
    // parent "blocked" is a plain file, so no directory can be made in its place and saving fails.
    zk::win::setHiveFile(RegistryRoot::LocalMachine, hives.dir().file("blocked/machine.reg"));
    EXPECT_EQ(RegisterTypeLib(library().get(), u"/x.so", nullptr), TYPE_E_REGISTRYACCESS);
}

}  // namespace
