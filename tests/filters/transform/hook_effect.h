#pragma once
// A Maze effect with hooks for tests: it counts its streaming steps, can fail
// them, can throw from its frame routine, and can hold a frame until released.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include "effects/maze/maze_effect.h"
#include "module/class_table.h"

namespace zk::test {

struct EffectHooks {
    std::atomic<int> starts{0};
    std::atomic<int> stops{0};
    std::atomic<bool> failStop{false};
    std::atomic<bool> throwOnFrame{false};
    // A held frame waits in the routine until `release()`.
    std::atomic<bool> holdFrames{false};
    std::atomic<int> framesEntered{0};
    std::atomic<int> framesDone{0};

    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    void release() {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
};

// The hooks of every HookEffect (tests run one at a time).
EffectHooks& hooks();

class HookEffect : public MazeEffect {
  public:
    void startStreaming() override { ++hooks().starts; }
    void stopStreaming() override {
        ++hooks().stops;
        if (hooks().failStop) throw std::runtime_error("stop failed");
    }

  protected:
    void wholeFrame(ConstFrameView in, FrameView out) override {
        EffectHooks& h = hooks();
        ++h.framesEntered;
        if (h.throwOnFrame) throw std::runtime_error("frame failed");
        if (h.holdFrames) {
            std::unique_lock lock(h.mutex);
            h.changed.wait(lock, [&] { return h.released; });
        }
        MazeEffect::wholeFrame(in, out);
        ++h.framesDone;
    }
};

// A catalog entry of the Maze filter whose effect is a HookEffect; resets the hooks.
const FilterClass& hookEntry();

}  // namespace zk::test
