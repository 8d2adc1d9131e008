// DllRegisterServer and DllUnregisterServer of the module in temporary hives.
#include <gtest/gtest.h>

#include "module/class_table.h"
#include "platform/com/class_registry.h"
#include "platform/com/type_info.h"
#include "platform/dshow/filter_mapper.h"
#include "platform/win/recording_desktop.h"
#include "resources/identifiers.h"
#include "tests/module/server/module_fixture.h"

namespace zk::test {
namespace {

using win::RegistryRoot;

// Runs the module's own registration entries against temporary hives and reads the results back
// through the platform's lookups and, where there is none, as raw registry values. The first test
// follows a full cycle in the machine hive and shows which keys outlive unregistration. The second
// repeats it in per-user scope, and the third replaces the module's type library with one that
// cannot be read. The helpers turn a missing key or value into text that a comparison can show.
constexpr const char* kVersionKey =
    "SOFTWARE\\NELM Technologies, Inc.\\DShow\\Filters\\MiscellaneousFX";

// Returns the value's raw bytes, so a string compares equal only with its terminating zero
// included. The two placeholders tell a missing key from a missing value, a difference the
// unregistration checks depend on. Values over 512 bytes don't fit the buffer.
std::string stringValue(RegistryRoot root, const std::string& path, const char* name) {
    win::RegistryKey key;
    if (key.open(root, path) != win::ERROR_SUCCESS) return "<no key>";
    uint8_t data[512] = {};
    // Goes in as the buffer's capacity and comes back as the number of bytes stored.
    uint32_t size = sizeof data;
    if (key.queryValue(name, nullptr, data, &size) != win::ERROR_SUCCESS) return "<no value>";
    return std::string(reinterpret_cast<const char*>(data), size);  // with the zero byte
}

bool keyExists(RegistryRoot root, const std::string& path) {
    win::RegistryKey key;
    return key.open(root, path) == win::ERROR_SUCCESS;
}

// The result points into the caller's list, so the list has to outlive it; null means the class is
// not there.
const dshow::RegisteredFilter* find(const std::vector<dshow::RegisteredFilter>& list,
                                    const CLSID& clsid) {
    for (const auto& f : list)
        if (f.clsid == clsid) return &f;
    return nullptr;
}

std::string typeLibKey(const std::string& classes) {
    return classes + "\\TypeLib\\" + com::guidToString(res::LIBID_ZKEMiscellaneousFXLib) + "\\1.0";
}

class ModuleRegistration : public ModuleTest {};

TEST_F(ModuleRegistration, RegistersClassesFiltersCategoryLibraryAndVersionAndTakesThemAway) {
    const auto m = RegistryRoot::LocalMachine;
    ASSERT_EQ(callEntry("DllRegisterServer"), S_OK);

    // Every filter, its page and its About page as in-process servers of the module.
    for (const res::FilterClassIds& ids : res::filterClasses())
        for (const CLSID* clsid : {&ids.filter, &ids.page, &ids.about})
            EXPECT_EQ(com::inprocServerPath(*clsid), modulePath());
    // The filters in the standard category and in the module's own.
    const auto standard = dshow::enumerateCategory(CLSID_LegacyAmFilterCategory);
    // The same seven filters must appear in both categories, so the two lists are compared entry
    // by entry below.
    const auto own = dshow::enumerateCategory(res::CLSID_ZRVPVideoProcessors);
    EXPECT_EQ(standard.size(), 7u);
    EXPECT_EQ(own.size(), 7u);
    for (const FilterClass& f : filterTable()) {
        SCOPED_TRACE(f.descriptor.displayName);
        for (const auto* list : {&standard, &own}) {
            const dshow::RegisteredFilter* entry = find(*list, f.ids.filter);
            // The entry is dereferenced next, so a missing one ends the test.
            ASSERT_TRUE(entry);
            EXPECT_EQ(entry->friendlyName, f.descriptor.displayName);
            EXPECT_EQ(entry->merit, 0x200000u);
            // A filter's instance is named by its class id in text form, which ties the category
            // entry to the class.
            EXPECT_EQ(entry->instance, com::guidToString(f.ids.filter));
        }
    }
    const auto categories = dshow::enumerateCategory(CLSID_ActiveMovieCategories);
    const dshow::RegisteredFilter* category = find(categories, res::CLSID_ZRVPVideoProcessors);
    ASSERT_TRUE(category);
    EXPECT_EQ(category->friendlyName, "ZRVP Video Processors");
    EXPECT_EQ(category->merit, 0x200000u);
    // The library stored in the module, registered for its file.
    EXPECT_EQ(stringValue(m, typeLibKey("SOFTWARE\\Classes") + "\\409\\win32", ""),
              modulePath() + '\0');
    // Version values with their terminating zeros.
    EXPECT_EQ(stringValue(m, kVersionKey, "Version"), std::string("Release\0", 8));
    // The explicit length keeps the zero in the expected string: "2.0" is 3 characters and the
    // zero makes 4, while the plain constructor would stop before it.
    EXPECT_EQ(stringValue(m, kVersionKey, "VersionNumber"), std::string("2.0\0", 4));

    ASSERT_EQ(callEntry("DllUnregisterServer"), S_OK);
    // The hives are temporary and held just this module's filters, so the standard category ends
    // up empty as well.
    EXPECT_TRUE(dshow::enumerateCategory(CLSID_LegacyAmFilterCategory).empty());
    EXPECT_TRUE(dshow::enumerateCategory(res::CLSID_ZRVPVideoProcessors).empty());
    // The module's category stays behind after its filters have gone.
    EXPECT_TRUE(dshow::categoryExists(res::CLSID_ZRVPVideoProcessors));
    for (const res::FilterClassIds& ids : res::filterClasses())
        EXPECT_EQ(com::inprocServerPath(ids.filter), std::nullopt);
    EXPECT_FALSE(keyExists(m, typeLibKey("SOFTWARE\\Classes")));
    // The version key also stays, without its two values; that is why the next checks expect "<no
    // value>" and not "<no key>".
    EXPECT_TRUE(keyExists(m, kVersionKey));
    EXPECT_EQ(stringValue(m, kVersionKey, "Version"), "<no value>");
    EXPECT_EQ(stringValue(m, kVersionKey, "VersionNumber"), "<no value>");
}

TEST_F(ModuleRegistration, APerUserRegistrationLeavesTheMachineHiveUntouched) {
    // The scope has to be set before the entry is called, because it decides which hive the
    // registration writes to.
    com::setRegistrationScope(com::RegistrationScope::User);
    ASSERT_EQ(callEntry("DllRegisterServer"), S_OK);
    // The hive's file must not even be created, a stricter check than looking for single keys.
    EXPECT_FALSE(std::filesystem::exists(hives_.machineHive()));
    EXPECT_EQ(com::inprocServerPath(res::filterClasses()[0].filter), modulePath());
    const auto own = dshow::enumerateCategory(res::CLSID_ZRVPVideoProcessors);
    ASSERT_EQ(own.size(), 7u);
    EXPECT_TRUE(own[0].perUser);
    EXPECT_EQ(stringValue(RegistryRoot::CurrentUser, kVersionKey, "VersionNumber"),
              std::string("2.0\0", 4));

    ASSERT_EQ(callEntry("DllUnregisterServer"), S_OK);
    EXPECT_TRUE(dshow::enumerateCategory(res::CLSID_ZRVPVideoProcessors).empty());
    EXPECT_FALSE(std::filesystem::exists(hives_.machineHive()));
}

// Stands in for a library resource that can't be read: the loader gets no description.
std::shared_ptr<const com::TypeLibDesc> damagedLibrary() {
    return nullptr;
}

TEST_F(ModuleRegistration, ADamagedTypeLibraryIsShownAndRegistrationStillSucceeds) {
    // The module is loaded first so that the replacement below comes after whatever the module
    // registers for its path on loading.
    ASSERT_EQ(com::ensureModuleLoaded(modulePath()), S_OK);
    com::registerTypeLibResource(modulePath(), &damagedLibrary);
    win::RecordingDesktop desktop;
    HRESULT hr;
    {
        // Sends message boxes to the recorder for the length of this block, so the call doesn't
        // need a real desktop.
        win::ScopedDesktop shown(desktop);
        hr = callEntry("DllRegisterServer");
    }
    EXPECT_EQ(hr, S_OK);
    ASSERT_EQ(desktop.messageBoxes.size(), 1u);
    EXPECT_EQ(desktop.messageBoxes[0].owner, nullptr);
    EXPECT_EQ(desktop.messageBoxes[0].caption, "Error");
    EXPECT_EQ(desktop.messageBoxes[0].text, "Failed to register type library: " + modulePath());
    // The type library's failure does not stop the other steps: the filters and the version values
    // are still written.
    EXPECT_EQ(dshow::enumerateCategory(res::CLSID_ZRVPVideoProcessors).size(), 7u);
    EXPECT_EQ(stringValue(RegistryRoot::LocalMachine, kVersionKey, "VersionNumber"),
              std::string("2.0\0", 4));
    // Unloading the module withdraws what it registered under its path; loaded
    // again, it finds its own library.
    CoFreeUnusedLibraries();
    EXPECT_TRUE(com::loadedModules().empty());
    const std::u16string path = com::utf16FromUtf8(modulePath());
    ComPtr<ITypeLib> lib;
    EXPECT_EQ(LoadTypeLib(path.c_str(), lib.put()), S_OK);
}

}  // namespace
}  // namespace zk::test
