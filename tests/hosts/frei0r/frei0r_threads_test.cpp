// A host calling the plugins from several threads at once, as MLT may: one
// instance updated by several threads (its calls take turns, so every frame of
// a stateless effect is the frame a lone call gives), and instances made,
// used and destroyed on several threads side by side.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "hosts/common/plugin_settings.h"
#include "tests/hosts/frei0r/loaded_plugin.h"

namespace zk::test {
namespace {

constexpr unsigned kWidth = 64, kHeight = 48;
constexpr size_t kPixels = size_t{kWidth} * kHeight;
constexpr int kThreads = 4;

std::vector<std::vector<uint32_t>> randomBgraFrames(size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<std::vector<uint32_t>> frames(count, std::vector<uint32_t>(kPixels));
    for (auto& frame : frames)
        for (uint32_t& pixel : frame) pixel = random() | 0xff000000u;
    return frames;
}

TEST(Frei0rThreadsTest, OneInstanceUpdatedFromSeveralThreadsGivesTheLoneCallsFrames) {
    const auto frames = randomBgraFrames(6, 17);
    for (const plugin::PluginFilter& filter : plugin::pluginFilters()) {
        SCOPED_TRACE(std::string(filter.name()));
        const LoadedPlugin p(filter.name());
        // What a lone call on a new instance gives for each frame; for an effect
        // without state that is what every call on that frame must give.
        std::vector<std::vector<uint32_t>> expected;
        for (const auto& frame : frames) {
            f0r_instance_t lone = p.construct(kWidth, kHeight);
            ASSERT_NE(lone, nullptr);
            expected.emplace_back(kPixels);
            p.update(lone, frame.data(), expected.back().data());
            p.destruct(lone);
        }

        f0r_instance_t shared = p.construct(kWidth, kHeight);
        ASSERT_NE(shared, nullptr);
        std::atomic<int> differing{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                std::vector<uint32_t> out(kPixels);
                for (size_t i = 0; i < 3 * frames.size(); ++i) {
                    const size_t k = (t + i) % frames.size();
                    // A parameter put back as it stands, between the frames of
                    // other threads: the same lock, no change of output.
                    p.setDouble(shared, 0, p.getDouble(shared, 0));
                    p.update(shared, frames[k].data(), out.data());
                    if (!filter.carriesState && out != expected[k]) ++differing;
                }
            });
        for (std::thread& t : threads) t.join();
        p.destruct(shared);
        EXPECT_EQ(differing.load(), 0);
    }
}

TEST(Frei0rThreadsTest, InstancesMadeAndDestroyedOnSeveralThreadsAtOnce) {
    const auto frames = randomBgraFrames(1, 5);
    for (const plugin::PluginFilter& filter : plugin::pluginFilters()) {
        SCOPED_TRACE(std::string(filter.name()));
        // Loaded once here first: the dynamic loader's own first-load writes
        // (the file's name) are guarded by its lock, which the thread
        // sanitizer cannot see.
        const LoadedPlugin first(filter.name());
        std::atomic<int> failed{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&] {
                // Each thread opens the plugin itself, so f0r_init runs on
                // several threads at once too.
                const LoadedPlugin p(filter.name());
                std::vector<uint32_t> out(kPixels);
                for (int round = 0; round < 3; ++round) {
                    f0r_instance_t instance = p.construct(kWidth, kHeight);
                    if (!instance) {
                        ++failed;
                        continue;
                    }
                    p.update(instance, frames[0].data(), out.data());
                    p.destruct(instance);
                }
            });
        for (std::thread& t : threads) t.join();
        EXPECT_EQ(failed.load(), 0);
    }
}

// Frames of a megabyte and more are converted in line slices on the pool: the
// bytes are those of one thread, alpha included, for separate buffers and for
// one buffer handed as both.
TEST(Frei0rThreadsTest, LargeFramesGiveTheBytesOfOneThread) {
    constexpr unsigned kW = 640, kH = 480;
    std::mt19937 random(3);
    std::vector<std::vector<uint32_t>> frames(2, std::vector<uint32_t>(size_t{kW} * kH));
    for (auto& frame : frames)
        for (uint32_t& pixel : frame) pixel = random();  // alpha of every kind
    for (const char* name : {"lens", "aging"}) {
        SCOPED_TRACE(name);
        const LoadedPlugin p(name);
        ::setenv("ZKEFX_THREADS", "1", 1);
        f0r_instance_t one = p.construct(kW, kH);
        ::unsetenv("ZKEFX_THREADS");
        f0r_instance_t many = p.construct(kW, kH);
        ASSERT_NE(one, nullptr);
        ASSERT_NE(many, nullptr);
        std::vector<uint32_t> a(frames[0].size()), b(frames[0].size());
        for (const auto& frame : frames) {
            p.update(one, frame.data(), a.data());
            p.update(many, frame.data(), b.data());
            EXPECT_TRUE(a == b);
            std::vector<uint32_t> inPlace = frame;
            p.update(many, inPlace.data(), inPlace.data());
            p.update(one, frame.data(), a.data());  // keeps the two in step
            EXPECT_TRUE(inPlace == a);
        }
        p.destruct(one);
        p.destruct(many);
    }
}

TEST(Frei0rThreadsTest, EffectsThatCarryStateSayTheirFramesMustComeInOrder) {
    for (const plugin::PluginFilter& filter : plugin::pluginFilters()) {
        SCOPED_TRACE(std::string(filter.name()));
        const LoadedPlugin p(filter.name());
        const bool saysInOrder =
            std::string(p.info().explanation).find("in order") != std::string::npos;
        EXPECT_EQ(saysInOrder, filter.carriesState);
    }
    for (const char* name : {"aging", "rain", "dizzy"})
        EXPECT_TRUE(plugin::findPluginFilter(name)->carriesState) << name;
}

}  // namespace
}  // namespace zk::test
