// The filter mapper's registrations in the registry, their enumeration, and
// the generic registration of a module's class table.
#include "platform/dshow/filter_mapper.h"

#include <gtest/gtest.h>

#include "platform/com/class_registry.h"
#include "platform/com/com_runtime.h"
#include "platform/com/task_memory.h"
#include "platform/dshow/media_type.h"
#include "platform/dshow/module_setup.h"
#include "tests/platform/com/temp_hives.h"

namespace {

using zk::com::RegistrationScope;
using zk::dshow::RegisteredFilter;

// Registrations are written through two routes, the IFilterMapper2 object and
// AMovieDllRegisterServer2, and read back with enumerateCategory, categoryExists and
// inprocServerPath. Each test that touches the registry first constructs a TempHives, and the
// calls after it work on that state. The module tests share one class table: entries with a setup
// record are expected both as classes and as filters, the page entry just as a class. The encoding
// of a filter's stored data is checked by itself, without any registry.
constexpr CLSID kCategory = zk::com::guid("7A2E3F50-9F43-4EA1-8BD4-506172839400");
constexpr CLSID kFilterA = zk::com::guid("7A2E3F50-9F43-4EA1-8BD4-506172839401");
constexpr CLSID kFilterB = zk::com::guid("7A2E3F50-9F43-4EA1-8BD4-506172839402");
constexpr CLSID kPage = zk::com::guid("7A2E3F50-9F43-4EA1-8BD4-506172839403");

// Major type first, subtype second; KeepsMeritAndPins reads them back in that order as first and
// second.
const REGPINTYPES kVideo = {&MEDIATYPE_Video, &GUID_NULL};
// The third value of each entry is the output flag, 0 for the first pin and 1 for the second. Both
// pins point at the same kVideo record, so their encoded forms have the same two GUIDs to share.
const REGFILTERPINS kPins[] = {
    {u"Input", 0, 0, 0, 0, &GUID_NULL, u"Output", 1, &kVideo},
    {u"Output", 0, 1, 0, 0, &GUID_NULL, u"Input", 1, &kVideo},
};
// The 2 has to match the length of kPins, since the array is passed as a bare pointer. The two
// filters differ in merit and name, so a lookup that returned the wrong one would show.
const AMOVIESETUP_FILTER kSetupA = {&kFilterA, u"Filter A", MERIT_DO_NOT_USE, 2, kPins};
const AMOVIESETUP_FILTER kSetupB = {&kFilterB, u"Filter B", MERIT_NORMAL, 2, kPins};
// The null setup record marks a class that is not a filter. It sits between the two filters, so a
// registration loop that stopped at it would miss Filter B.
const CFactoryTemplate kTable[] = {
    {u"Filter A", &kFilterA, nullptr, nullptr, &kSetupA},
    {u"Filter A Page", &kPage, nullptr, nullptr, nullptr},
    {u"Filter B", &kFilterB, nullptr, nullptr, &kSetupB},
};

// Creation is checked with EXPECT_EQ because gtest's ASSERT macros return without a value and do
// not compile in a function that returns one.
ComPtr<IFilterMapper2> mapper() {
    ComPtr<IFilterMapper2> m;
    EXPECT_EQ(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IFilterMapper2, m.putVoid()),
              S_OK);
    return m;
}

// The result points into the caller's list, so the list must outlive it and stay unchanged. An
// absent class gives null, which is why callers assert the result before they dereference it.
const RegisteredFilter* find(const std::vector<RegisteredFilter>& list, const CLSID& clsid) {
    for (const RegisteredFilter& f : list)
        if (f.clsid == clsid) return &f;
    return nullptr;
}

TEST(FilterData, KeepsMeritAndPins) {
    // Version 1 is the form of REGFILTER2 that carries a count and an array of REGFILTERPINS.
    const REGFILTER2 registration{1, 0x123456, 2, kPins};
    const std::vector<uint8_t> bytes = zk::dshow::encodeFilterData(registration);
    const auto data = zk::dshow::decodeFilterData(bytes);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->merit, 0x123456u);
    ASSERT_EQ(data->pins.size(), 2u);
    EXPECT_FALSE(data->pins[0].output);
    EXPECT_TRUE(data->pins[1].output);
    ASSERT_EQ(data->pins[1].mediaTypes.size(), 1u);
    EXPECT_EQ(data->pins[1].mediaTypes[0].first, MEDIATYPE_Video);
    EXPECT_EQ(data->pins[1].mediaTypes[0].second, GUID_NULL);
    // Both identifiers are stored once: header, two pins with one type each, two GUIDs.
    EXPECT_EQ(bytes.size(), 16u + 2 * (24 + 16) + 2 * 16);
    // Cut short anywhere, it is refused rather than read past its end.
    for (size_t n = 0; n < bytes.size(); ++n)
        EXPECT_FALSE(zk::dshow::decodeFilterData({bytes.data(), n})) << n;
}

TEST(FilterMapper, RegistersCategoriesAndFiltersAndRemovesFilters) {
    zk::test::TempHives hives;
    ComPtr<IFilterMapper2> m = mapper();
    ASSERT_EQ(m->CreateCategory(kCategory, MERIT_DO_NOT_USE, u"Test Processors"), S_OK);
    EXPECT_TRUE(zk::dshow::categoryExists(kCategory));
    EXPECT_TRUE(zk::dshow::enumerateCategory(kCategory).empty());
    // Categories are themselves entries of this category, so the new one is looked up in the same
    // way as a filter.
    const auto categories = zk::dshow::enumerateCategory(CLSID_ActiveMovieCategories);
    ASSERT_TRUE(find(categories, kCategory));
    EXPECT_EQ(find(categories, kCategory)->friendlyName, "Test Processors");
    EXPECT_EQ(find(categories, kCategory)->merit, MERIT_DO_NOT_USE);

    // The instance name is the class identifier as text; it comes back as the part of the display
    // name after the backslash.
    const std::u16string instance = zk::com::utf16FromUtf8(zk::com::guidToString(kFilterA));
    const REGFILTER2 noPins{1, MERIT_DO_NOT_USE, 0, nullptr};
    ComPtr<IMoniker> moniker;
    ASSERT_EQ(m->RegisterFilter(kFilterA, u"Filter A", moniker.put(), &kCategory, instance.c_str(),
                                &noPins),
              S_OK);
    ASSERT_TRUE(moniker);
    LPOLESTR name = nullptr;
    ASSERT_EQ(moniker->GetDisplayName(nullptr, nullptr, &name), S_OK);
    EXPECT_EQ(zk::com::utf8FromUtf16(name), "@device:sw:" + zk::com::guidToString(kCategory) +
                                                "\\" + zk::com::guidToString(kFilterA));
    // The moniker hands the name over in task memory, and the caller has to free it.
    CoTaskMemFree(name);

    const auto filters = zk::dshow::enumerateCategory(kCategory);
    ASSERT_EQ(filters.size(), 1u);
    EXPECT_EQ(filters[0].clsid, kFilterA);
    EXPECT_EQ(filters[0].friendlyName, "Filter A");
    EXPECT_EQ(filters[0].merit, MERIT_DO_NOT_USE);
    EXPECT_FALSE(filters[0].perUser);

    EXPECT_EQ(m->UnregisterFilter(&kCategory, nullptr, kFilterA), S_OK);
    EXPECT_TRUE(zk::dshow::enumerateCategory(kCategory).empty());
    EXPECT_TRUE(zk::dshow::categoryExists(kCategory));
    // Win32 error 2 is "file not found": a second removal through the mapper reports the missing
    // entry, while unregistering a whole module twice succeeds.
    EXPECT_EQ(m->UnregisterFilter(&kCategory, nullptr, kFilterA), hresultFromWin32(2));
    // A backslash separates key names in a registry path, so an instance name that contains one is
    // refused.
    EXPECT_EQ(m->RegisterFilter(kFilterA, u"A", nullptr, &kCategory, u"a\\b", &noPins),
              E_INVALIDARG);
}

TEST(ModuleSetup, RegistersEveryClassAndEveryFilterAndTakesThemAway) {
    zk::test::TempHives hives;
    ASSERT_EQ(AMovieDllRegisterServer2(1, kTable, "/opt/fx/module.so"), S_OK);
    for (const CFactoryTemplate& entry : kTable)
        EXPECT_EQ(zk::com::inprocServerPath(*entry.m_ClsID), "/opt/fx/module.so");
    const auto standard = zk::dshow::enumerateCategory(CLSID_LegacyAmFilterCategory);
    // Three classes were registered, but two of them have a setup record.
    EXPECT_EQ(standard.size(), 2u);
    ASSERT_TRUE(find(standard, kFilterB));
    EXPECT_EQ(find(standard, kFilterB)->friendlyName, "Filter B");
    EXPECT_EQ(find(standard, kFilterB)->merit, MERIT_NORMAL);
    EXPECT_FALSE(find(standard, kPage));

    ASSERT_EQ(AMovieDllRegisterServer2(0, kTable, "/opt/fx/module.so"), S_OK);
    EXPECT_TRUE(zk::dshow::enumerateCategory(CLSID_LegacyAmFilterCategory).empty());
    for (const CFactoryTemplate& entry : kTable)
        EXPECT_EQ(zk::com::inprocServerPath(*entry.m_ClsID), std::nullopt);
    // Unregistering what is not registered is no failure.
    EXPECT_EQ(AMovieDllRegisterServer2(0, kTable, "/opt/fx/module.so"), S_OK);
}

TEST(ModuleSetup, PerUserRegistrationsAreListedFirstAndLeaveTheMachineHiveAlone) {
    zk::test::TempHives hives;
    ASSERT_EQ(AMovieDllRegisterServer2(1, kTable, "/usr/lib/module.so"), S_OK);
    // The scope applies to the registrations that follow. The machine-wide one above has to be
    // made before the switch, or there would be nothing for the user's to hide.
    zk::com::setRegistrationScope(RegistrationScope::User);
    const std::string machineBefore = zk::test::readFile(hives.machineHive());
    ASSERT_EQ(AMovieDllRegisterServer2(1, kTable, "/home/me/module.so"), S_OK);
    EXPECT_EQ(zk::test::readFile(hives.machineHive()), machineBefore);

    EXPECT_EQ(zk::com::inprocServerPath(kFilterA), "/home/me/module.so");
    const auto standard = zk::dshow::enumerateCategory(CLSID_LegacyAmFilterCategory);
    ASSERT_EQ(standard.size(), 2u);  // each filter once, the user's registration
    EXPECT_TRUE(standard[0].perUser && standard[1].perUser);

    // The scope is still the user's, so this removes the user's entries and the machine-wide path
    // and filters show through again.
    ASSERT_EQ(AMovieDllRegisterServer2(0, kTable, "/home/me/module.so"), S_OK);
    EXPECT_EQ(zk::com::inprocServerPath(kFilterA), "/usr/lib/module.so");
    EXPECT_EQ(zk::dshow::enumerateCategory(CLSID_LegacyAmFilterCategory).size(), 2u);
}

}  // namespace
