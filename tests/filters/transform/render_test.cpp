// Whole renders through a graph: the bytes equal the effect's own output, chains
// apply their filters in order, a failing transform ends the render with its
// code, and puts from another thread while frames flow are defined behaviour.
#include <gtest/gtest.h>

#include <thread>

#include "effects/maze/maze_effect.h"
#include "filters/transform/graph_runner.h"
#include "tests/filters/transform/filter_rig.h"
#include "tests/filters/transform/hook_effect.h"
#include "tests/support/test_frames.h"

namespace zk::test {
namespace {

// 45 pixels take 135 bytes, padded to a stride of 136, so rows carry a fill byte here as well.
constexpr int32_t kW = 45, kH = 31;

// Used on both the filter's effect and the directly driven one, so the two differ only in how
// frames reach them. The area, 3 to 40 by 2 to 29, lies inside the 45 x 31 frame.
void configure(Effect& maze, int32_t divisions) {
    maze.put(kMazeDivisions, divisions);
    maze.put(kMazeEffectAreaEnabled, 1);
    maze.put(kMazeLeft, 3);
    maze.put(kMazeTop, 2);
    maze.put(kMazeRight, 40);
    maze.put(kMazeBottom, 29);
}

// Renders `frames` through the runner's filters; the outputs in order.
std::vector<std::vector<uint8_t>> render(GraphRunner& runner,
                                         const std::vector<TestFrame>& frames) {
    std::vector<std::vector<uint8_t>> out;
    // The callback copies the picture out because the view does not own its bytes. It also refers
    // to the local `out`, so finish() has to come before the return, and the runner must not be
    // pushed to again with this callback in place.
    runner.setOutput([&](ConstFrameView frame, int64_t) {
        TestFrame copy(frame.width, frame.height);
        copyFrame(frame, copy.view());
        out.push_back(copy.contents());
    });
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that has a result.
    EXPECT_EQ(runner.start(), S_OK);
    for (const TestFrame& f : frames) EXPECT_EQ(runner.push(f.view()), S_OK);
    EXPECT_EQ(runner.finish(), S_OK);
    return out;
}

std::vector<TestFrame> randomFrames(int count) {
    std::vector<TestFrame> frames;
    for (int i = 0; i < count; ++i) {
        frames.emplace_back(kW, kH);
        // The seed depends on the index, so frames differ from one another, which exposes a
        // swapped or repeated frame, yet stay the same from run to run.
        frames.back().fillRandom(100 + i);
    }
    return frames;
}

TEST(GraphRender, SameBytesAsTheEffect) {
    const std::vector<TestFrame> frames = randomFrames(3);
    GraphRunner runner;
    ASSERT_EQ(runner.setFrameSize(kW, kH), S_OK);
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(runner.addEffect(mazeEntry(), &filter), S_OK);
    configure(static_cast<EffectFilter*>(filter.get())->effect(), 5);
    const auto out = render(runner, frames);

    MazeEffect direct;
    // Takes the place of the filter's pin connection: the effect learns the frame size before its
    // settings are put, the same order as in the graph.
    direct.connectInput(kW, kH);
    configure(direct, 5);
    ASSERT_EQ(out.size(), frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        TestFrame expected(kW, kH);
        // One effect object handles all frames in order, as the filter's does, so anything it
        // carried from one frame to the next would match too.
        direct.transform24(frames[i].view(), expected.view());
        EXPECT_EQ(out[i], expected.contents()) << "frame " << i;
    }
}

TEST(GraphRender, ChainedFiltersApplyInOrder) {
    const std::vector<TestFrame> frames = randomFrames(2);
    GraphRunner runner;
    ASSERT_EQ(runner.setFrameSize(kW, kH), S_OK);
    ComPtr<IBaseFilter> first, second;
    ASSERT_EQ(runner.addEffect(mazeEntry(), &first), S_OK);
    ASSERT_EQ(runner.addEffect(mazeEntry(), &second), S_OK);
    // Unequal divisions make the two stages distinguishable; with equal ones a chain applied in
    // the wrong order would go unnoticed.
    static_cast<EffectFilter*>(first.get())->effect().put(kMazeDivisions, 3);
    static_cast<EffectFilter*>(second.get())->effect().put(kMazeDivisions, 11);
    const auto out = render(runner, frames);

    MazeEffect a, b;
    a.connectInput(kW, kH);
    b.connectInput(kW, kH);
    a.put(kMazeDivisions, 3);
    b.put(kMazeDivisions, 11);
    ASSERT_EQ(out.size(), frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        TestFrame middle(kW, kH), expected(kW, kH);
        a.transform24(frames[i].view(), middle.view());
        // The second effect works on the first one's result, not on the source frame, which is the
        // order in which the filters were added.
        b.transform24(middle.view(), expected.view());
        EXPECT_EQ(out[i], expected.contents()) << "frame " << i;
    }
}

TEST(GraphRender, TopDownFramesArePushedAsViews) {
    TestFrame frame(kW, kH);
    frame.fillRandom(7);
    // The same picture stored top-down, seen through a view with a negative stride.
    std::vector<uint8_t> topDown(frame.bytes());
    const size_t stride = frame.layout().stride;
    // Row 0 goes to slot 30 and row 30 to slot 0, each with its 136 bytes in their original order,
    // so only the row order is reversed.
    for (int32_t y = 0; y < kH; ++y)
        std::copy_n(frame.data() + y * stride, stride, topDown.data() + (kH - 1 - y) * stride);
    GraphRunner runner;
    ASSERT_EQ(runner.setFrameSize(kW, kH), S_OK);
    ASSERT_EQ(runner.addEffect(mazeEntry()), S_OK);
    std::vector<TestFrame> none;
    std::vector<uint8_t> got;
    runner.setOutput([&](ConstFrameView f, int64_t) {
        TestFrame copy(f.width, f.height);
        copyFrame(f, copy.view());
        got = copy.contents();
    });
    ASSERT_EQ(runner.start(), S_OK);
    ASSERT_EQ(runner.push(viewTopDown(topDown.data(), kW, kH, static_cast<ptrdiff_t>(stride))),
              S_OK);
    ASSERT_EQ(runner.finish(), S_OK);
    MazeEffect direct;
    direct.connectInput(kW, kH);
    TestFrame expected(kW, kH);
    // The expected bytes come from the original frame: a view describes the same picture whichever
    // way its rows are stored, so the output must not depend on it.
    direct.transform24(frame.view(), expected.view());
    EXPECT_EQ(got, expected.contents());
}

TEST(GraphRender, FailingTransformEndsTheRenderWithItsCode) {
    GraphRunner runner;
    ASSERT_EQ(runner.setFrameSize(kW, kH), S_OK);
    ASSERT_EQ(runner.addEffect(hookEntry()), S_OK);
    // Set after addEffect, because the hookEntry() call there clears the hooks.
    hooks().throwOnFrame = true;
    ASSERT_EQ(runner.start(), S_OK);
    TestFrame frame(kW, kH);
    frame.fillRandom(1);
    HRESULT pushed = S_OK;
    // Stops at the first push that is refused. `pushed` is not checked, as the test leaves open
    // which of the three pushes notices the failure and fixes only the final code.
    for (int i = 0; i < 3 && pushed == S_OK; ++i) pushed = runner.push(frame.view());
    // The effect throws a std::runtime_error, which has to come out as E_FAIL, both here and as
    // the abort code.
    EXPECT_EQ(runner.finish(), E_FAIL);
    ASSERT_TRUE(runner.abortCode().has_value());
    EXPECT_EQ(*runner.abortCode(), E_FAIL);
    EXPECT_EQ(runner.framesOut(), 0);
}

TEST(GraphRender, PutsFromAnotherThreadWhileFramesFlow) {
    GraphRunner runner;
    ASSERT_EQ(runner.setFrameSize(kW, kH), S_OK);
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(runner.addEffect(mazeEntry(), &filter), S_OK);
    Effect& maze = static_cast<EffectFilter*>(filter.get())->effect();
    ASSERT_EQ(runner.start(), S_OK);
    std::atomic<bool> done{false};
    std::thread putter([&] {
        // The ranges include awkward areas on purpose: i = 30 gives left 30 and right 20, and left
        // can reach 49 in a frame 45 wide. Each put is separate, so a frame may also meet a
        // half-updated set of values.
        for (int32_t i = 0; !done; ++i) {
            maze.put(kMazeDivisions, i % 70);
            maze.put(kMazeEffectAreaEnabled, i & 1);
            maze.put(kMazeLeft, i % 50);
            maze.put(kMazeRight, 50 - i % 50);
            maze.put(kMazeCenterBreak, (i >> 1) & 1);
        }
    });
    TestFrame frame(kW, kH);
    frame.fillRandom(3);
    for (int i = 0; i < 60; ++i) ASSERT_EQ(runner.push(frame.view()), S_OK);
    // The putter is joined while `done`, the filter and its effect still exist, since it uses them
    // by reference.
    done = true;
    putter.join();
    EXPECT_EQ(runner.finish(), S_OK);
    // Only the codes and the frame count are checked; the pixels depend on how the two threads
    // happen to interleave.
    EXPECT_EQ(runner.framesOut(), 60);
}

}  // namespace
}  // namespace zk::test
