// The module's class table against one golden description of every filter: its
// names, identifiers and extra methods, and every row of its settings table
// (property, DISPID, type, default, put and load rules, the range hosts
// declare, store names and slots, description). A change to any table shows
// here as a difference from filter_table.golden, to be reviewed and copied over.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "module/catalog.h"
#include "module/class_table.h"

namespace zk::test {
namespace {

// The tests turn the class table into text and compare it with a stored file, then check default
// values, lookups and the catalog against the same table. The small name functions supply the
// words for enum values, one describe function writes a setting, and the other writes a filter's
// heading followed by its settings. The text is compared exactly, so a changed word, space or
// order anywhere in these functions needs a matching change in the golden file.
const char* typeName(SettingType t) {
    switch (t) {
        case SettingType::Bool:
            return "bool";
        case SettingType::Int:
            return "int";
        case SettingType::Enum:
            return "enum";
    }
    // Reached only by a value outside the cases above. Without a default label, compilers can warn
    // when a new enumerator is not handled.
    return "?";
}

const char* putName(PutRule r) {
    switch (r) {
        case PutRule::Bool:
            return "bool";
        case PutRule::Any:
            return "any";
        case PutRule::Range:
            return "range";
        case PutRule::EdgeLeft:
            return "edge-left";
        case PutRule::EdgeTop:
            return "edge-top";
        case PutRule::EdgeRight:
            return "edge-right";
        case PutRule::EdgeBottom:
            return "edge-bottom";
        case PutRule::OffsetX:
            return "offset-x";
        case PutRule::OffsetY:
            return "offset-y";
        case PutRule::UpToHeight:
            return "up-to-height";
        case PutRule::OneOf:
            return "one-of";
        case PutRule::OneOfOrFallback:
            return "one-of-or-fallback";
    }
    return "?";
}

const char* loadName(LoadRule r) {
    switch (r) {
        case LoadRule::None:
            return "none";
        case LoadRule::AtLeast:
            return "at-least";
        case LoadRule::OneOf:
            return "one-of";
    }
    return "?";
}

// Optional parts are printed only where the setting's rule uses them, so a row shows no bounds,
// list or fallback that have no effect on it.
std::string describe(const SettingDef& s) {
    std::ostringstream out;
    out << s.property << ": dispid " << s.dispid << ", " << typeName(s.type);
    if (!s.enumName.empty()) out << " " << s.enumName;
    out << ", default " << s.defaultValue << "\n      put " << putName(s.put);
    // Range prints both bounds and UpToHeight only the lower one: with lo 1 and hi 9 the text is
    // "range 1..9" or "up-to-height 1".
    if (s.put == PutRule::Range || s.put == PutRule::UpToHeight) out << " " << s.lo;
    if (s.put == PutRule::Range) out << ".." << s.hi;
    if (!s.allowed.empty()) {
        out << " {";
        // The separator goes before each value but the first, so 1, 2 and 4 print as {1 2 4}.
        for (size_t i = 0; i < s.allowed.size(); ++i) out << (i ? " " : "") << s.allowed[i];
        out << "}";
    }
    if (s.put == PutRule::OneOfOrFallback)
        out << " else " << s.fallback << " with field " << s.linkedField << " = " << s.linkedValue;
    // Printed for every put rule, including those that show no bounds of their own above.
    const PutRange host = s.hostRange();
    out << "; hosts " << host.lo << ".." << host.hi << "; load " << loadName(s.load);
    if (s.load == LoadRule::AtLeast) out << " " << s.loadMin;
    out << "\n      registry \"" << s.registryName << "\", ini " << s.iniKey << ", slots "
        << s.registrySlot << " " << s.iniSlot << " " << s.memorySlot << " " << s.streamSlot
        << "\n      " << s.description << "\n";
    return out.str();
}

std::string describe(const FilterClass& f) {
    const FilterDescriptor& d = f.descriptor;
    std::ostringstream out;
    out << d.hostName << ": " << d.effectName << ", \"" << d.displayName << "\"\n  interface "
        << d.interfaceName << " " << com::guidToString(f.ids.automation) << ", coclass "
        << d.coclassName << " " << com::guidToString(f.ids.filter) << "\n  page "
        << com::guidToString(f.ids.page) << ", about " << com::guidToString(f.ids.about)
        << "\n  registry key " << d.registryKey << ", record " << d.recordBytes() << " bytes"
        << (f.methods.setMapBuffer ? ", SetMapBuffer" : "")
        << (f.createReference ? ", reference kernels" : "") << "\n";
    // The printed number is the setting's position in the table, the same index that Effect::get
    // takes in the defaults test.
    for (int i = 0; i < d.fieldCount(); ++i) out << "  " << i << " " << describe(d.settings[i]);
    return out.str();
}

// If the file cannot be opened this returns an empty string, so the comparison fails and prints
// the whole table instead of passing unnoticed.
std::string golden() {
    std::ifstream file(ZK_FILTER_TABLE_GOLDEN);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(FilterTable, EveryFilterMatchesTheGoldenDescription) {
    std::string all;
    // Each description already ends in a newline, so the extra one leaves a blank line after every
    // filter, the last included; the golden file must end the same way.
    for (const FilterClass& f : filterTable()) all += describe(f) + "\n";
    EXPECT_EQ(all, golden()) << "the table as it stands:\n" << all;
}

TEST(FilterTable, NewFiltersStartFromTheDefaults) {
    for (const FilterClass& f : filterTable())
        for (auto create : {f.create, f.createReference}) {
            const std::unique_ptr<Effect> effect = create();
            // Field i of the effect must be row i of the settings, so this also catches two fields
            // with different defaults that were swapped.
            for (int i = 0; i < f.descriptor.fieldCount(); ++i)
                EXPECT_EQ(effect->get(i), f.descriptor.settings[i].defaultValue)
                    << f.descriptor.hostName << " " << f.descriptor.settings[i].property;
        }
}

TEST(FilterTable, FindsFiltersByHostNameAndClassId) {
    for (const FilterClass& f : filterTable()) {
        // Addresses are compared, not contents: the lookup must return the table's own entry and
        // not a copy.
        EXPECT_EQ(findFilter(f.descriptor.hostName), &f);
        EXPECT_EQ(findFilter(f.ids.filter), &f);
    }
    EXPECT_EQ(findFilter("nosuch"), nullptr);
    // A well-formed identifier that belongs to the library and not to a filter must also find
    // nothing.
    EXPECT_EQ(findFilter(res::LIBID_ZKEMiscellaneousFXLib), nullptr);
}

// The hosts know the filters from the catalog alone: it lists the class table's
// filters in its order, and what a card says of its effect holds for the effect.
TEST(FilterTable, TheCatalogDescribesTheTableAsItIs) {
    const auto table = filterTable();
    const auto catalog = catalog::filters();
    // Stops the test here on a mismatch, because the loop uses one index for both lists.
    ASSERT_EQ(catalog.size(), table.size());
    for (size_t i = 0; i < table.size(); ++i) {
        const FilterClass& f = table[i];
        SCOPED_TRACE(f.descriptor.hostName);
        // Same address means the catalog shares the descriptor and identifiers with the table, so
        // the two cannot drift apart.
        EXPECT_EQ(&catalog[i].descriptor, &f.descriptor);
        EXPECT_EQ(&catalog[i].ids, &f.ids);
        // The card states these two facts itself, so they are checked against the method pointer
        // and a newly created effect.
        EXPECT_EQ(catalog[i].card.takesMap, f.methods.setMapBuffer != nullptr);
        EXPECT_EQ(catalog[i].card.hasGenerator, f.create()->hasGenerator());
    }
    // Three module classes are expected for each filter, so a table of 10 filters would need 30.
    EXPECT_EQ(catalog::moduleClasses().size(), 3 * table.size());
}

}  // namespace
}  // namespace zk::test
