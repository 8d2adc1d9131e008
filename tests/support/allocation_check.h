#pragma once
// Allocations an effect's frame routine makes after its first frame of a stream
// (programs linked with the allocation counter only).

#include "core/effect.h"
#include "tests/support/allocation_counter.h"
#include "tests/support/test_frames.h"

namespace zk::test {

// Starts streaming at w × h, runs one frame, then counts the allocations of
// `frames` more.
inline long allocationsAfterFirstFrame(Effect& effect, int32_t w, int32_t h, int frames = 20) {
    effect.startStreaming();
    TestFrame in(w, h), out(w, h);
    in.fillRandom(3);
    effect.transform24(in.view(), out.view());
    const long before = allocationCount();
    for (int f = 0; f < frames; ++f) effect.transform24(in.view(), out.view());
    return allocationCount() - before;
}

}  // namespace zk::test
