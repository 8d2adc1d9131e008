/*
 * Checks the description built from a filter's descriptor and a type library: names, types,
 * defaults and the text for accepted values. The maze filter is read from the module's library,
 * and a test filter with further kinds of value rule from the test library. A local helper loads
 * the library it is told to, so a descriptor can also be paired with a library that lacks its
 * interface.
 */
#include "hosts/cli/filter_description.h"

#include <gtest/gtest.h>

#include "module/class_table.h"
#include "tests/filters/automation/automation_fixture.h"

namespace zk::test {
namespace {

// The result points into d.properties, so it is good only while that vector is unchanged; an
// unknown name gives null.
const PropertyDescription* find(const FilterDescription& d, const std::string& name) {
    for (const PropertyDescription& p : d.properties)
        if (p.name == name) return &p;
    return nullptr;
}

// The description from the library `loader` loads.
HRESULT describeFilter(const FilterDescriptor& filter, FilterDescription& out,
                       TypeLibLoader loader) {
    ComPtr<ITypeLib> lib;
    if (HRESULT hr = loader(lib.put()); FAILED(hr)) return hr;
    return zk::describeFilter(filter, out, *lib);
}

TEST(FilterDescription, CombinesTheTypeLibraryAndTheTable) {
    FilterDescription maze;
    ASSERT_EQ(describeFilter(findFilter("maze")->descriptor, maze, &loadModuleTypeLibrary), S_OK);
    EXPECT_EQ(maze.displayName, "NELM Video EFX Maze Filter");
    EXPECT_EQ(maze.interfaceName, "IZKEMaze");
    EXPECT_EQ(maze.interfaceId, com::guidToString(res::findFilterClass("ZKEMaze")->automation));
    ASSERT_EQ(maze.properties.size(), 8u);
    // Entry 0 must carry DISPID 1 and entry 7 DISPID 8, so a gap fails as well as a wrong order.
    for (size_t i = 0; i < maze.properties.size(); ++i)
        EXPECT_EQ(maze.properties[i].dispid, static_cast<DISPID>(i + 1)) << "DISPID order";
    const PropertyDescription* divisions = find(maze, "Divisions");
    ASSERT_NE(divisions, nullptr);
    EXPECT_EQ(divisions->type, "I4");
    EXPECT_EQ(divisions->defaultValue, 8);
    EXPECT_EQ(divisions->values, "0..64");
    EXPECT_EQ(divisions->help, "property Divisions");
    EXPECT_EQ(find(maze, "CenterBreak")->type, "VARIANT_BOOL");
    EXPECT_TRUE(maze.methods.empty());

    FilterDescription rules;
    ASSERT_EQ(describeFilter(ruleTestDescriptor(), rules, &loadTestTypeLibrary), S_OK);
    const PropertyDescription* palette = find(rules, "Palette");
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(palette->type, "MOVIE_COLORS");
    EXPECT_EQ(palette->values,
              "one of COLOR_ALL=1, COLOR_CH1=2, COLOR_CH2=4, COLOR_CH3=8, COLOR_LUMINANCE=16; "
              "others ignored");
    EXPECT_EQ(find(rules, "TintType")->values,
              "one of NOISE_RANDOM=1, NOISE_CUSTOM=4; others give 2");
    // W stays a symbol in the text: with W at 320 the range would be -319 to 319.
    EXPECT_EQ(find(rules, "Shift")->values, "1-W..W-1");
    EXPECT_EQ(find(rules, "Height")->values, "1..H");
}

TEST(FilterDescription, FailsWithoutTheInterface) {
    FilterDescription d;
    // The helper also returns a loader's own failure, so the exact code is compared to show that
    // the lookup failed and not the load.
    EXPECT_EQ(describeFilter(ruleTestDescriptor(), d, &loadModuleTypeLibrary),
              TYPE_E_ELEMENTNOTFOUND)
        << "the module's library has no test filter";
}

}  // namespace
}  // namespace zk::test
