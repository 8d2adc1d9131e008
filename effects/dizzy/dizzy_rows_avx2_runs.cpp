// The Dizzy row for AVX2, a run at a time. A run is a stretch of pixels whose
// samples are consecutive pixels of the previous result: the zoom and the sway
// step the source column by one pixel nearly everywhere and change its row
// rarely, so runs are long (dizzy_runs.h finds where they end). Along a run the
// samples lie in memory just as the input pixels do, and the blend works on the
// bytes as they are, 32 at a time, each byte by the formula of its place in the
// pixel, with no unpacking into lanes and back.

#include "core/target_attributes.h"
#include "effects/dizzy/dizzy_rows.h"
#include "effects/dizzy/dizzy_runs.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include <algorithm>
#include <array>

namespace zk::dizzy {
namespace {

// Byte masks for 32 bytes that start at byte `phase` of a pixel: 0xFF on byte 0 of
// a pixel, 0xFC on bytes 1 and 2.
constexpr std::array<std::array<uint8_t, 32>, 3> kPhaseMasks = [] {
    std::array<std::array<uint8_t, 32>, 3> masks{};
    for (int phase = 0; phase < 3; ++phase)
        for (int b = 0; b < 32; ++b) masks[phase][b] = (phase + b) % 3 == 0 ? 0xFF : 0xFC;
    return masks;
}();

ZK_AVX2 inline __m256i maskAt(int phase) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kPhaseMasks[phase].data()));
}

// The blend of 32 bytes. With in' = input & mask and s' = sample & mask, every byte
// is (in' + 3·s') >> 2: for byte 0 that is the blend itself, and for bytes 1 and 2
// it is (input >> 2) + 3·(sample >> 2), in' + 3·s' being a multiple of 4. Exactly,
// ⌊(a + 3b) / 4⌋ = ⌊(⌊(a + b) / 2⌋ + b) / 2⌋, and the floor average of two bytes is
// the complement of the rounding-up average of their complements.
ZK_AVX2 inline void blend32(const uint8_t* input, const uint8_t* sample, uint8_t* next,
                            uint8_t* out, __m256i mask) {
    const __m256i ones = _mm256_set1_epi32(-1);
    const __m256i notInput = _mm256_xor_si256(
        _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(input)), mask), ones);
    const __m256i notSample = _mm256_xor_si256(
        _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(sample)), mask), ones);
    const __m256i blended =
        _mm256_xor_si256(_mm256_avg_epu8(_mm256_avg_epu8(notInput, notSample), notSample), ones);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(next), blended);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), blended);
}

// Blends `end` bytes (a multiple of 32) of a run: input, samples straight from the
// previous result, next result and output all from the run's first pixel. The
// samples of the row taken next are asked for on the way (`sampleAhead` on), and
// where the frame's rows step back through memory (`frameAhead`, two rows on,
// measured best of one to three, is negative), its input and output too: the
// hardware prefetchers follow such rows poorly.
ZK_AVX2 inline void blendRun(const uint8_t* input, const uint8_t* from, uint8_t* next, uint8_t* out,
                             size_t end, ptrdiff_t sampleAhead, ptrdiff_t frameAhead) {
    const __m256i m0 = maskAt(0), m1 = maskAt(2), m2 = maskAt(1);
    const char* ahead = reinterpret_cast<const char*>(from) + sampleAhead;
    const char* inputAhead = reinterpret_cast<const char*>(input) + frameAhead;
    char* outAhead = reinterpret_cast<char*>(out) + frameAhead;
    for (size_t b = 0;;) {
        if (b >= end) break;
        _mm_prefetch(ahead + b, _MM_HINT_T0);
        if (frameAhead < 0) {
            _mm_prefetch(inputAhead + b, _MM_HINT_T0);
            _mm_prefetch(outAhead + b, _MM_HINT_T0);
        }
        blend32(input + b, from + b, next + b, out + b, m0);
        b += 32;
        if (b >= end) break;
        blend32(input + b, from + b, next + b, out + b, m1);
        b += 32;
        if (b >= end) break;
        _mm_prefetch(ahead + b, _MM_HINT_T0);
        if (frameAhead < 0) {
            _mm_prefetch(inputAhead + b, _MM_HINT_T0);
            _mm_prefetch(outAhead + b, _MM_HINT_T0);
        }
        blend32(input + b, from + b, next + b, out + b, m2);
        b += 32;
    }
}

ZK_AVX2 void blendRowRuns(const BlendJob& j, uint32_t y) {
    const uint32_t u = rowU(j, y);
    const uint32_t v = rowV(j, y);
    // Short runs (strong zooms, steep tilts) cost more to find than to shuffle.
    if (!longRuns(j.runs)) return avx2BlendRow()(j, y);
    const uint8_t* src = j.in.row(j.y0 + int32_t(y)) + size_t(j.x0) * 3;
    uint8_t* next = j.next + ptrdiff_t(y) * j.stride;
    uint8_t* out = j.out.row(j.y0 + int32_t(y)) + size_t(j.x0) * 3;
    const size_t rowBytes = 3 * size_t(j.w);
    for (uint32_t m = 0; m < j.w;) {
        const uint32_t um = u + m * j.du;
        const uint32_t vm = v + m * j.dv;
        const Run run = runAt(j, um, vm, j.w - m);
        const size_t at = 3 * size_t(m);
        const size_t bytes = 3 * size_t(run.length);
        const size_t blocks = (bytes + 31) & ~size_t{31};
        if (run.offset == kLoneSample) {
            blendPixels(j, y, m, m + 1, um, vm);
        } else if (at + blocks <= rowBytes) {
            // Whole blocks; the last one's overhang is written again by the pixels
            // after the run.
            blendRun(src + at, j.previous + run.offset, next + at, out + at, blocks, j.sampleAhead,
                     j.frameAhead);
        } else if (bytes >= 32) {
            // At the row's end: the last block ends with the run, some bytes again
            // (the same values); it starts at byte 1 of a pixel.
            const uint8_t* from = j.previous + run.offset;
            blendRun(src + at, from, next + at, out + at, bytes & ~size_t{31}, j.sampleAhead,
                     j.frameAhead);
            const size_t last = bytes - 32;
            blend32(src + at + last, from + last, next + at + last, out + at + last, maskAt(1));
        } else {
            blendPixels(j, y, m, m + run.length, um, vm);
        }
        m += run.length;
    }
}

}  // namespace

BlendRowFn avx2RunsBlendRow() {
    return &blendRowRuns;
}

}  // namespace zk::dizzy
#endif
