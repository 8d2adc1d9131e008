#pragma once
// One row of the Dizzy blend, in versions for instruction sets chosen at run time.
// The sliced kernel (dizzy_sliced.cpp) decides which rows run where; a row routine
// computes the row's new result into the next image and the output frame.

#include <algorithm>
#include <cstring>
#include <limits>

#include "effects/dizzy/dizzy_kernels.h"
#include "effects/dizzy/dizzy_runs.h"

namespace zk::dizzy {

// Everything a row needs, fixed for the frame. The rectangle holds fewer than 2^31
// pixels, so the linear index and its clamp work in 32 bits.
struct BlendJob {
    ConstFrameView in;
    FrameView out;
    const uint8_t* previous;  // the rectangle's first pixel in the previous result
    uint8_t* next;            // and in the next result
    ptrdiff_t stride;         // from a result image row to the next (negative: downwards)
    int32_t x0, y0;           // the rectangle's first pixel in the frame
    uint32_t w, h;
    int32_t lastIndex;  // w × h − 1
    // Rows of the rectangle follow each other upwards in the images: the linear
    // index is the pixel's place.
    bool contiguous;
    // Offsets of every result pixel from the rectangle's first one, either way,
    // fit in 31 bits.
    bool offsetsFit;
    uint32_t du, dv, ustart, vstart;
    // Smallest and largest offset from `previous` at which 16 bytes may be read
    // (the image and its padding).
    int64_t windowLow, windowHigh;
    // The steps prepared for finding runs of consecutive samples.
    RunSteps runs;
    // From a sample to about the one of the same pixel in the row taken next (the
    // samples step about one result row per row), for prefetching.
    ptrdiff_t sampleAhead;
    // From a byte of the input or output row to the same byte two rows on in the
    // order the rows are taken; where it is negative the rows step back through
    // memory, which the hardware prefetchers follow poorly.
    ptrdiff_t frameAhead;
};

using BlendRowFn = void (*)(const BlendJob& job, uint32_t y);

BlendRowFn portableBlendRow();
#if defined(__x86_64__)
BlendRowFn avx2BlendRow();
BlendRowFn avx2RunsBlendRow();
#endif

inline uint32_t loadPixel(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
}

inline uint32_t load4(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Four bytes stored: the fourth lands on the next pixel, which is written after.
inline void storeWide(uint8_t* p, uint32_t v) {
    std::memcpy(p, &v, 4);
}

inline void storePixel(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
}

// Byte 0 unmasked, bytes 1 and 2 without their two low bits: no byte's sum carries
// into the next, so one addition blends all three.
inline constexpr uint32_t kBlendMask = 0xFCFCFF;
inline uint32_t blendPacked(uint32_t input, uint32_t sample) {
    return ((input & kBlendMask) + 3 * (sample & kBlendMask)) >> 2;
}

// The sample of source position (u, v): the clamped linear index, with no division
// where the rows are contiguous or the position lies inside the rectangle. Four
// bytes may be read there thanks to the images' padding.
inline const uint8_t* sampleAt(const BlendJob& j, uint32_t u, uint32_t v) {
    const int32_t su = int32_t(u) >> 16;
    const int32_t sv = int32_t(v) >> 16;
    const int32_t i = std::clamp(int32_t(uint32_t(sv) * j.w + uint32_t(su)), 0, j.lastIndex);
    if (j.contiguous) return j.previous + ptrdiff_t(i) * 3;
    // Inside the rectangle the index is sv · w + su without wrapping.
    if (uint32_t(su) < j.w && uint32_t(sv) < j.h)
        return j.previous + ptrdiff_t(sv) * j.stride + ptrdiff_t(su) * 3;
    return j.previous + ptrdiff_t(uint32_t(i) / j.w) * j.stride + ptrdiff_t(uint32_t(i) % j.w) * 3;
}

// Source position of the row's first pixel: the start stepped y rows down, in
// wrapping 32-bit arithmetic.
inline uint32_t rowU(const BlendJob& j, uint32_t y) {
    return j.ustart - y * j.dv;
}
inline uint32_t rowV(const BlendJob& j, uint32_t y) {
    return j.vstart + y * j.du;
}

// Pixels xFrom .. xEnd − 1 of row y, one at a time, each sample being the next
// that `nextSample` gives. Every pixel but the row's last is followed by another
// one of the same row, in the input, the next result and the output: four-byte
// reads and stores are safe there, the fourth byte being written again with the
// pixel after.
template <typename NextSample>
inline void blendPixelsWith(const BlendJob& j, uint32_t y, uint32_t xFrom, uint32_t xEnd,
                            NextSample&& nextSample) {
    const uint8_t* src = j.in.row(j.y0 + int32_t(y)) + size_t(j.x0) * 3;
    uint8_t* next = j.next + ptrdiff_t(y) * j.stride;
    uint8_t* out = j.out.row(j.y0 + int32_t(y)) + size_t(j.x0) * 3;
    const uint32_t wideEnd = std::min(xEnd, j.w - 1);
    uint32_t x = xFrom;
    for (; x < wideEnd; ++x) {
        const uint32_t r = blendPacked(load4(src + 3 * size_t(x)), load4(nextSample()));
        storeWide(next + 3 * size_t(x), r);
        storeWide(out + 3 * size_t(x), r);
    }
    if (x < xEnd) {  // the row's last pixel
        const uint32_t r = blendPacked(loadPixel(src + 3 * size_t(x)), load4(nextSample()));
        storePixel(next + 3 * size_t(x), r);
        storePixel(out + 3 * size_t(x), r);
    }
}

// The same with the samples at source positions (u, v), (u + du, v + dv), ...
inline void blendPixels(const BlendJob& j, uint32_t y, uint32_t xFrom, uint32_t xEnd, uint32_t u,
                        uint32_t v) {
    blendPixelsWith(j, y, xFrom, xEnd, [&] {
        const uint8_t* sample = sampleAt(j, u, v);
        u += j.du;
        v += j.dv;
        return sample;
    });
}

// A run of pixels whose samples are consecutive pixels of the previous result:
// its length, and the offset of its first sample from `previous`, or kLoneSample
// for a pixel whose index is clamped or folded, to be sampled alone the plain way.
inline constexpr int64_t kLoneSample = std::numeric_limits<int64_t>::min();
struct Run {
    uint32_t length;
    int64_t offset;
};

// The run that starts at a pixel with source position (u, v), at most `limit`
// long; for a job whose steps are usable for runs.
inline Run runAt(const BlendJob& j, uint32_t u, uint32_t v, uint32_t limit) {
    const int32_t su = int32_t(u) >> 16;
    const int32_t sv = int32_t(v) >> 16;
    const uint32_t length = runLength(j.runs, u, v, limit);
    // Consecutive samples are consecutive in memory while the linear index stays
    // inside the image (rows follow each other), or, in a rectangle of a larger
    // image, while the position stays inside the rectangle.
    if (j.contiguous) {
        const int64_t index = int64_t{sv} * j.w + su;
        if (index >= 0 && index <= j.lastIndex)
            return {uint32_t(std::min<int64_t>(length, j.lastIndex - index + 1)), 3 * index};
    } else if (uint32_t(su) < j.w && uint32_t(sv) < j.h) {
        return {std::min(length, j.w - uint32_t(su)),
                int64_t{sv} * int64_t(j.stride) + 3 * int64_t{su}};
    }
    return {1, kLoneSample};
}

}  // namespace zk::dizzy
