#pragma once
// A second, straightforward writing of the old-film frame routine, kept apart from
// the effect's own code: it paints an expected frame pixel by pixel in frame
// coordinates, with the byte-by-byte form of each rule.

#include <array>
#include <cstdint>

#include "tests/support/test_frames.h"

namespace zk::test {

struct FilmOracle {
    uint32_t seed = 1;
    struct Scratch {
        int32_t life = 0, pos = 0, vel = 0, skip = 0;
    };
    std::array<Scratch, 100> scratches{};
    int32_t unit = 1;
    int32_t dustFrames = 0;
    int32_t pitFrames = 0;

    uint32_t next() {
        seed = seed * 1103515245u + 12345u;
        return seed;
    }

    // Stream start with the settings `v` (indexed by field) and a W × H frame.
    void start(const std::array<int32_t, 25>& v, int32_t W, int32_t H);
    // One frame: `expected` receives the whole output for input `in`.
    void frame(const std::array<int32_t, 25>& v, const TestFrame& in, TestFrame& expected);
};

}  // namespace zk::test
