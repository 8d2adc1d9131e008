// The filter object's automation interfaces over its real pins and graph: what
// IZKMCommon reports, and a put by name through IDispatch reaching the effect.
#include <gtest/gtest.h>

#include "effects/maze/maze_settings.h"
#include "filters/automation/interfaces.h"
#include "platform/com/variant.h"
#include "tests/filters/transform/filter_rig.h"

namespace zk::test {
namespace {

TEST(FilterAutomationLink, CommonInterfaceReadsPinsAndGraphState) {
    FilterRig rig(mazeEntry(), rgb24Type(320, 240));
    ComPtr<IZKMCommon> common;
    ASSERT_EQ(rig.filterInterface()->QueryInterface(IID_IZKMCommon, common.putVoid()), S_OK);
    LONG value = 7;
    ASSERT_EQ(common->get_FilterState(&value), S_OK);
    EXPECT_EQ(value, 0);  // in no graph
    // No pin has been asked for yet, so none exists.
    VARIANT_BOOL connected = 5;
    EXPECT_EQ(common->get_IsNELMInputPinConnected(0, &connected), S_FALSE);
    EXPECT_EQ(connected, 5);
    ASSERT_EQ(common->get_InWidth(0, &value), S_OK);
    EXPECT_EQ(value, -1);
    rig.filterPin(PINDIR_INPUT);
    ASSERT_EQ(common->get_IsNELMInputPinConnected(0, &connected), S_OK);
    EXPECT_EQ(connected, VARIANT_FALSE);

    ASSERT_EQ(rig.connect(), S_OK);
    ASSERT_EQ(rig.graph->Run(), S_OK);
    ASSERT_EQ(common->get_FilterState(&value), S_OK);
    EXPECT_EQ(value, 2);
    ASSERT_EQ(common->get_IsNELMInputPinConnected(0, &connected), S_OK);
    EXPECT_EQ(connected, VARIANT_TRUE);
    ASSERT_EQ(common->get_InWidth(0, &value), S_OK);
    EXPECT_EQ(value, 320);
    EXPECT_EQ(common->get_InWidth(1, &value), E_INVALIDARG);
}

TEST(FilterAutomationLink, PutByNameReachesTheEffect) {
    FilterRig rig(mazeEntry(), rgb24Type(320, 240));
    ComPtr<IDispatch> dispatch;
    ASSERT_EQ(rig.filterInterface()->QueryInterface(IID_IDispatch, dispatch.putVoid()), S_OK);
    OLECHAR name[] = u"Divisions";
    LPOLESTR names[] = {name};
    DISPID id = 0;
    ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
    com::Variant value(LONG{99});
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{&value, &named, 1, 1};
    ASSERT_EQ(
        dispatch->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr),
        S_OK);
    EXPECT_EQ(rig.filter().effect().get(kMazeDivisions), 64);  // clamped by the put
}

}  // namespace
}  // namespace zk::test
