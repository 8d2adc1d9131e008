// Puts from an application thread racing the frames of the streaming thread: the
// weather reset is handed to the frame routine, so a thread-sanitizer run is clean.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "effects/rain/rain_effect.h"
#include "tests/support/test_frames.h"

namespace zk {
namespace {

TEST(RainRace, PutsRacingFramesKeepTheFramesWhole) {
    RainEffect rain;
    rain.connectInput(48, 32);
    rain.put(kRainRight, 48);
    rain.put(kRainBottom, 32);
    rain.startStreaming();
    std::atomic<bool> done{false};
    std::thread app([&] {
        for (int32_t i = 0; !done.load(std::memory_order_relaxed); ++i) {
            rain.put(kRainRandomRain, i % 2);
            rain.put(kRainWaveSpeed, i % 12);
            rain.put(kRainDensity, i % 120);
            rain.put(kRainEffectAreaEnabled, (i / 7) % 2);
            rain.put(kRainLeft, i % 50);
        }
    });
    test::TestFrame in(48, 32), out(48, 32);
    in.fill(90);
    for (int f = 0; f < 3000; ++f) {
        rain.transform24(in.view(), out.view());
        // A one-colour frame stays one colour whatever the settings did meanwhile.
        ASSERT_EQ(test::firstDifference(in, out), -1) << f;
    }
    done = true;
    app.join();
    rain.stopStreaming();
}

}  // namespace
}  // namespace zk
