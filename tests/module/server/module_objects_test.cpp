// Objects made through the module: by registered class id, and what keeps the
// module loaded. The module and this program share one platform, so the hive
// this program redirects is the one the module's filters load from and store to.
#include <gtest/gtest.h>

#include <cstdio>

#include "filters/automation/interfaces.h"
#include "module/class_table.h"
#include "platform/com/class_registry.h"
#include "platform/com/property_pages.h"
#include "platform/com/task_memory.h"
#include "platform/dshow/interfaces.h"
#include "tests/module/server/module_fixture.h"

namespace zk::test {
namespace {

// Exercises objects that come out of the real module file through CoCreateInstance and
// CoGetClassObject, rather than from the table directly. SetUp registers the module in the
// temporary hives, since creation by class id looks the module's path up there, and the base
// fixture's TearDown frees the module once nothing uses it. The tests then follow three paths:
// from class id to filter and pages, from live objects and locks to unloading, and from the hive
// to a filter's settings and back. The Maze filter serves as the sample for the last two.
class ModuleObjects : public ModuleTest {
  protected:
    void SetUp() override { ASSERT_EQ(callEntry("DllRegisterServer"), S_OK); }
    static const FilterClass& maze() { return *findFilter("maze"); }
    // A ranged setting of the Maze filter and a value inside its range other than the default.
    static const SettingDef& rangedSetting() {
        // The bound asks for at least three values in the range, which otherValue needs: with lo =
        // 0 it takes hi = 2 or more.
        for (const SettingDef& s : maze().descriptor.settings)
            if (s.put == PutRule::Range && s.hi > s.lo + 1) return s;
        throw std::logic_error("no ranged setting");
    }
    // Picks lo + 1 unless that is the default, then lo + 2. With lo = 0, a default of 1 gives 2
    // and a default of 0 gives 1. The result also differs from lo, which the settings test relies
    // on.
    static int32_t otherValue(const SettingDef& s) {
        return s.defaultValue == s.lo + 1 ? s.lo + 2 : s.lo + 1;
    }
    // Uses EXPECT because ASSERT can't be used in a function that returns a value; after a failure
    // the caller gets whatever the pointer holds.
    static ComPtr<IUnknown> createMaze() {
        ComPtr<IUnknown> filter;
        EXPECT_EQ(CoCreateInstance(maze().ids.filter, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                   filter.putVoid()),
                  S_OK);
        return filter;
    }
    static bool moduleLoaded() { return !com::loadedModules().empty(); }
};

TEST_F(ModuleObjects, RegisteredFiltersComeFromTheModuleAndUnregisteredClassesDoNot) {
    for (const FilterClass& f : filterTable()) {
        SCOPED_TRACE(f.descriptor.displayName);
        ComPtr<IBaseFilter> filter;
        ASSERT_EQ(CoCreateInstance(f.ids.filter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   filter.putVoid()),
                  S_OK);
        ComPtr<IFilterDisplayName> name;
        ASSERT_EQ(filter.queryInto(IID_IFilterDisplayName, name), S_OK);
        com::Bstr text;
        ASSERT_EQ(name->GetDisplayName(text.put()), S_OK);
        EXPECT_EQ(text.utf8(), f.descriptor.displayName);
        // The pages the filter lists come from the module too.
        ComPtr<ISpecifyPropertyPages> pages;
        ASSERT_EQ(filter.queryInto(IID_ISpecifyPropertyPages, pages), S_OK);
        CAUUID list{};
        ASSERT_EQ(pages->GetPages(&list), S_OK);
        for (ULONG i = 0; i < list.cElems; ++i) {
            ComPtr<IUnknown> page;
            EXPECT_EQ(CoCreateInstance(list.pElems[i], nullptr, CLSCTX_INPROC_SERVER,
                                       IID_IPropertyPage, page.putVoid()),
                      S_OK);
        }
        CoTaskMemFree(list.pElems);
    }
    ComPtr<IUnknown> none;
    // A type library's identifier is not a class, so the lookup fails in the registry before the
    // module is asked.
    EXPECT_EQ(CoCreateInstance(res::LIBID_ZKEMiscellaneousFXLib, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IUnknown, none.putVoid()),
              REGDB_E_CLASSNOTREG);
    // A class id the module does not hold, registered to it.
    const CLSID stray = res::familyId(99);
    // This time the registry does lead to the module, and the refusal comes from its table, hence
    // the different error code below.
    ASSERT_EQ(com::registerInprocServer(stray, u"Stray", modulePath()), S_OK);
    EXPECT_EQ(CoCreateInstance(stray, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, none.putVoid()),
              CLASS_E_CLASSNOTAVAILABLE);
}

TEST_F(ModuleObjects, LiveObjectsAndLocksKeepTheModuleLoaded) {
    ComPtr<IUnknown> filter = createMaze();
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(maze().ids.filter, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               factory.putVoid()),
              S_OK);
    HRESULT hr = S_OK;
    auto canUnloadNow = reinterpret_cast<DllCanUnloadNowFunction>(
        com::moduleEntryPoint(modulePath(), "DllCanUnloadNow", &hr));
    ASSERT_TRUE(canUnloadNow);
    EXPECT_EQ(canUnloadNow(), S_FALSE);
    factory->LockServer(1);
    filter.reset();
    EXPECT_EQ(canUnloadNow(), S_FALSE);
    CoFreeUnusedLibraries();
    EXPECT_TRUE(moduleLoaded());
    factory->LockServer(0);
    // The held class object alone keeps the module: freeing unused libraries
    // leaves it, and the class object still creates.
    EXPECT_EQ(canUnloadNow(), S_FALSE);
    CoFreeUnusedLibraries();
    EXPECT_TRUE(moduleLoaded());
    ComPtr<IUnknown> made;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, made.putVoid()), S_OK);
    made.reset();
    factory.reset();
    EXPECT_EQ(canUnloadNow(), S_OK);
    CoFreeUnusedLibraries();
    EXPECT_FALSE(moduleLoaded());
    // Made again, it loads again.
    EXPECT_TRUE(createMaze());
}

TEST_F(ModuleObjects, FiltersLoadFromAndStoreToTheHiveTheHostRedirected) {
    const SettingDef& setting = rangedSetting();
    const std::string key =
        std::string(kFiltersRegistryPath) + "\\" + std::string(maze().descriptor.registryKey);
    // Differs from the default, so a filter that ignored the hive would fail the comparison below.
    const int32_t stored = otherValue(setting);
    {
        win::RegistryKey k;
        ASSERT_EQ(k.create(win::RegistryRoot::CurrentUser, key), win::ERROR_SUCCESS);
        k.setDword(setting.registryName, static_cast<uint32_t>(stored));
    }
    ComPtr<IUnknown> filter = createMaze();
    ComPtr<IZKEffect> effect;
    ASSERT_EQ(filter.queryInto(maze().ids.automation, effect), S_OK);
    LONG value = 0;
    ASSERT_EQ(effect->GetProperty(setting.dispid, &value), S_OK);
    EXPECT_EQ(value, stored);

    // lo differs from the stored value, so the line looked for in the hive can't be left over from
    // the setup above.
    ASSERT_EQ(effect->PutProperty(setting.dispid, setting.lo), S_OK);
    ComPtr<IZKMCommon> common;
    ASSERT_EQ(filter.queryInto(IID_IZKMCommon, common), S_OK);
    ASSERT_EQ(common->CommitSettings(), S_OK);
    char line[128];
    // Builds the line as the hive file spells it, with eight hex digits: a lo of 10 gives
    // dword:0000000a, and a negative one its two's complement form.
    std::snprintf(line, sizeof line, "\"%s\"=dword:%08x", std::string(setting.registryName).c_str(),
                  static_cast<unsigned>(setting.lo));
    // The filter is still alive here, so the value was written by CommitSettings and not by the
    // filter's destruction.
    EXPECT_NE(readFile(hives_.userHive()).find(line), std::string::npos) << line;
}

}  // namespace
}  // namespace zk::test
