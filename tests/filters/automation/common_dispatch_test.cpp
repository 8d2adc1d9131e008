/*
 * Checks the IZKMCommon interface of a Maze filter, called directly and through IDispatch. Tests
 * set the fields of FakePins and the queries answer from them, so no real graph or pin is needed.
 * Several out values are preset to something the call would not return, which shows whether it
 * wrote them. Calls to the settings stores end in a recorder that the test attaches and detaches
 * itself.
 */
#include <gtest/gtest.h>

#include "module/class_table.h"
#include "platform/com/task_memory.h"
#include "tests/filters/automation/automation_fixture.h"

namespace zk::test {
namespace {

using com::Bstr;
using com::Variant;

// The framework builds a new fixture for each test, so pin state does not carry over. made is
// declared before common and is therefore destroyed after it.
class CommonInterface : public ::testing::Test {
  protected:
    CommonInterface() : made(makeFilter(findFilter("maze")->create())) {
        common = query<IZKMCommon>(made.unknown.get(), IID_IZKMCommon);
    }
    // The filter is its own pin host, so a change made here shows in the next query.
    FakePins& pins() { return *made.filter; }

    Made made;
    ComPtr<IZKMCommon> common;
};

TEST_F(CommonInterface, FilterNameComesFromTheDisplayNameInterface) {
    Bstr name;
    ASSERT_EQ(common->get_FilterName(name.put()), S_OK);
    EXPECT_EQ(name.utf8(), "NELM Video EFX Maze Filter");
    EXPECT_EQ(common->get_FilterName(nullptr), E_POINTER);

    auto display = query<IFilterDisplayName>(made.unknown.get(), IID_IFilterDisplayName);
    Bstr direct;
    ASSERT_EQ(display->GetDisplayName(direct.put()), S_OK);
    EXPECT_EQ(direct.utf8(), name.utf8());
    EXPECT_EQ(display->GetDisplayName(nullptr), E_POINTER);

    // Starts as a failure, so the S_OK expected below must come from the call.
    HRESULT hr = E_FAIL;
    Variant byName = getByName(common.get(), "FilterName", &hr);
    ASSERT_EQ(hr, S_OK);
    ASSERT_EQ(byName.vt, VT_BSTR);
    EXPECT_EQ(com::utf8FromBstr(byName.bstrVal), "NELM Video EFX Maze Filter");
}

TEST_F(CommonInterface, PinQueriesBeforeThePinsExist) {
    LONG value = 7;
    // There is one pin on a side, so 0 is the only valid index, and this holds even before the
    // pins exist.
    EXPECT_EQ(common->get_InWidth(1, &value), E_INVALIDARG);
    EXPECT_EQ(common->get_InWidth(0, nullptr), E_POINTER);
    // Without a format to report the query still succeeds, and -1 replaces the 7.
    EXPECT_EQ(common->get_InWidth(0, &value), S_OK);
    EXPECT_EQ(value, -1);
    EXPECT_EQ(common->get_OutBits(0, &value), S_OK);
    EXPECT_EQ(value, -1);

    VARIANT_BOOL connected = 5;
    EXPECT_EQ(common->get_IsNELMInputPinConnected(0, &connected), S_FALSE);
    EXPECT_EQ(connected, 5) << "left untouched";
    Bstr name;
    EXPECT_EQ(common->get_InputPinName(0, name.put()), E_FAIL);

    // The pin count and stream type are fixed answers that do not wait for the pins.
    EXPECT_EQ(common->get_InputPinsCount(&value), S_OK);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(common->get_OutputPinStreamType(0, &value), S_OK);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(common->get_OutputPinStreamType(2, &value), E_INVALIDARG);
}

TEST_F(CommonInterface, PinQueriesOfAConnectedInput) {
    pins().pinsCreated = true;
    pins().inputConnected = true;
    // A negative height marks a top-down picture in Windows bitmaps; the query must pass the sign
    // on.
    pins().inputFormat = {320, -240, 24};
    struct Case {
        // These getters belong to the base interface, so the pointers are typed on it and then
        // called on the derived one.
        HRESULT (IZKMCommon1::*get)(LONG, LONG*);
        LONG expected;
    };
    const Case cases[] = {
        {&IZKMCommon1::get_InWidth, 320},  {&IZKMCommon1::get_InHeight, -240},
        {&IZKMCommon1::get_InBits, 24},    {&IZKMCommon1::get_OutWidth, -1},
        {&IZKMCommon1::get_OutHeight, -1}, {&IZKMCommon1::get_OutBits, -1},
    };
    for (const Case& c : cases) {
        LONG value = 0;
        EXPECT_EQ(((*common).*c.get)(0, &value), S_OK);
        EXPECT_EQ(value, c.expected);
    }
    // 5 is neither VARIANT_TRUE nor VARIANT_FALSE. An unconnected pin that exists writes
    // VARIANT_FALSE with S_OK, where a missing pin gives S_FALSE and writes nothing.
    VARIANT_BOOL in = 0, out = 5;
    EXPECT_EQ(common->get_IsNELMInputPinConnected(0, &in), S_OK);
    EXPECT_EQ(common->get_IsNELMOutputPinConnected(0, &out), S_OK);
    EXPECT_EQ(in, VARIANT_TRUE);
    EXPECT_EQ(out, VARIANT_FALSE);
    Bstr inName, outName;
    ASSERT_EQ(common->get_InputPinName(0, inName.put()), S_OK);
    ASSERT_EQ(common->get_OutputPinName(0, outName.put()), S_OK);
    EXPECT_EQ(inName.utf8(), "XForm In");
    EXPECT_EQ(outName.utf8(), "XForm Out");
}

TEST_F(CommonInterface, PinQueriesThroughDispatchTakeThePinIndex) {
    pins().pinsCreated = true;
    pins().inputConnected = true;
    HRESULT hr = S_OK;
    const DISPID inWidth = dispidOf(common.get(), "InWidth", &hr);
    ASSERT_EQ(hr, S_OK);
    // The id is part of the interface: a client compiled against it calls by number without
    // looking up the name.
    EXPECT_EQ(inWidth, 17);
    EXPECT_EQ(dispidOf(common.get(), "InputPinStreamSubType"), 31) << "IZKMCommon's own members";

    Variant pin(0);
    DISPPARAMS p{&pin, nullptr, 1, 0};
    Variant result;
    // Callers such as Visual Basic may set both flags, because a property with an argument looks
    // like a method call.
    ASSERT_EQ(common->Invoke(inWidth, IID_NULL, 0, DISPATCH_PROPERTYGET | DISPATCH_METHOD, &p,
                             &result, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(result.lVal, 320);

    Variant badPin(1);
    DISPPARAMS bad{&badPin, nullptr, 1, 0};
    EXCEPINFO excep{};
    // Invoke reports a failing getter as DISP_E_EXCEPTION, and the getter's own code travels in
    // scode.
    EXPECT_EQ(
        common->Invoke(inWidth, IID_NULL, 0, DISPATCH_PROPERTYGET, &bad, &result, &excep, nullptr),
        DISP_E_EXCEPTION);
    EXPECT_EQ(excep.scode, E_INVALIDARG);

    // The interface argument of Invoke is reserved and must be IID_NULL.
    EXPECT_EQ(common->Invoke(inWidth, IID_IZKMCommon, 0, DISPATCH_PROPERTYGET, &p, &result, nullptr,
                             nullptr),
              DISP_E_UNKNOWNINTERFACE);
    // There is one type description, at index 0.
    ITypeInfo* info = nullptr;
    EXPECT_EQ(common->GetTypeInfo(1, 0, &info), DISP_E_BADINDEX);
}

TEST_F(CommonInterface, FilterStateIsTheGraphsState) {
    LONG state = -1;
    EXPECT_EQ(common->get_FilterState(&state), S_OK);
    EXPECT_EQ(state, 0) << "outside any graph";
    // 2 is the running state in DirectShow.
    pins().state = 2;
    EXPECT_EQ(common->get_FilterState(&state), S_OK);
    EXPECT_EQ(state, 2);
    EXPECT_EQ(common->get_FilterState(nullptr), E_POINTER);
}

TEST_F(CommonInterface, AudioAndAspectQueriesAreNotImplemented) {
    LONG value = 0;
    BSTR text = nullptr;
    HRESULT(IZKMCommon::*numeric[])
    (LONG, LONG*) = {
        &IZKMCommon::get_InChannels,        &IZKMCommon::get_OutChannels,
        &IZKMCommon::get_InBitsPerSample,   &IZKMCommon::get_OutBitsPerSample,
        &IZKMCommon::get_InSamplesPerSec,   &IZKMCommon::get_OutSamplesPerSec,
        &IZKMCommon::get_InputAspectRatioX, &IZKMCommon::get_InputAspectRatioY,
    };
    for (auto get : numeric) EXPECT_EQ(((*common).*get)(0, &value), E_NOTIMPL);
    EXPECT_EQ(common->get_InputPinStreamSubType(0, &text), E_NOTIMPL);
}

// Records the store calls the common interface forwards.
struct RecordingStores : SettingsStores {
    // Calls in order of arrival, each closed by a semicolon, so one comparison checks both which
    // came and in what order.
    std::string calls;
    HRESULT exportSettings(BSTR f) override {
        return calls += "export:" + com::utf8FromBstr(f) + ";", S_OK;
    }
    // Fails on purpose, so the test can tell that the store's own result is passed back and not
    // replaced by S_OK.
    HRESULT importSettings(BSTR) override { return calls += "import;", E_FAIL; }
    HRESULT loadSettings() override { return calls += "load;", S_OK; }
    HRESULT commitSettings() override { return calls += "commit;", S_OK; }
    HRESULT loadFromMemory(BYTE*) override { return calls += "frommem;", S_OK; }
    HRESULT writeToMemory(BYTE* mem, LONG* size) override {
        // A null buffer asks for the size alone.
        calls += mem ? "tomem;" : "size;";
        if (size) *size = 32;
        return S_OK;
    }
};

TEST_F(CommonInterface, StoreMembersGoToTheStoresOnceThereAreAny) {
    Bstr file("settings.ini");
    EXPECT_EQ(common->LoadSettings(), E_NOTIMPL);
    EXPECT_EQ(common->ExportSettings(file.get()), E_NOTIMPL);
    LONG size = 0;
    EXPECT_EQ(common->WriteToMemory(nullptr, &size), E_NOTIMPL);

    RecordingStores stores;
    made.filter->automation().setStores(&stores);
    EXPECT_EQ(common->ExportSettings(file.get()), S_OK);
    EXPECT_EQ(common->ImportSettings(file.get()), E_FAIL);
    EXPECT_EQ(common->LoadSettings(), S_OK);
    EXPECT_EQ(common->CommitSettings(), S_OK);
    // The size query through dispatch: a null byte pointer reaches the store.
    VARIANT args[2];
    // Dispatch arguments run from last to first: args[1] is the memory pointer and args[0] the
    // size.
    VariantInit(&args[0]);
    VariantInit(&args[1]);
    args[1].vt = VT_BYREF | VT_UI1;
    args[1].pbVal = nullptr;
    args[0].vt = VT_BYREF | VT_I4;
    args[0].plVal = &size;
    DISPPARAMS p{args, nullptr, 2, 0};
    const DISPID write = dispidOf(common.get(), "WriteToMemory");
    EXPECT_EQ(common->Invoke(write, IID_NULL, 0, DISPATCH_METHOD, &p, nullptr, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(size, 32);
    EXPECT_EQ(stores.calls, "export:settings.ini;import;load;commit;size;");
    // stores is a local and is destroyed before the fixture's filter, so the pointer must be taken
    // back first.
    made.filter->automation().setStores(nullptr);
}

TEST_F(CommonInterface, PagesListThePropertyPageThenTheAboutPage) {
    auto pages = query<ISpecifyPropertyPages>(made.unknown.get(), IID_ISpecifyPropertyPages);
    CAUUID list{};
    ASSERT_EQ(pages->GetPages(&list), S_OK);
    // An ASSERT, because the lines below read two elements.
    ASSERT_EQ(list.cElems, 2u);
    const res::FilterClassIds* ids = res::findFilterClass("ZKEMaze");
    EXPECT_EQ(list.pElems[0], ids->page);
    EXPECT_EQ(list.pElems[1], ids->about);
    // The filter allocates the list and, by COM's rule, the caller frees it.
    CoTaskMemFree(list.pElems);
    EXPECT_EQ(pages->GetPages(nullptr), E_POINTER);
}

}  // namespace
}  // namespace zk::test
