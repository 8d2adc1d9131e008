// The page tables agree with the filters' settings tables and identifiers.

#include "module/pages/page_table.h"

#include <gtest/gtest.h>

#include <set>

#include "module/class_table.h"
#include "resources/identifiers.h"

namespace zk::pages {
namespace {

const FilterDescriptor& descriptorOf(std::string_view coclass) {
    for (const FilterClass& f : filterTable())
        if (f.descriptor.coclassName == coclass) return f.descriptor;
    // Throwing lets the function return a reference, with no null case for the caller to handle.
    throw std::runtime_error("no filter " + std::string(coclass));
}

TEST(PageTables, EveryFilterHasOnePageWhoseSettingsExist) {
    // Equal counts, together with a table found for every class below, rule out a spare table as
    // long as the class names differ.
    ASSERT_EQ(pageTables().size(), res::filterClasses().size());
    for (const res::FilterClassIds& ids : res::filterClasses()) {
        const PageTable* table = findPageTable(ids.coclassName);
        // Stops the test here, since the table is dereferenced from here on.
        ASSERT_NE(table, nullptr) << ids.coclassName;
        const FilterDescriptor& d = descriptorOf(ids.coclassName);
        auto known = [&](std::string_view p) { return d.findProperty(p) >= 0; };
        for (const SliderDef& s : table->sliders) EXPECT_TRUE(known(s.setting)) << s.setting;
        for (const CheckDef& c : table->checks) EXPECT_TRUE(known(c.setting)) << c.setting;
        for (const RadioDef& r : table->radios) EXPECT_TRUE(known(r.setting)) << r.setting;
        for (const EnableDef& e : table->enables)
            for (const Condition& c : e.when) EXPECT_TRUE(known(c.setting)) << c.setting;
        // An order names every setting once.
        for (auto order :
             {table->connectOrder, table->activateOrder, table->applyOrder, table->undoOrder}) {
            // An empty order is allowed and checked no further.
            if (order.empty()) continue;
            std::set<int> fields;
            for (std::string_view p : order) fields.insert(d.findProperty(p));
            // The set merges repeats: with three settings, an order of a, a, b gives two fields
            // and fails.
            EXPECT_EQ(fields.size(), d.settings.size()) << ids.coclassName;
            // An unknown name becomes -1 and would still count as a field, so a, b and a misspelt
            // name would reach three without this check.
            EXPECT_FALSE(fields.count(-1)) << ids.coclassName;
        }
    }
}

}  // namespace
}  // namespace zk::pages
