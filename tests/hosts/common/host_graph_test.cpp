// The host layer: whole renders through a chain give the effects' own bytes,
// chains apply their filters in order, frames laid out as the pins carry them
// go through without a copy, a failing transform ends the frame with its code,
// puts from another thread while frames flow are defined behaviour, and the
// host options, the puts by name and the errors work as hosts rely on.
#include "hosts/common/host_graph.h"

#include <gtest/gtest.h>

#include <thread>
#include <utility>

#include "effects/maze/maze_effect.h"
#include "filters/transform/effect_filter.h"
#include "module/class_table.h"
#include "tests/filters/transform/hook_effect.h"
#include "tests/support/test_frames.h"

namespace zk::test {
namespace {

using host::HostFailure;
using host::HostFilter;
using host::HostGraph;
using host::UsageError;

constexpr int32_t kW = 45, kH = 31;

void configure(Effect& maze, int32_t divisions) {
    maze.put(kMazeDivisions, divisions);
    maze.put(kMazeEffectAreaEnabled, 1);
    maze.put(kMazeLeft, 3);
    maze.put(kMazeTop, 2);
    maze.put(kMazeRight, 40);
    maze.put(kMazeBottom, 29);
}

void configure(HostFilter& maze, int32_t divisions) {
    maze.put("Divisions", divisions);
    maze.put("EffectAreaEnabled", "true");
    maze.put("Left", "3");
    maze.put("Top", 2);
    maze.put("right", "40");
    maze.put("BOTTOM", "0x1d");
}

// Each frame through the graph into a frame of its own; the outputs in order.
std::vector<std::vector<uint8_t>> render(HostGraph& graph, const std::vector<TestFrame>& frames) {
    std::vector<std::vector<uint8_t>> out;
    for (const TestFrame& f : frames) {
        TestFrame result(f.width(), f.height());
        graph.process(f.view(), result.view());
        EXPECT_TRUE(result.guardsIntact());
        out.push_back(result.contents());
    }
    return out;
}

std::vector<TestFrame> randomFrames(int count, int32_t w = kW, int32_t h = kH) {
    std::vector<TestFrame> frames;
    for (int i = 0; i < count; ++i) {
        frames.emplace_back(w, h);
        frames.back().fillRandom(100 + i);
    }
    return frames;
}

// A Maze effect that records where its frames are.
struct Seen {
    const uint8_t* in = nullptr;
    const uint8_t* out = nullptr;
};
Seen& seen() {
    static Seen s;
    return s;
}
class RecordingMaze : public MazeEffect {
  protected:
    void wholeFrame(ConstFrameView in, FrameView out) override {
        seen() = {in.base, out.base};
        MazeEffect::wholeFrame(in, out);
    }
};
const FilterClass& recordingMaze() {
    static const FilterClass entry = [] {
        FilterClass maze = *findFilter("maze");
        maze.create = [] { return std::unique_ptr<Effect>(new RecordingMaze()); };
        return maze;
    }();
    return entry;
}

TEST(HostGraph, SameBytesAsTheEffect) {
    const std::vector<TestFrame> frames = randomFrames(3);
    auto graph = HostGraph::create();
    HostFilter& maze = graph->add("maze");
    graph->connect(kW, kH);
    configure(maze, 5);
    const auto out = render(*graph, frames);

    MazeEffect direct;
    direct.connectInput(kW, kH);
    configure(direct, 5);
    ASSERT_EQ(out.size(), frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        TestFrame expected(kW, kH);
        direct.transform24(frames[i].view(), expected.view());
        EXPECT_EQ(out[i], expected.contents()) << "frame " << i;
    }
}

TEST(HostGraph, ChainedFiltersApplyInOrder) {
    const std::vector<TestFrame> frames = randomFrames(2);
    auto graph = HostGraph::create();
    HostFilter& first = graph->add(findFilter("maze")->ids.filter);
    HostFilter& second = graph->add("maze");
    first.put("Divisions", 3);
    second.put("Divisions", 11);
    graph->connect(kW, kH);
    const auto out = render(*graph, frames);

    MazeEffect a, b;
    a.connectInput(kW, kH);
    b.connectInput(kW, kH);
    a.put(kMazeDivisions, 3);
    b.put(kMazeDivisions, 11);
    ASSERT_EQ(out.size(), frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        TestFrame middle(kW, kH), expected(kW, kH);
        a.transform24(frames[i].view(), middle.view());
        b.transform24(middle.view(), expected.view());
        EXPECT_EQ(out[i], expected.contents()) << "frame " << i;
    }
}

// Packed bottom-up buffers are the samples' buffers; top-down views (FFmpeg's
// frames) are copied on their way in and out, with the same bytes.
TEST(HostGraph, PackedFramesGoThroughWithoutACopy) {
    TestFrame frame(kW, kH), packedOut(kW, kH);
    frame.fillRandom(7);
    auto graph = HostGraph::create();
    graph->add(EffectFilter::Create(recordingMaze()));
    graph->connect(kW, kH);
    graph->process(frame.view(), packedOut.view());
    EXPECT_EQ(seen().in, frame.data());
    EXPECT_EQ(seen().out, packedOut.data());

    // The same picture stored top-down, seen through views with a negative stride.
    const size_t stride = frame.layout().stride;
    std::vector<uint8_t> topDown(frame.bytes()), topDownOut(frame.bytes());
    for (int32_t y = 0; y < kH; ++y)
        std::copy_n(frame.data() + y * stride, stride, topDown.data() + (kH - 1 - y) * stride);
    graph->process(viewTopDown(topDown.data(), kW, kH, static_cast<ptrdiff_t>(stride)),
                   viewTopDown(topDownOut.data(), kW, kH, static_cast<ptrdiff_t>(stride)));
    EXPECT_NE(seen().in, topDown.data() + (kH - 1) * stride);
    TestFrame result(kW, kH);
    copyFrame(viewTopDown(topDownOut.data(), kW, kH, static_cast<ptrdiff_t>(stride)),
              result.view());
    EXPECT_EQ(result.contents(), packedOut.contents());

    MazeEffect direct;
    direct.connectInput(kW, kH);
    TestFrame expected(kW, kH);
    direct.transform24(frame.view(), expected.view());
    EXPECT_EQ(packedOut.contents(), expected.contents());
}

// `frame`'s rows in the other order: the same picture stored top-down.
std::vector<uint8_t> storedTopDown(const TestFrame& frame) {
    const size_t stride = frame.layout().stride;
    std::vector<uint8_t> rows(frame.bytes());
    for (int32_t y = 0; y < frame.height(); ++y)
        std::copy_n(frame.data() + y * stride, stride,
                    rows.data() + (frame.height() - 1 - y) * stride);
    return rows;
}

template <typename Byte>
BasicFrameView<Byte> topDownView(Byte* rows, const FrameLayout& layout) {
    return viewPacked(rows, layout, RowOrder::TopDown);
}

// A chain connected for top-down frames takes top-down buffers as they stand.
// A bottom-up buffer given to it is copied on its way, with the same bytes.
// Connecting for the other order reconnects.
TEST(HostGraph, TopDownChainsTakeTopDownBuffersWithoutACopy) {
    TestFrame frame(kW, kH), expected(kW, kH);
    frame.fillRandom(11);
    MazeEffect direct;
    direct.connectInput(kW, kH);
    direct.transform24(frame.view(), expected.view());

    auto graph = HostGraph::create();
    graph->add(EffectFilter::Create(recordingMaze()));
    graph->connect(kW, kH, host::PixelFormat::Bgr24, RowOrder::TopDown);
    const FrameLayout& layout = frame.layout();
    std::vector<uint8_t> in = storedTopDown(frame), out(frame.bytes());
    graph->process(topDownView(std::as_const(in).data(), layout), topDownView(out.data(), layout));
    EXPECT_EQ(seen().in, in.data() + (kH - 1) * layout.stride);
    EXPECT_EQ(seen().out, out.data() + (kH - 1) * layout.stride);
    EXPECT_EQ(out, storedTopDown(expected));

    TestFrame packedOut(kW, kH);
    graph->process(frame.view(), packedOut.view());
    EXPECT_NE(seen().in, frame.data());
    EXPECT_EQ(packedOut.contents(), expected.contents());

    // Connecting for the other row order at the same size reconnects.
    graph->connect(kW, kH);
    graph->process(frame.view(), packedOut.view());
    EXPECT_EQ(seen().in, frame.data());
    EXPECT_EQ(packedOut.contents(), expected.contents());
}

// Every effect gives the same bytes, fill bytes included, through a chain of
// top-down frames as through one of bottom-up frames: odd and even sizes, the
// whole frame and an area, one thread and a pool.
TEST(HostGraph, TopDownChainsGiveTheBytesOfBottomUpChains) {
    for (const FilterClass& entry : filterTable()) {
        for (const auto& [w, h] : {std::pair{45, 31}, std::pair{64, 48}}) {
            for (const int threads : {1, 3}) {
                SCOPED_TRACE(std::string(entry.descriptor.hostName) + " " + std::to_string(w) +
                             "x" + std::to_string(h) + " threads " + std::to_string(threads));
                std::unique_ptr<HostGraph> graphs[2];
                for (int i = 0; i < 2; ++i) {
                    graphs[i] = HostGraph::create({.threads = threads});
                    graphs[i]->add(entry.ids.filter);
                    graphs[i]->connect(w, h, host::PixelFormat::Bgr24,
                                       i == 0 ? RowOrder::BottomUp : RowOrder::TopDown);
                }
                const std::vector<TestFrame> frames = randomFrames(3, w, h);
                for (size_t f = 0; f < frames.size(); ++f) {
                    if (f == 2)
                        for (auto& graph : graphs) {
                            HostFilter& filter = *graph->filters()[0];
                            filter.put("EffectAreaEnabled", 1);
                            filter.put("Left", 3);
                            filter.put("Top", 2);
                            filter.put("Right", w - 5);
                            filter.put("Bottom", h - 4);
                        }
                    TestFrame bottomUp(w, h);
                    graphs[0]->process(frames[f].view(), bottomUp.view());
                    const std::vector<uint8_t> in = storedTopDown(frames[f]);
                    std::vector<uint8_t> out(frames[f].bytes());
                    graphs[1]->process(topDownView(in.data(), frames[f].layout()),
                                       topDownView(out.data(), frames[f].layout()));
                    ASSERT_EQ(out, storedTopDown(bottomUp)) << "frame " << f;
                }
            }
        }
    }
}

TEST(HostGraph, FailingTransformEndsTheFrameWithItsCode) {
    auto graph = HostGraph::create();
    graph->add(EffectFilter::Create(hookEntry()));
    hooks().throwOnFrame = true;
    graph->connect(kW, kH);
    TestFrame frame(kW, kH), out(kW, kH);
    frame.fillRandom(1);
    out.fill(0x5A);
    try {
        graph->process(frame.view(), out.view());
        ADD_FAILURE() << "the frame went through";
    } catch (const HostFailure& e) {
        EXPECT_EQ(e.code, E_FAIL);
        EXPECT_NE(std::string(e.what()).find("0x80004005"), std::string::npos) << e.what();
    }
    TestFrame untouched(kW, kH);
    untouched.fill(0x5A);
    EXPECT_EQ(out.contents(), untouched.contents());
    // Streaming stopped; the next frame starts it again.
    hooks().throwOnFrame = false;
    EXPECT_EQ(hooks().stops, 1);
    graph->process(frame.view(), out.view());
    EXPECT_EQ(hooks().starts, 2);
}

TEST(HostGraph, PutsFromAnotherThreadWhileFramesFlow) {
    auto graph = HostGraph::create();
    HostFilter& maze = graph->add("maze");
    graph->connect(kW, kH);
    std::atomic<bool> done{false};
    std::thread putter([&] {
        for (int32_t i = 0; !done; ++i) {
            maze.put("Divisions", i % 70);
            maze.put("EffectAreaEnabled", i & 1);
            maze.put("Left", i % 50);
            maze.put("Right", 50 - i % 50);
            maze.put("CenterBreak", (i >> 1) & 1);
        }
    });
    TestFrame frame(kW, kH), out(kW, kH);
    frame.fillRandom(3);
    for (int i = 0; i < 60; ++i) graph->process(frame.view(), out.view());
    done = true;
    putter.join();
    graph->stop();
}

// Puts clamp against the frame the chain is connected for; connecting again
// with another size reconnects, and the frames of the new size go through.
TEST(HostGraph, PutsClampAgainstTheConnectedFrame) {
    auto graph = HostGraph::create();
    HostFilter& maze = graph->add("maze");
    maze.put("Right", 1000);
    EXPECT_EQ(maze.get("Right"), 1000);  // inside the unconnected 1600 x 1600 frame
    graph->connect(kW, kH);
    EXPECT_EQ(maze.get("Right"), kW);
    maze.put("Right", 1000);
    EXPECT_EQ(maze.get("Right"), kW);
    EXPECT_EQ(maze.get("Enabled"), 1);
    maze.put("Enabled", "FALSE");
    EXPECT_EQ(maze.get("enabled"), 0);

    const std::vector<TestFrame> small = randomFrames(1, 20, 10);
    graph->connect(20, 10);
    EXPECT_EQ(maze.get("Right"), 20);
    const auto out = render(*graph, small);
    EXPECT_EQ(out[0], small[0].contents());  // Enabled off: copied
}

// After stop() a stateful effect starts over with the same seed: a preview
// that renders again gives the same frames; another seed gives others.
TEST(HostGraph, StopStartsTheStreamOverWithTheSeed) {
    const std::vector<TestFrame> frames = randomFrames(4, 32, 24);
    auto graph = HostGraph::create({.seed = 77});
    graph->add("rain");
    graph->add("aging");
    graph->connect(32, 24);
    const auto first = render(*graph, frames);
    graph->stop();
    EXPECT_EQ(render(*graph, frames), first);

    auto other = HostGraph::create({.seed = 78});
    other->add("rain");
    other->add("aging");
    other->connect(32, 24);
    EXPECT_NE(render(*other, frames), first);
}

TEST(HostGraph, ThreadsLeaveTheBytesAlone) {
    const std::vector<TestFrame> frames = randomFrames(2, 64, 48);
    std::vector<std::vector<uint8_t>> outputs[2];
    for (int i = 0; i < 2; ++i) {
        auto graph = HostGraph::create({.threads = i == 0 ? 1 : 4});
        graph->add("lens");
        graph->add("glasstile");
        graph->connect(64, 48);
        outputs[i] = render(*graph, frames);
    }
    EXPECT_EQ(outputs[0], outputs[1]);
}

TEST(HostGraph, GreyFramesAreCopied) {
    for (const RowOrder order : {RowOrder::BottomUp, RowOrder::TopDown}) {
        auto graph = HostGraph::create();
        graph->add("maze");
        graph->add("lens");
        graph->connect(kW, kH, host::PixelFormat::Grey8, order);
        TestFrame in(kW, kH, 8), out(kW, kH, 8);
        in.fillRandom(5);
        graph->process(viewPacked(std::as_const(in).data(), in.layout(), order),
                       viewPacked(out.data(), out.layout(), order));
        EXPECT_EQ(out.contents(), in.contents());
    }
}

TEST(HostGraph, MistakesAreUsageErrorsAndFailuresAreHostFailures) {
    auto graph = HostGraph::create();
    EXPECT_THROW(graph->add("nosuch"), UsageError);
    HostFilter& maze = graph->add("maze");
    EXPECT_EQ(maze.name(), "maze");
    EXPECT_THROW(maze.put("Sparkle", "1"), UsageError);
    EXPECT_THROW(maze.put("Divisions", "many"), UsageError);
    EXPECT_THROW(maze.put("Enabled", "yes"), UsageError);
    EXPECT_THROW(maze.get("SetMapBuffer"), UsageError);
    EXPECT_FALSE(maze.takesMap());
    const uint8_t pixel[3] = {1, 2, 3};
    EXPECT_THROW(maze.setMap({pixel, 1, 1, 3, 3}), UsageError);
    EXPECT_THROW(maze.importSettings("/nonexistent/settings.ini"), HostFailure);

    TestFrame frame(kW, kH), out(kW, kH);
    EXPECT_THROW(graph->process(frame.view(), out.view()), HostFailure);  // not connected
    graph->connect(kW, kH);
    TestFrame other(kW + 1, kH);
    EXPECT_THROW(graph->process(other.view(), out.view()), HostFailure);

    // Rain refuses frames smaller than 8 x 8: the connection names it.
    auto rain = HostGraph::create();
    rain->add("rain");
    try {
        rain->connect(4, 4);
        ADD_FAILURE() << "a 4x4 frame was taken";
    } catch (const HostFailure& e) {
        EXPECT_NE(std::string(e.what()).find("effect rain does not take a 4x4 frame"),
                  std::string::npos)
            << e.what();
    }
}

TEST(HostGraph, BumpMapTakesAMapAndSwitchesUseBufferOn) {
    auto graph = HostGraph::create();
    HostFilter& bump = graph->add("bumpmap");
    EXPECT_TRUE(bump.takesMap());
    graph->connect(16, 12);
    EXPECT_EQ(bump.get("UseBuffer"), 0);
    TestFrame map(16, 12);
    map.fillRandom(9);
    bump.setMap(map.view());
    EXPECT_EQ(bump.get("UseBuffer"), 1);
}

// Adding a filter to a connected chain reconnects it at the same size.
TEST(HostGraph, AddingToAConnectedChainReconnects) {
    const std::vector<TestFrame> frames = randomFrames(1);
    auto graph = HostGraph::create();
    graph->add("maze").put("Divisions", 3);
    graph->connect(kW, kH);
    render(*graph, frames);
    graph->add("maze").put("Divisions", 11);
    ASSERT_EQ(graph->filters().size(), 2u);
    const auto out = render(*graph, frames);

    MazeEffect a, b;
    a.connectInput(kW, kH);
    b.connectInput(kW, kH);
    a.put(kMazeDivisions, 3);
    b.put(kMazeDivisions, 11);
    TestFrame middle(kW, kH), expected(kW, kH);
    a.transform24(frames[0].view(), middle.view());
    b.transform24(middle.view(), expected.view());
    EXPECT_EQ(out[0], expected.contents());
}

}  // namespace
}  // namespace zk::test
