/*
 * Keeps one shared set of hooks and builds, once, a copy of the maze entry whose factory makes a
 * HookEffect.
 */
#include "tests/filters/transform/hook_effect.h"

#include <memory>

namespace zk::test {

EffectHooks& hooks() {
    static EffectHooks h;
    return h;
}

const FilterClass& hookEntry() {
    static const FilterClass entry = [] {
        FilterClass maze = *findFilter("maze");
        maze.create = [] { return std::unique_ptr<Effect>(new HookEffect()); };
        return maze;
    }();
    // Runs on every call, unlike the entry's one-time setup, so a test has to set its hooks after
    // asking for the entry.
    EffectHooks& h = hooks();
    h.starts = h.stops = h.framesEntered = h.framesDone = 0;
    h.failStop = h.throwOnFrame = h.holdFrames = false;
    h.released = false;
    return entry;
}

}  // namespace zk::test
