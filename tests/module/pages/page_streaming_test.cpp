// A page edits a filter while frames stream through it on the graph's thread:
// the settings change between (or during) frames and nothing races.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "page_fixture.h"
#include "tests/support/test_frames.h"

namespace zk::pages::test {
namespace {

using Kind = PageAction::Kind;

TEST_F(PageTest, EditingWhileStreamingIsSafe) {
    for (std::string_view effect : {"maze", "aging", "bumpmap"}) {
        TestFilter filter(effect);
        filter.connect(64, 48);
        std::atomic<int64_t> delivered{0};
        // Frames go through the graph on a thread of their own; it stops and is
        // joined however the page's part ends.
        struct Pusher {
            std::atomic<bool> done{false};
            std::thread thread;
            // The pusher is declared after the filter and the counter, so it is destroyed first
            // and the thread is joined while both still exist. After the normal join below,
            // joinable is false and nothing is joined twice.
            ~Pusher() {
                done = true;
                if (thread.joinable()) thread.join();
            }
        } pusher;
        pusher.thread = std::thread([&] {
            zk::test::TestFrame in(64, 48), out(64, 48);
            in.fillRandom(3);
            const zk::test::TestFrame& input = in;
            while (!pusher.done.load()) {
                filter.graph().process(input.view(), out.view());
                // Counted after process returns, so the total covers finished frames only.
                ++delivered;
            }
        });
        auto waitForFrames = [&](int64_t count) {
            // The deadline keeps a stalled graph from hanging the test. A timeout is not reported
            // here; the frame count at the end shows it.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (delivered.load() < count && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        // Streaming is under way before the page is created.
        waitForFrames(2);
        {
            PageSession page(filter.object(), filter.descriptor());
            // The first id present picks the effect's enable box: 182 for maze, 110 for aging, 189
            // for bump map. The frame is asked directly because the control helper would record a
            // failure for each absent id.
            const int enable = page.frame().control(182)   ? 182
                               : page.frame().control(110) ? 110
                                                           : 189;
            act(page, Kind::Click, 111);
            for (int round = 0; round < 20; ++round) {
                // The target rises by one each round, from 2 to 21, which spreads the edits over
                // the stream instead of letting them all land between two frames.
                waitForFrames(2 + round);
                act(page, Kind::Type, 104, std::to_string(10 + round));
                act(page, Kind::Type, 112, std::to_string(round));
                if (effect == "maze") act(page, Kind::Slide, 183, {}, round * 3);
                if (effect == "aging") act(page, Kind::Slide, 122, {}, round * 5);
                // The offset runs from -10 to 9, so negative positions are covered too.
                if (effect == "bumpmap") act(page, Kind::Slide, 198, {}, round - 10);
                act(page, Kind::Click, enable);
                // The second click undoes the first, so each round applies with the enable box in
                // the same state.
                act(page, Kind::Click, enable);
                act(page, Kind::Apply);
            }
            act(page, Kind::Cancel);
        }
        // The page has already gone out of scope here, so it was also closed while frames were
        // running.
        pusher.done = true;
        pusher.thread.join();
        EXPECT_GE(delivered.load(), 21) << effect;
    }
}

}  // namespace
}  // namespace zk::pages::test
