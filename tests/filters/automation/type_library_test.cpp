/*
 * Compares the type libraries, as a client would load them, with the tables the filters run on.
 * The module library must hold an interface and a class for every catalog filter, and each effect
 * interface must mirror its settings table in names, DISPIDs and types. Tests load a library, take
 * its description and look types up by name. The interfaces shared by all filters, the Bump Map's
 * extra method and the uniqueness of the identifiers are checked separately.
 */
#include <gtest/gtest.h>

#include <set>

#include "module/class_table.h"
#include "tests/filters/automation/automation_fixture.h"

namespace zk::test {
namespace {

using com::FuncDesc;
using com::TypeDesc;
using com::TypeLibDesc;

// Both memid and kind are needed, because the get and the put of a property share one memid.
// Returns null if there is no such member.
const FuncDesc* member(const TypeDesc& t, MEMBERID memid, INVOKEKIND kind) {
    for (const FuncDesc& f : t.funcs)
        if (f.memid == memid && f.kind == kind) return &f;
    return nullptr;
}

TEST(TypeLibrary, TheModuleLibraryLoadsFromTheModuleFile) {
    ComPtr<ITypeLib> lib;
    ASSERT_EQ(loadModuleTypeLibrary(lib.put()), S_OK);
    const TypeLibDesc* desc = nullptr;
    ASSERT_EQ(lib->GetLibDesc(&desc), S_OK);
    EXPECT_EQ(desc->name, "ZKEMiscellaneousFXLib");
    EXPECT_EQ(desc->helpString, "NELM Video Miscellaneous Effects Library");
    EXPECT_EQ(desc->guid, res::LIBID_ZKEMiscellaneousFXLib);
    EXPECT_EQ(desc->lcid, 1033u);
    EXPECT_EQ(desc->majorVersion, 1);
    EXPECT_EQ(desc->minorVersion, 0);
    // One interface and one class for every filter of the catalog.
    for (const FilterClass& e : filterTable()) {
        // Looked up by class name, so a catalog entry whose name is missing from the identifier
        // table fails here before ids is used.
        const res::FilterClassIds* ids = res::findFilterClass(e.descriptor.coclassName);
        ASSERT_NE(ids, nullptr) << e.descriptor.coclassName;
        ComPtr<ITypeInfo> info;
        EXPECT_EQ(lib->GetTypeInfoOfGuid(ids->automation, info.put()), S_OK);
        EXPECT_EQ(lib->GetTypeInfoOfGuid(ids->filter, info.put()), S_OK);
    }
    const TypeDesc* colors = desc->find("MOVIE_COLORS");
    ASSERT_NE(colors, nullptr);
    // Stops the test on a wrong count, since the checks below index the last value directly.
    ASSERT_EQ(colors->values.size(), 5u);
    EXPECT_EQ(colors->values[4].name, "COLOR_LUMINANCE");
    EXPECT_EQ(colors->values[4].value, 16);
    const TypeDesc* noise = desc->find("NOISE_COLORS");
    ASSERT_NE(noise, nullptr);
    EXPECT_EQ(noise->values[1].name, "NOISE_ORIGINAL");
    EXPECT_EQ(noise->values[1].value, 2);
}

TEST(TypeLibrary, EffectInterfacesFollowTheSettingsTables) {
    ComPtr<ITypeLib> lib;
    ASSERT_EQ(loadTestTypeLibrary(lib.put()), S_OK);
    const TypeLibDesc* desc = nullptr;
    lib->GetLibDesc(&desc);
    for (const FilterDescriptor* filter :
         {&findFilter("maze")->descriptor, &ruleTestDescriptor()}) {
        const TypeDesc* iface = desc->find(filter->interfaceName);
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->helpString, std::string(filter->interfaceName) + " interface");
        EXPECT_TRUE(iface->flags & TYPEFLAG_FDUAL);
        EXPECT_EQ(iface->baseName, "IDispatch");
        // Each setting gives one get and one put, so the 8 settings of the Maze make 16 functions.
        EXPECT_EQ(iface->funcs.size(), 2 * filter->settings.size());
        // Equal neighbours are allowed, since the get and the put of a setting carry the same
        // DISPID.
        for (size_t i = 1; i < iface->funcs.size(); ++i)
            EXPECT_LE(iface->funcs[i - 1].memid, iface->funcs[i].memid) << "DISPID order";
        for (const SettingDef& s : filter->settings) {
            SCOPED_TRACE(std::string(s.property));
            const FuncDesc* get = member(*iface, s.dispid, INVOKE_PROPERTYGET);
            const FuncDesc* put = member(*iface, s.dispid, INVOKE_PROPERTYPUT);
            ASSERT_TRUE(get && put);
            EXPECT_EQ(get->name, s.property);
            EXPECT_EQ(get->helpString, "property " + std::string(s.property));
            EXPECT_EQ(put->helpString, get->helpString);
            ASSERT_EQ(get->params.size(), 1u);
            EXPECT_EQ(get->params[0].name, "pVal");
            // Marks the parameter as the return value, which lets script clients read the property
            // as an expression.
            EXPECT_TRUE(get->params[0].flags & PARAMFLAG_FRETVAL);
            const VARTYPE vt = get->params[0].vt;
            switch (s.type) {
                case SettingType::Bool:
                    EXPECT_EQ(vt, VT_BOOL);
                    break;
                case SettingType::Int:
                    EXPECT_EQ(vt, VT_I4);
                    break;
                case SettingType::Enum:
                    // An enumeration is named rather than given as a plain integer, so its type
                    // must be in the same library for the name to resolve.
                    EXPECT_EQ(vt, VT_USERDEFINED);
                    ASSERT_NE(desc->find(get->params[0].userType), nullptr)
                        << "enumeration in the library";
                    EXPECT_EQ(desc->find(get->params[0].userType)->kind, TKIND_ENUM);
                    break;
            }
        }
        const TypeDesc* coclass = desc->find(filter->coclassName);
        ASSERT_NE(coclass, nullptr);
        EXPECT_EQ(coclass->kind, TKIND_COCLASS);
        EXPECT_EQ(coclass->helpString, filter->displayName);
        ASSERT_EQ(coclass->implTypes.size(), 2u);
        // The first interface is the default one, which clients get when they use the class
        // without naming an interface.
        EXPECT_EQ(coclass->implTypes[0].interfaceName, filter->interfaceName);
        EXPECT_EQ(coclass->implTypes[0].flags, IMPLTYPEFLAG_FDEFAULT);
        EXPECT_EQ(coclass->implTypes[1].interfaceName, "IZKMCommon");
    }
}

TEST(TypeLibrary, CommonInterfacesDescribeTheirMembers) {
    ComPtr<ITypeLib> lib;
    ASSERT_EQ(loadModuleTypeLibrary(lib.put()), S_OK);
    const TypeLibDesc* desc = nullptr;
    lib->GetLibDesc(&desc);
    const TypeDesc* common1 = desc->find("IZKMCommon1");
    const TypeDesc* common = desc->find("IZKMCommon");
    ASSERT_TRUE(common1 && common);
    EXPECT_EQ(common1->guid, res::IID_IZKMCommon1);
    EXPECT_EQ(common->baseName, "IZKMCommon1");
    EXPECT_FALSE(common1->flags & TYPEFLAG_FDUAL) << "dispatchable, not dual";
    EXPECT_TRUE(common1->flags & TYPEFLAG_FDISPATCHABLE);
    // The sizes are asserted first because everything below indexes the functions by position.
    ASSERT_EQ(common1->funcs.size(), 28u);
    ASSERT_EQ(common->funcs.size(), 3u);
    // Member id n sits at index n - 1, so funcs[2] is member 3 and funcs[20] is member 21. The
    // fixed indexes below depend on this.
    for (MEMBERID id = 1; id <= 28; ++id) EXPECT_EQ(common1->funcs[id - 1].memid, id);
    EXPECT_EQ(common1->funcs[2].helpString,
              "method ImportSettings, read filter settings form INI file");
    EXPECT_EQ(
        common1->funcs[20].helpString,
        "property InBits, number of pits per pixel from the specified input pin (video only)");
    const FuncDesc& write = common1->funcs[6];
    ASSERT_EQ(write.params.size(), 2u);
    EXPECT_EQ(write.params[0].name, "pMem");
    EXPECT_EQ(write.params[1].name, "lSize");
    EXPECT_EQ(common1->funcs[16].params[0].name, "nPinIndex");
    EXPECT_EQ(common->funcs[0].params[1].name, "AspectRatioX");
    EXPECT_EQ(common->funcs[1].params[1].name, "AspectRatioY");
}

TEST(TypeLibrary, TheBumpMapInterfaceHasSetMapBuffer) {
    // The method comes with the Bump Map's entry of the class table.
    const auto desc = moduleTypeLibrary();
    const TypeDesc* iface = desc->find("IZKEBumpMap");
    ASSERT_NE(iface, nullptr);
    // Looked up as a method: INVOKE_FUNC tells it apart from the gets and puts of properties.
    const FuncDesc* method = member(*iface, 15, INVOKE_FUNC);
    ASSERT_NE(method, nullptr);
    EXPECT_EQ(method->name, "SetMapBuffer");
    EXPECT_EQ(method->helpString, "method   SetMapBuffer");
    ASSERT_EQ(method->params.size(), 3u);
    EXPECT_EQ(method->params[0].name, "pBuffer");
    // VT_BYREF with VT_UI1 describes a pointer to bytes, the form in which the buffer is passed.
    EXPECT_EQ(method->params[0].vt, VT_BYREF | VT_UI1);
    EXPECT_EQ(method->params[1].name, "lWidth");
    EXPECT_EQ(method->params[2].name, "lHeight");
}

TEST(Identifiers, AreAllDistinct) {
    // Starts with the five identifiers that belong to no single filter. The loop adds four for
    // each of the 7 filter classes, so 5 + 7 * 4 = 33 must end up in the set. An insert that
    // reports false has met a duplicate.
    std::set<GUID> seen{res::LIBID_ZKEMiscellaneousFXLib, res::IID_IZKMCommon, res::IID_IZKMCommon1,
                        res::IID_IFilterDisplayName, res::CLSID_ZRVPVideoProcessors};
    for (const res::FilterClassIds& ids : res::filterClasses())
        for (const GUID& g : {ids.filter, ids.page, ids.about, ids.automation})
            EXPECT_TRUE(seen.insert(g).second) << com::guidToString(g);
    EXPECT_EQ(res::filterClasses().size(), 7u);
    EXPECT_EQ(seen.size(), 33u);
}

}  // namespace
}  // namespace zk::test
