/*
 * Drives late-bound calls through type information built from a description in memory. The fixture
 * turns testLibrary() into a type library, takes the information of the derived interface and
 * calls Invoke with a Recorder as the target. Invoke finds the member by id and kind, converts the
 * arguments and puts them in declaration order, and then calls InvokeMember, so the tests read the
 * Recorder to see what got through. A call refused earlier leaves the Recorder untouched. The last
 * test instead loads the library by the path of the module it is stored in.
 */
#include "platform/com/type_info.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using zk::com::Bstr;
using zk::com::FuncDesc;
using zk::com::ParamDesc;
using zk::com::TypeDesc;
using zk::com::TypeLibDesc;
using zk::com::Variant;

constexpr GUID kLibId = zk::com::guid("{5A0C1E3B-7D21-4C8F-A9B2-3E4F50617200}");
constexpr IID kBaseId = zk::com::guid("{5A0C1E3B-7D21-4C8F-A9B2-3E4F50617201}");
constexpr IID kDerivedId = zk::com::guid("{5A0C1E3B-7D21-4C8F-A9B2-3E4F50617202}");

ParamDesc param(const char* name, VARTYPE vt, USHORT flags = PARAMFLAG_FIN) {
    return {name, vt, flags, {}};
}
// Marks the parameter as the return value, so a property get passes no argument for it and
// receives it through the result of Invoke.
ParamDesc out(const char* name, VARTYPE vt) {
    return param(name, vt, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL);
}

// A base interface with a boolean property, and one derived from it with an
// integer property, a method with two arguments and a method with a reference.
std::shared_ptr<const TypeLibDesc> testLibrary() {
    auto lib = std::make_shared<TypeLibDesc>();
    lib->name = "TestLib";
    lib->guid = kLibId;
    lib->helpString = "test library";
    TypeDesc base;
    base.kind = TKIND_DISPATCH;
    base.name = "IBase";
    base.guid = kBaseId;
    base.baseName = "IDispatch";
    // Both accessors share member id 1 and are told apart only by their invoke kind.
    base.funcs = {
        {1, "Flag", INVOKE_PROPERTYGET, "property Flag", {out("pVal", VT_BOOL)}},
        {1, "Flag", INVOKE_PROPERTYPUT, "property Flag", {param("newVal", VT_BOOL)}},
    };
    TypeDesc derived;
    derived.kind = TKIND_DISPATCH;
    derived.name = "IDerived";
    derived.guid = kDerivedId;
    // The base is linked by name, so this must match the name of a type in the same library for
    // Flag to be found through IDerived.
    derived.baseName = "IBase";
    derived.funcs = {
        {2, "Level", INVOKE_PROPERTYGET, "property Level", {out("pVal", VT_I4)}},
        {2, "Level", INVOKE_PROPERTYPUT, "property Level", {param("newVal", VT_I4)}},
        {3,
         "Scale",
         INVOKE_FUNC,
         "method Scale",
         {param("lFactor", VT_I4), param("sName", VT_BSTR)}},
        {4, "Fill", INVOKE_FUNC, "method Fill", {param("pMem", VT_BYREF | VT_UI1)}},
    };
    lib->types = {base, derived};
    return lib;
}

// Records what the type information hands over.
struct Recorder : zk::com::IInvokeTarget {
    // An id that no member has; if it is still here after a call, InvokeMember did not run.
    MEMBERID memid = -100;
    INVOKEKIND kind{};
    std::vector<VARIANT> args;  // shallow copies: the strings are gone after the call
    // Text copied out during the call, because the BSTR pointers in args may not be read
    // afterwards.
    std::vector<std::string> strings;
    // What InvokeMember returns; a test changes it to make the member fail.
    HRESULT answer = S_OK;
    LONG level = 11;

    HRESULT InvokeMember(const FuncDesc& f, std::span<VARIANT> a, VARIANT* retval) override {
        memid = f.memid;
        kind = f.kind;
        args.assign(a.begin(), a.end());
        strings.clear();
        for (const VARIANT& v : a)
            if (v.vt == VT_BSTR) strings.push_back(zk::com::utf8FromBstr(v.bstrVal));
        // The value is written even when answer is a failure, which lets a test check that Invoke
        // holds it back.
        if (f.kind == INVOKE_PROPERTYGET) {
            retval->vt = VT_I4;
            retval->lVal = level;
        }
        // Fill writes through the caller's pointer, so the change shows up in the caller's buffer
        // only if the reference came through without a copy.
        if (f.memid == 4 && a[0].pbVal) a[0].pbVal[0] = 0xAB;
        return answer;
    }
};

class TypeInfoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(zk::com::CreateTypeLib(testLibrary(), lib.put()), S_OK);
        // Only the derived interface is fetched; members of IBase have to be reached through it.
        ASSERT_EQ(lib->GetTypeInfoOfGuid(kDerivedId, info.put()), S_OK);
    }

    DISPID idOf(const char16_t* name) {
        LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
        DISPID id = 0;
        EXPECT_EQ(info->GetIDsOfNames(names, 1, &id), S_OK);
        return id;
    }

    // Performs a property put the way automation expects it: one argument, which is also the one
    // named argument, with the id DISPID_PROPERTYPUT. The VARIANT arrives as a shallow copy, so a
    // string in it still belongs to the caller.
    HRESULT put(MEMBERID memid, VARIANT value) {
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS p{&value, &named, 1, 1};
        return info->Invoke(&target, memid, DISPATCH_PROPERTYPUT, &p, nullptr, nullptr, &argErr);
    }

    ComPtr<ITypeLib> lib;
    ComPtr<ITypeInfo> info;
    Recorder target;
    // Starts at a value no test expects, so an index of 0 can only come from Invoke.
    UINT argErr = 99;
};

TEST_F(TypeInfoTest, NamesResolveCaseInsensitivelyIncludingBaseMembersAndParameters) {
    EXPECT_EQ(idOf(u"level"), 2);
    EXPECT_EQ(idOf(u"FLAG"), 1) << "inherited member";
    // The first name is the member and the following ones are its parameters. "sname" is the
    // second parameter of Scale, hence position 1.
    LPOLESTR names[] = {const_cast<LPOLESTR>(u"Scale"), const_cast<LPOLESTR>(u"sname"),
                        const_cast<LPOLESTR>(u"nothing")};
    DISPID ids[3];
    // One unknown name fails the whole call, yet the ids of the names that were found are still
    // filled in.
    EXPECT_EQ(info->GetIDsOfNames(names, 3, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], 3);
    EXPECT_EQ(ids[1], 1) << "parameter position";
    EXPECT_EQ(ids[2], DISPID_UNKNOWN);
    // Starts with the name of a real member, so a match on the prefix alone would be caught.
    LPOLESTR unknown[] = {const_cast<LPOLESTR>(u"Levels")};
    EXPECT_EQ(info->GetIDsOfNames(unknown, 1, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], DISPID_UNKNOWN);
}

TEST_F(TypeInfoTest, PropertyGetAndPutReachTheMember) {
    Variant result;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    // The get takes no arguments; the 11 is the Recorder's level, handed back through the result.
    ASSERT_EQ(info->Invoke(&target, 2, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(result.vt, VT_I4);
    EXPECT_EQ(result.lVal, 11);
    EXPECT_EQ(target.kind, INVOKE_PROPERTYGET);

    // A string argument is converted to the declared type.
    Variant text = Variant::fromString("-12");
    ASSERT_EQ(put(2, text), S_OK);
    EXPECT_EQ(target.kind, INVOKE_PROPERTYPUT);
    ASSERT_EQ(target.args.size(), 1u);
    EXPECT_EQ(target.args[0].vt, VT_I4);
    EXPECT_EQ(target.args[0].lVal, -12);

    // Any number other than zero becomes VARIANT_TRUE, so the member sees -1 and not 7.
    ASSERT_EQ(put(1, Variant(7)), S_OK);
    EXPECT_EQ(target.args[0].vt, VT_BOOL);
    EXPECT_EQ(target.args[0].boolVal, VARIANT_TRUE);
}

TEST_F(TypeInfoTest, ArgumentsArriveInDeclarationOrder) {
    Variant args[2];  // reverse order: rgvarg[1] is the first parameter
    args[1].vt = VT_I4, args[1].lVal = 3;
    args[0].vt = VT_BSTR, args[0].bstrVal = zk::com::bstrFromUtf8("wide");
    DISPPARAMS p{args, nullptr, 2, 0};
    ASSERT_EQ(info->Invoke(&target, 3, DISPATCH_METHOD, &p, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(target.args[0].lVal, 3);
    EXPECT_EQ(target.strings, std::vector<std::string>{"wide"});

    // Named arguments by parameter position.
    DISPID named[] = {1, 0};
    // Each value goes to the parameter its name gives: swapped[0] to position 1, sName, and
    // swapped[1] to position 0, lFactor. The member therefore sees 9 first and "n" second.
    Variant swapped[2];
    swapped[0].vt = VT_BSTR, swapped[0].bstrVal = zk::com::bstrFromUtf8("n");
    swapped[1].vt = VT_I4, swapped[1].lVal = 9;
    DISPPARAMS q{swapped, named, 2, 2};
    ASSERT_EQ(info->Invoke(&target, 3, DISPATCH_METHOD, &q, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(target.args[0].lVal, 9);
    EXPECT_EQ(target.strings, std::vector<std::string>{"n"});
}

TEST_F(TypeInfoTest, ReferencesPassThroughUnchanged) {
    BYTE buffer[4] = {};
    VARIANT ref;
    VariantInit(&ref);
    ref.vt = VT_BYREF | VT_UI1;
    ref.pbVal = buffer;
    DISPPARAMS p{&ref, nullptr, 1, 0};
    ASSERT_EQ(info->Invoke(&target, 4, DISPATCH_METHOD, &p, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(buffer[0], 0xAB);

    // A plain integer is not turned into a reference: there is no caller's memory for the member
    // to write to.
    Variant notRef(5);
    DISPPARAMS bad{&notRef, nullptr, 1, 0};
    EXPECT_EQ(info->Invoke(&target, 4, DISPATCH_METHOD, &bad, nullptr, nullptr, &argErr),
              DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argErr, 0u);
}

TEST_F(TypeInfoTest, MalformedCallsAreRefused) {
    Variant one(1);
    DISPPARAMS positional{&one, nullptr, 1, 0};
    EXPECT_EQ(
        info->Invoke(&target, 2, DISPATCH_PROPERTYPUT, &positional, nullptr, nullptr, nullptr),
        DISP_E_PARAMNOTFOUND)
        << "a put names its value DISPID_PROPERTYPUT";
    // Scale declares two parameters and gets one.
    EXPECT_EQ(info->Invoke(&target, 3, DISPATCH_METHOD, &positional, nullptr, nullptr, nullptr),
              DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(info->Invoke(&target, 42, DISPATCH_METHOD, &positional, nullptr, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(info->Invoke(&target, 3, DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT, nullptr,
                           nullptr, nullptr, nullptr),
              E_INVALIDARG);

    Variant args[2];
    // The bad text is for lFactor, the first parameter, which sits last in the reversed array. The
    // reported index is thus 1, although the parameter's position is 0.
    args[1] = Variant::fromString("not a number");
    args[0] = Variant::fromString("x");
    DISPPARAMS p{args, nullptr, 2, 0};
    EXPECT_EQ(info->Invoke(&target, 3, DISPATCH_METHOD, &p, nullptr, nullptr, &argErr),
              DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argErr, 1u) << "index in rgvarg of the bad argument";
    // Holds for the calls above as well: every refusal in this test comes before the target is
    // reached.
    EXPECT_EQ(target.memid, -100) << "the member was never called";
}

TEST_F(TypeInfoTest, FailingMemberIsReportedAsAnException) {
    target.answer = E_INVALIDARG;
    EXCEPINFO excep{};
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    Variant result;
    EXPECT_EQ(info->Invoke(&target, 2, DISPATCH_PROPERTYGET, &none, &result, &excep, nullptr),
              DISP_E_EXCEPTION);
    EXPECT_EQ(excep.scode, E_INVALIDARG);
    // The Recorder had already written 11 when it returned the error, so Invoke must not pass on a
    // value from a failed call.
    EXPECT_EQ(result.vt, VT_EMPTY);

    // S_FALSE is a success code, so it must not be turned into DISP_E_EXCEPTION.
    target.answer = S_FALSE;
    EXPECT_EQ(info->Invoke(&target, 2, DISPATCH_PROPERTYGET, &none, &result, &excep, nullptr),
              S_FALSE)
        << "success codes pass through";
}

TEST_F(TypeInfoTest, DescribesTheLibraryAndItsMembers) {
    EXPECT_EQ(lib->GetTypeInfoCount(), 2u);
    Bstr name, doc;
    // The index -1 asks for the library itself instead of one of its types; the outputs not wanted
    // are null.
    ASSERT_EQ(lib->GetDocumentation(-1, name.put(), doc.put(), nullptr, nullptr), S_OK);
    EXPECT_EQ(name.utf8(), "TestLib");
    EXPECT_EQ(doc.utf8(), "test library");
    ASSERT_EQ(info->GetDocumentation(3, name.put(), doc.put(), nullptr, nullptr), S_OK);
    EXPECT_EQ(doc.utf8(), "method Scale");
    // Room for one more than needed: the count of 3 is the method's name followed by its two
    // parameters.
    BSTR names[4];
    UINT count = 0;
    ASSERT_EQ(info->GetNames(3, names, 4, &count), S_OK);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(zk::com::utf8FromBstr(names[2]), "sName");
    // GetNames hands the strings over, so the caller frees each one that was counted.
    for (UINT i = 0; i < count; ++i) SysFreeString(names[i]);
    ComPtr<ITypeInfo> missing;
    // This is the id of the library, which is not the id of a type in it.
    EXPECT_EQ(lib->GetTypeInfoOfGuid(kLibId, missing.put()), TYPE_E_ELEMENTNOTFOUND);
    // Two types have the indexes 0 and 1, so 2 is the first one out of range.
    EXPECT_EQ(lib->GetTypeInfo(2, missing.put()), TYPE_E_ELEMENTNOTFOUND);
}

std::shared_ptr<const TypeLibDesc> registeredLibrary() {
    return testLibrary();
}

TEST(LoadTypeLib, FindsTheLibraryStoredInAModule) {
    // The address of a function in this program leads to the path of the module that contains it,
    // here the test program itself.
    const std::string path = zk::com::moduleFileName(reinterpret_cast<const void*>(&testLibrary));
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    const std::u16string wide = zk::com::utf16FromUtf8(path);
    ComPtr<ITypeLib> lib;
    // The file exists but has no library stored for it yet, so this check has to come before the
    // registration below.
    EXPECT_EQ(LoadTypeLib(wide.c_str(), lib.put()), TYPE_E_CANTLOADLIBRARY);
    EXPECT_FALSE(lib);
    zk::com::registerTypeLibResource(path, &registeredLibrary);
    ASSERT_EQ(LoadTypeLib(wide.c_str(), lib.put()), S_OK);
    const TypeLibDesc* desc = nullptr;
    ASSERT_EQ(lib->GetLibDesc(&desc), S_OK);
    EXPECT_EQ(desc->name, "TestLib");
    EXPECT_EQ(LoadTypeLib(u"/no/such/module.so", lib.put()), TYPE_E_CANTLOADLIBRARY);
    EXPECT_EQ(LoadTypeLib(wide.c_str(), nullptr), E_POINTER);
}

}  // namespace
