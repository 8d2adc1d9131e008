// State changes of an effect filter: the streaming hooks, Stop with a failing
// stop step, a stop during a frame, and a blocked output pin released by Stop.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/filters/transform/filter_rig.h"
#include "tests/filters/transform/hook_effect.h"

namespace zk::test {
namespace {

// Each test gets a new fixture, and building its rig calls hookEntry(), so the counters start at
// zero. The filter is connected but still stopped when a test begins.
class FilterState : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(rig.connect(), S_OK); }
    FILTER_STATE state() {
        FILTER_STATE s;
        // A timeout of 0 asks for the state now, without waiting for a pending change to finish.
        rig.filterInterface()->GetState(0, &s);
        return s;
    }

    FilterRig rig{hookEntry(), rgb24Type(16, 8)};
};

TEST_F(FilterState, StreamingHooksRunOnPauseAndStop) {
    ASSERT_EQ(rig.filterInterface()->Pause(), S_OK);
    // A second Pause while already paused must not start streaming again, hence the count of 1.
    ASSERT_EQ(rig.filterInterface()->Pause(), S_OK);
    EXPECT_EQ(hooks().starts, 1);
    ASSERT_EQ(rig.filterInterface()->Run(0), S_OK);
    EXPECT_EQ(state(), State_Running);
    ASSERT_EQ(rig.filterInterface()->Stop(), S_OK);
    EXPECT_EQ(hooks().stops, 1);
    EXPECT_EQ(state(), State_Stopped);
}

TEST_F(FilterState, StopAnswersOkWhenTheStopStepFails) {
    ASSERT_EQ(rig.filterInterface()->Pause(), S_OK);
    hooks().failStop = true;
    EXPECT_EQ(rig.filterInterface()->Stop(), S_OK);
    // The stop step threw, so the filter stays paused although Stop answered S_OK. That lets the
    // second Stop try the step again and finish.
    EXPECT_EQ(state(), State_Paused);
    hooks().failStop = false;
    EXPECT_EQ(rig.filterInterface()->Stop(), S_OK);
    EXPECT_EQ(state(), State_Stopped);
}

TEST_F(FilterState, StopWaitsForTheFrameInProgress) {
    ASSERT_EQ(rig.graph->Pause(), S_OK);
    hooks().holdFrames = true;
    ComPtr<CountingSample> in = rig.makeSample();
    // This thread blocks inside the effect's frame routine. The wait for framesEntered makes sure
    // that Stop meets a frame in progress and not an idle filter.
    std::thread streaming([&] { EXPECT_EQ(rig.input()->Receive(in.get()), S_OK); });
    while (hooks().framesEntered == 0) std::this_thread::yield();

    std::atomic<bool> stopped{false};
    // Starts at -1, which no real count equals. Reading framesDone right after Stop returns shows
    // whether the frame had finished by then.
    std::atomic<int> framesAtStop{-1};
    std::thread stopper([&] {
        EXPECT_EQ(rig.filterInterface()->Stop(), S_OK);
        framesAtStop = hooks().framesDone.load();
        stopped = true;
    });
    // Gives Stop time to return too early. A slow thread start could hide that here, so the later
    // check that framesAtStop is 1 settles the order.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(stopped);  // held by the frame
    hooks().release();
    streaming.join();
    stopper.join();
    EXPECT_EQ(framesAtStop, 1);
    EXPECT_EQ(hooks().stops, 1);
}

TEST_F(FilterState, StopReleasesAFrameWaitingForABlockedOutputPin) {
    ASSERT_EQ(rig.graph->Pause(), S_OK);
    ComPtr<IPinFlowControl> flow;
    ASSERT_EQ(rig.filterPin(PINDIR_OUTPUT)->QueryInterface(IID_IPinFlowControl, flow.putVoid()),
              S_OK);
    // With no event given, Block itself waits until the pin is blocked, so the Receive below is
    // certain to find it so.
    ASSERT_EQ(flow->Block(AM_PIN_FLOW_CONTROL_BLOCK, nullptr), S_OK);
    ComPtr<CountingSample> in = rig.makeSample();
    std::atomic<HRESULT> result{S_OK};
    std::atomic<bool> returned{false};
    std::thread streaming([&] {
        result = rig.input()->Receive(in.get());
        returned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(returned);  // waiting for the pin
    EXPECT_EQ(rig.filterInterface()->Stop(), S_OK);
    // Joining can succeed only because Stop woke the waiting call. That call reports the state
    // change, and with framesEntered still 0 the wait came before the effect saw the frame.
    streaming.join();
    EXPECT_EQ(result, VFW_E_STATE_CHANGED);
    EXPECT_EQ(hooks().framesEntered, 0);
    EXPECT_TRUE(rig.received().empty());
    EXPECT_EQ(flow->Block(0, nullptr), S_OK);
}

TEST_F(FilterState, BlockWithAnEventIsSignalledWhenThePinIsFree) {
    ComPtr<IPinFlowControl> flow;
    ASSERT_EQ(rig.filterPin(PINDIR_OUTPUT)->QueryInterface(IID_IPinFlowControl, flow.putVoid()),
              S_OK);
    CDynamicOutputPin* pin = rig.filter().OutputPin();
    // Marks the pin as in use by hand, in place of a streaming thread, so the test decides when it
    // becomes free.
    ASSERT_EQ(pin->StartUsingOutputPin(), S_OK);
    ManualResetEvent blocked;
    // With an event, Block returns at once and signals later. The event must outlive the request,
    // which is met here because it is set before the test ends.
    ASSERT_EQ(flow->Block(AM_PIN_FLOW_CONTROL_BLOCK, &blocked), S_OK);
    EXPECT_FALSE(blocked.IsSet());  // a streaming call is still using the pin
    pin->StopUsingOutputPin();
    EXPECT_TRUE(blocked.IsSet());
    EXPECT_EQ(flow->Block(0, nullptr), S_OK);
}

}  // namespace
}  // namespace zk::test
