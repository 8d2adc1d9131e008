#pragma once
// Runs of a Dizzy row: stretches of pixels whose samples are consecutive pixels of
// the previous result, so that one block copy fetches them all.
//
// Where the column step du lies in 1 … 65536 (every zoom the settings allow), the
// source column floor(u / 65536) rises by 0 or 1 per pixel. From a pixel whose
// position has fraction F = u mod 65536, it rises by exactly 1 for the next k
// pixels as long as k·(65536 − du) ≤ F; the source row floor(v / 65536), with
// fraction G, stays while 0 ≤ G + k·dv ≤ 65535. So the run length follows from
// two small divisions, done as multiplications by reciprocals.

#include <algorithm>
#include <cstdint>

namespace zk::dizzy {

// ceil(2^32 / d) for 1 ≤ d ≤ 65536. Then floor(n / d) = (n · reciprocal) >> 32 for
// every n < 65536: the product is n / d plus less than n·d / (d·2^32) < 2^−16,
// and n / d is at least 1 / d ≥ 2^−16 short of the next integer.
constexpr uint64_t smallReciprocal(uint32_t d) {
    return ((uint64_t{1} << 32) + d - 1) / d;
}

constexpr uint32_t divideSmall(uint32_t n, uint64_t reciprocal) {
    return uint32_t((n * reciprocal) >> 32);
}

// The frame's steps, prepared for run lengths.
struct RunSteps {
    bool usable = false;         // du in 1 … 65536: the arithmetic below holds
    uint32_t columnLag = 0;      // 65536 − du
    uint64_t lagReciprocal = 0;  // of columnLag, or 0 when it is 0
    int32_t dv = 0;
    uint32_t rowStepSize = 0;    // |dv|
    uint64_t rowReciprocal = 0;  // of |dv| when 1 … 65536, else 0
};

// Runs pay where they average 16 pixels or more: a column lag and a row step of at
// most 65536 / 16 per pixel.
constexpr bool longRuns(const RunSteps& s) {
    constexpr uint32_t kShortestRunLag = 65536 / 16;
    return s.usable && s.columnLag <= kShortestRunLag && s.rowStepSize <= kShortestRunLag;
}

constexpr RunSteps runSteps(int32_t du, int32_t dv) {
    RunSteps s;
    s.usable = du >= 1 && du <= 65536;
    if (!s.usable) return s;
    s.columnLag = uint32_t(65536 - du);
    s.lagReciprocal = s.columnLag ? smallReciprocal(s.columnLag) : 0;
    s.dv = dv;
    s.rowStepSize = dv < 0 ? 0u - uint32_t(dv) : uint32_t(dv);
    s.rowReciprocal =
        s.rowStepSize >= 1 && s.rowStepSize <= 65536 ? smallReciprocal(s.rowStepSize) : 0;
    return s;
}

// How many pixels from one at source position (u, v), itself included, step the
// source column by exactly 1 and keep the source row, with neither position
// wrapping past the 32-bit range: at least 1, at most `limit`.
constexpr uint32_t runLength(const RunSteps& s, uint32_t u, uint32_t v, uint32_t limit) {
    const uint32_t f = u & 0xFFFF;
    const uint32_t g = v & 0xFFFF;
    uint32_t length = limit;
    if (s.columnLag) length = std::min(length, divideSmall(f, s.lagReciprocal) + 1);
    // The column stays below 32768 (u below 2^31): floor(u / 65536) + k ≤ 32767.
    length = std::min(length, uint32_t(32768 - (int32_t(u) >> 16)));
    if (s.rowStepSize) {
        const uint32_t room = s.dv > 0 ? 65535 - g : g;
        const uint32_t rowRun = s.rowReciprocal ? divideSmall(room, s.rowReciprocal) + 1 : 1;
        length = std::min(length, rowRun);
    }
    return length;
}

}  // namespace zk::dizzy
