// A page edits a filter while frames stream through it on the graph's thread:
// the settings change between (or during) frames and nothing races.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "filters/transform/effect_filter.h"
#include "filters/transform/graph_runner.h"
#include "page_fixture.h"
#include "tests/support/test_frames.h"

namespace zk::pages::test {
namespace {

using Kind = PageAction::Kind;

TEST_F(PageTest, EditingWhileStreamingIsSafe) {
    for (std::string_view effect : {"maze", "aging", "bumpmap"}) {
        GraphRunner runner;
        ComPtr<IBaseFilter> filter;
        ASSERT_EQ(runner.setFrameSize(64, 48), S_OK);
        ASSERT_EQ(runner.addEffect(*findEffect(effect), &filter), S_OK);
        static_cast<EffectFilter*>(filter.get())->persistence().setCommitOnDestroy(false);
        std::atomic<int64_t> delivered{0};
        runner.setOutput([&](ConstFrameView, int64_t) { ++delivered; });
        ASSERT_EQ(runner.start(), S_OK);

        // The pusher stops and is joined however the page's part ends.
        struct Pusher {
            std::atomic<bool> done{false};
            std::thread thread;
            ~Pusher() {
                done = true;
                if (thread.joinable()) thread.join();
            }
        } pusher;
        pusher.thread = std::thread([&] {
            zk::test::TestFrame frame(64, 48);
            frame.fillRandom(3);
            const zk::test::TestFrame& input = frame;
            while (!pusher.done.load())
                if (FAILED(runner.push(input.view()))) return;
        });
        // Frames are flowing before the page opens and go on while it edits.
        auto waitForFrames = [&](int64_t count) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (delivered.load() < count && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        waitForFrames(2);
        {
            PageSession page(filter.get(), findEffect(effect)->descriptor);
            const int enable = page.frame().control(182)   ? 182
                               : page.frame().control(110) ? 110
                                                           : 189;
            act(page, Kind::Click, 111);
            for (int round = 0; round < 20; ++round) {
                waitForFrames(2 + round);
                act(page, Kind::Type, 104, std::to_string(10 + round));
                act(page, Kind::Type, 112, std::to_string(round));
                if (effect == "maze") act(page, Kind::Slide, 183, {}, round * 3);
                if (effect == "aging") act(page, Kind::Slide, 122, {}, round * 5);
                if (effect == "bumpmap") act(page, Kind::Slide, 198, {}, round - 10);
                act(page, Kind::Click, enable);
                act(page, Kind::Click, enable);
                act(page, Kind::Apply);
            }
            act(page, Kind::Cancel);
        }
        pusher.done = true;
        pusher.thread.join();
        EXPECT_EQ(runner.finish(), S_OK) << effect;
        EXPECT_GE(delivered.load(), 21) << effect;
    }
}

}  // namespace
}  // namespace zk::pages::test
