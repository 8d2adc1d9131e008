// The module's 21 classes: names and order, identifiers, what each creates and
// the filters' setup data.
#include "module/class_table.h"

#include <gtest/gtest.h>

#include "module/server_table.h"
#include "platform/com/bstr.h"
#include "platform/com/property_pages.h"
#include "platform/com/task_memory.h"
#include "platform/dshow/interfaces.h"
#include "platform/dshow/media_type.h"
#include "resources/identifiers.h"
#include "tests/platform/com/temp_hives.h"

namespace {

using zk::moduleTemplates;

// Checks the module's class table as data and then by making objects from it. The names below fix
// the order: each filter takes three entries in a row, the filter, its property page and its About
// page, and the tests find an entry's kind from its index modulo 3. Two tests read the entries
// alone; the other two go through a class object to CreateInstance, with counts of their own that
// must be back at zero once the objects are released.
const char* const kNames[] = {
    "NELM Video EFX Aging Filter",
    "NELM Video EFX Aging Filter Property Page",
    "About NELM Video EFX Aging Filter",
    "NELM Video EFX Rain Filter",
    "NELM Video EFX Rain Filter Property Page",
    "About NELM Video EFX Rain Filter",
    "NELM Video EFX Dizzy Filter",
    "NELM Video EFX Dizzy Filter Property Page",
    "About NELM Video EFX Dizzy Filter",
    "NELM Video EFX Glass Tile Filter",
    "NELM Video EFX Glass Tile Filter Property Page",
    "About NELM Video EFX Glass Tile Filter",
    "NELM Video EFX Lens Filter",
    "NELM Video EFX Lens Filter Property Page",
    "About NELM Video EFX Lens Filter",
    "NELM Video EFX Maze Filter",
    "NELM Video EFX Maze Filter Property Page",
    "About NELM Video EFX Maze Filter",
    "NELM Video EFX BumpMap Filter",
    "NELM Video EFX BumpMap Filter Property Page",
    "About NELM Video EFX BumpMap Filter",
};

// Entry names are UTF-16; as UTF-8 they compare with the plain literals and read well in failure
// traces.
std::string name(const CFactoryTemplate& entry) {
    return zk::com::utf8FromUtf16(entry.m_Name);
}

TEST(ModuleClassTable, HoldsTheTwentyOneClassesInOrderWithOneIdentifierFamily) {
    // The size is asserted before the loop because kNames is indexed with the table's positions.
    const auto table = moduleTemplates();
    ASSERT_EQ(table.size(), 21u);
    for (size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(i);
        // The identifier expected next skips one number after each group of three, the one of the
        // filter's interface: entry 2 has 3, entry 3 has 1 + 3 + 1 = 5, and entry 20 has 1 + 20 +
        // 6 = 27.
        EXPECT_EQ(name(table[i]), kNames[i]);
        // Filter, page and About page of each filter, then its interface: one
        // family counting up from the library's identifier.
        EXPECT_EQ(*table[i].m_ClsID, zk::res::familyId(static_cast<uint32_t>(1 + i + i / 3)));
        EXPECT_NE(table[i].m_lpfnNew, nullptr);
        EXPECT_EQ(table[i].m_lpfnInit, nullptr);
        // Setup data marks the filters; both kinds of page must have none, and the next test
        // relies on that to pick its entries.
        EXPECT_EQ(table[i].m_pAMovieSetup_Filter != nullptr, i % 3 == 0);
    }
    // The seven About entries share one create function.
    for (size_t i = 5; i < table.size(); i += 3) EXPECT_EQ(table[i].m_lpfnNew, table[2].m_lpfnNew);
}

TEST(ModuleClassTable, FiltersRegisterWithMeritAndTheTwoVideoPins) {
    for (const CFactoryTemplate& entry : moduleTemplates()) {
        const AMOVIESETUP_FILTER* setup = entry.m_pAMovieSetup_Filter;
        if (!setup) continue;
        SCOPED_TRACE(name(entry));
        EXPECT_EQ(*setup->clsID, *entry.m_ClsID);
        EXPECT_EQ(zk::com::utf8FromUtf16(setup->strName), name(entry));
        EXPECT_EQ(setup->dwMerit, 0x200000u);
        // Asserted, since the loop below reads lpPin[0] and lpPin[1].
        ASSERT_EQ(setup->nPins, 2u);
        const char* const pinNames[] = {"Input", "Output"};
        for (UINT p = 0; p < 2; ++p) {
            const AMOVIESETUP_PIN& pin = setup->lpPin[p];
            EXPECT_EQ(zk::com::utf8FromUtf16(pin.strName), pinNames[p]);
            // Each pin names the opposite one: for p = 0 that is pinNames[1], Output, and for p =
            // 1 it is Input.
            EXPECT_EQ(zk::com::utf8FromUtf16(pin.strConnectsToPin), pinNames[1 - p]);
            EXPECT_EQ(pin.bOutput, p == 1 ? 1 : 0);
            EXPECT_FALSE(pin.bRendered || pin.bZero || pin.bMany);
            EXPECT_EQ(*pin.clsConnectsToFilter, GUID_NULL);
            ASSERT_EQ(pin.nMediaTypes, 1u);
            EXPECT_EQ(*pin.lpMediaType[0].clsMajorType, MEDIATYPE_Video);
            // A null subtype leaves the format open: the pins register for video of whatever
            // subtype.
            EXPECT_EQ(*pin.lpMediaType[0].clsMinorType, GUID_NULL);
        }
    }
}

TEST(ModuleClassTable, FilterEntriesMakeTheirFilterWithPagesListingTheNextTwoEntries) {
    zk::test::TempHives hives;  // the filters store their settings when destroyed
    zk::com::ModuleCounts counts;
    const auto table = moduleTemplates();
    // Steps from filter to filter; i + 1 and i + 2 stay inside the table because its size is a
    // multiple of three.
    for (size_t i = 0; i < table.size(); i += 3) {
        SCOPED_TRACE(name(table[i]));
        ComPtr<IClassFactory> factory;
        ASSERT_EQ(zk::com::GetClassObjectFromTable(table, counts, *table[i].m_ClsID,
                                                   IID_IClassFactory, factory.putVoid()),
                  S_OK);
        ComPtr<IBaseFilter> filter;
        ASSERT_EQ(factory->CreateInstance(nullptr, IID_IBaseFilter, filter.putVoid()), S_OK);
        CLSID classId{};
        EXPECT_EQ(filter->GetClassID(&classId), S_OK);
        EXPECT_EQ(classId, *table[i].m_ClsID);
        ComPtr<ISpecifyPropertyPages> pages;
        ASSERT_EQ(filter.queryInto(IID_ISpecifyPropertyPages, pages), S_OK);
        CAUUID list{};
        ASSERT_EQ(pages->GetPages(&list), S_OK);
        // Asserted before the two elements are read.
        ASSERT_EQ(list.cElems, 2u);
        EXPECT_EQ(list.pElems[0], *table[i + 1].m_ClsID);
        EXPECT_EQ(list.pElems[1], *table[i + 2].m_ClsID);
        // The caller of GetPages owns the array and frees it with the task allocator.
        CoTaskMemFree(list.pElems);
        EXPECT_EQ(counts.objects.load(), 2);  // the filter and its class object
    }
    // The pointers are released at the end of each pass, which is also why the count inside the
    // loop is 2 every time and does not grow.
    EXPECT_EQ(counts.objects.load(), 0);
}

TEST(ModuleClassTable, PageEntriesMakePropertyPages) {
    zk::test::TempHives hives;
    zk::com::ModuleCounts counts;
    const auto table = moduleTemplates();
    for (size_t i = 0; i < table.size(); ++i) {
        // Leaves the entries with i % 3 of 1 and 2, the property pages and the About pages.
        if (i % 3 == 0) continue;
        SCOPED_TRACE(name(table[i]));
        ComPtr<IClassFactory> factory;
        ASSERT_EQ(zk::com::GetClassObjectFromTable(table, counts, *table[i].m_ClsID,
                                                   IID_IClassFactory, factory.putVoid()),
                  S_OK);
        ComPtr<IUnknown> page;
        EXPECT_EQ(factory->CreateInstance(nullptr, IID_IPropertyPage, page.putVoid()), S_OK);
    }
    EXPECT_EQ(counts.objects.load(), 0);
}

}  // namespace
