#include "tests/filters/transform/hook_effect.h"

#include <memory>

namespace zk::test {

EffectHooks& hooks() {
    static EffectHooks h;
    return h;
}

const EffectEntry& hookEntry() {
    static const EffectEntry entry{mazeDescriptor(),
                                   [] { return std::unique_ptr<Effect>(new HookEffect()); }};
    EffectHooks& h = hooks();
    h.starts = h.stops = h.framesEntered = h.framesDone = 0;
    h.failStop = h.throwOnFrame = h.holdFrames = false;
    h.released = false;
    return entry;
}

}  // namespace zk::test
