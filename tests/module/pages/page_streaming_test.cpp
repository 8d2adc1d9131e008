// A page edits a filter while frames stream through it on the graph's thread:
// the settings change between (or during) frames and nothing races.

#include <gtest/gtest.h>

#include <atomic>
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

        std::atomic<bool> done{false};
        std::thread pusher([&] {
            zk::test::TestFrame frame(64, 48);
            frame.fillRandom(3);
            const zk::test::TestFrame& input = frame;
            while (!done.load()) ASSERT_EQ(runner.push(input.view()), S_OK);
        });
        {
            PageSession page(filter.get(), findEffect(effect)->descriptor);
            const int enable = page.frame().control(182) ? 182 : page.frame().control(110) ? 110 : 189;
            for (int round = 0; round < 20; ++round) {
                act(page, Kind::Click, 111);
                act(page, Kind::Type, 104, std::to_string(10 + round));
                act(page, Kind::Type, 112, std::to_string(round));
                if (effect == "maze") act(page, Kind::Slide, 183, {}, round * 3);
                if (effect == "aging") act(page, Kind::Slide, 122, {}, round * 5);
                if (effect == "bumpmap") act(page, Kind::Slide, 198, {}, round - 10);
                act(page, Kind::Click, enable);
                act(page, Kind::Click, enable);
            }
            act(page, Kind::Cancel);
        }
        done = true;
        pusher.join();
        EXPECT_EQ(runner.finish(), S_OK) << effect;
        EXPECT_GT(delivered.load(), 0) << effect;
    }
}

}  // namespace
}  // namespace zk::pages::test
