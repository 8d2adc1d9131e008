// The Dizzy row for AVX2 in two passes over chunks of the row.
//
// Samples first: the source offsets of eight pixels at a time, split into runs of
// pixels that read consecutive source pixels. The zoom and the sway step the
// source column by one pixel nearly everywhere and change its row rarely, so runs
// are long, and one 32-byte copy from the previous result fills a run of up to
// eight pixels in the chunk's sample row.
//
// Then the blend, with input, samples and results all in the pixels' own byte
// layout: 32 bytes at a time, each byte blended by the formula of its place in
// the pixel, with no unpacking into lanes and back.

#include "effects/dizzy/dizzy_rows.h"
#include "effects/dizzy/dizzy_runs.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include <algorithm>
#include <array>

namespace zk::dizzy {
namespace {

#define ZK_AVX2 __attribute__((target("avx2")))

// Pixels of one chunk: 3 KiB of samples that stay in the first-level cache, a
// multiple of 32 bytes, so that every chunk starts at byte 0 of a pixel.
constexpr uint32_t kChunkPixels = 1024;
// A run's copy may write this far past the run; the sample row has that slack.
constexpr size_t kCopyBytes = 32;
static_assert(kChunkPixels * 3 % 32 == 0);
// Runs are used where they average 16 pixels or more: a lag or row step of at
// most 65536 / 16 per pixel.
constexpr uint32_t kShortestRunLag = 65536 / 16;

ZK_AVX2 inline void copy32(uint8_t* to, const uint8_t* from) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from)));
}

// Writes the samples of n pixels, the first one's source position being (u, v),
// as 3n bytes to `samples` (which has kCopyBytes more room), a run at a time.
ZK_AVX2 void gatherSamples(const BlendJob& j, uint32_t u, uint32_t v, uint32_t n,
                           uint8_t* samples) {
    for (uint32_t m = 0; m < n;) {
        const uint32_t um = u + m * j.du;
        const uint32_t vm = v + m * j.dv;
        const int32_t su = int32_t(um) >> 16;
        const int32_t sv = int32_t(vm) >> 16;
        uint32_t length = runLength(j.runs, um, vm, n - m);
        // Consecutive samples are consecutive in memory while the linear index
        // stays inside the image (rows follow each other), or, in a rectangle of a
        // larger image, while the position stays inside the rectangle.
        int64_t offset = -1;
        if (j.contiguous) {
            const int64_t index = int64_t{sv} * j.w + su;
            if (index >= 0 && index <= j.lastIndex) {
                length = uint32_t(std::min<int64_t>(length, j.lastIndex - index + 1));
                offset = 3 * index;
            }
        } else if (uint32_t(su) < j.w && uint32_t(sv) < j.h) {
            length = std::min(length, j.w - uint32_t(su));
            offset = int64_t{sv} * int64_t(j.stride) + 3 * int64_t{su};
        }
        uint8_t* to = samples + 3 * size_t(m);
        if (offset < 0) {
            // A clamped or folded index: this pixel alone, the plain way.
            std::memcpy(to, sampleAt(j, um, vm), 3);
            ++m;
            continue;
        }
        // The run lies inside the image, so its last copy ends within the padding.
        const uint8_t* from = j.previous + offset;
        // The next row samples about one source row further down, at about the
        // same columns. Each row's runs start in many source rows, too many short
        // streams for the hardware prefetcher: fetch them a row ahead.
        const char* ahead = reinterpret_cast<const char*>(from) + j.stride;
        for (size_t b = 0; b < 3 * size_t(length); b += kCopyBytes) {
            _mm_prefetch(ahead + b, _MM_HINT_T0);
            copy32(to + b, from + b);
        }
        m += length;
    }
}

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

// Blends `bytes` bytes (whole pixels) of input and samples into the next result
// and the output.
ZK_AVX2 void blendBytes(const uint8_t* input, const uint8_t* samples, uint8_t* next, uint8_t* out,
                        size_t bytes) {
    if (bytes < 32) {
        for (size_t b = 0; b < bytes; ++b) {
            const uint32_t mask = b % 3 == 0 ? 0xFF : 0xFC;
            const uint32_t blended = ((input[b] & mask) + 3 * (samples[b] & mask)) >> 2;
            next[b] = out[b] = uint8_t(blended);
        }
        return;
    }
    // Blocks at bytes 0, 32 and 64 of every 96 start at bytes 0, 2 and 1 of a pixel.
    const __m256i masks[3] = {maskAt(0), maskAt(2), maskAt(1)};
    size_t b = 0;
    for (; b + 96 <= bytes; b += 96)
        for (int k = 0; k < 3; ++k)
            blend32(input + b + 32 * k, samples + b + 32 * k, next + b + 32 * k, out + b + 32 * k,
                    masks[k]);
    for (int k = 0; b + 32 <= bytes; b += 32, ++k)
        blend32(input + b, samples + b, next + b, out + b, masks[k]);
    // The last bytes as the block that ends with them, some bytes again (the same
    // values); it starts at byte 1 of a pixel.
    if (b < bytes) {
        const size_t last = bytes - 32;
        blend32(input + last, samples + last, next + last, out + last, masks[2]);
    }
}

ZK_AVX2 void blendRowRuns(const BlendJob& j, uint32_t y) {
    const uint32_t u = rowU(j, y);
    const uint32_t v = rowV(j, y);
    // Short runs (strong zooms, steep tilts) cost more to find than to shuffle.
    if (!j.runs.usable || j.runs.columnLag > kShortestRunLag ||
        j.runs.rowStepSize > kShortestRunLag)
        return avx2BlendRow()(j, y);
    const uint8_t* src = j.in.row(j.y0 + int32_t(y)) + size_t(j.x0) * 3;
    uint8_t* next = j.next + size_t(y) * j.stride;
    uint8_t* out = j.out.row(j.y0 + int32_t(y)) + size_t(j.x0) * 3;
    alignas(32) uint8_t samples[kChunkPixels * 3 + kCopyBytes];
    for (uint32_t x = 0; x < j.w; x += kChunkPixels) {
        const uint32_t n = std::min(kChunkPixels, j.w - x);
        gatherSamples(j, u + x * j.du, v + x * j.dv, n, samples);
        const size_t at = 3 * size_t(x);
        blendBytes(src + at, samples, next + at, out + at, 3 * size_t(n));
    }
}

}  // namespace

BlendRowFn avx2RunsBlendRow() {
    return &blendRowRuns;
}

}  // namespace zk::dizzy
#endif
