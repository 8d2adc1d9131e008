// The walk over one row of the run map in chunks of 16 pixels, for the chunk
// blend of one instruction set. The including file defines ZK_MAZE_WALK (the
// target attribute of the walk) and, before the include, in the unnamed
// namespace of zk::maze,
//   void blendChunkFrom(const uint8_t* samples, const ChunkRow& row, int32_t x);
//   void blendChunk(__m128i s0, __m128i s1, __m128i s2, const ChunkRow& row, int32_t x);
// (pixels x .. x + 15 of the row from the 48 sample bytes at `samples`, or in
// three 16-byte parts); the walk then gives `blendRunRow` there. Included once by each instruction
// set's file.

#include <immintrin.h>

#include <algorithm>

#include "effects/maze/maze_run_blend.h"
#include "effects/maze/maze_wedge.h"

namespace zk::maze {
namespace {

// The IEEE square root (as std::sqrt gives), without the library call that the
// error handling of std::sqrt keeps.
ZK_MAZE_WALK inline double walkSqrt(double v) {
    return _mm_cvtsd_f64(_mm_sqrt_sd(_mm_setzero_pd(), _mm_set_sd(v)));
}

// Samples gathered one pixel at a time from their offsets.
ZK_MAZE_WALK inline void blendChunkGathered(const uint8_t* base, const int32_t* offsets,
                                            const ChunkRow& row, int32_t x) {
    alignas(16) uint8_t samples[48];
    for (int32_t k = 0; k < kChunk; ++k)
        __builtin_memcpy(samples + kBytesPerPixel * k, base + offsets[k], kBytesPerPixel);
    blendChunkFrom(samples, row, x);
}

// The samples of pixels x .. x + 15 as `run` gives them, its step continued past
// either end, when no gather is needed: a window inside the buffer (step 3) or one
// repeated pixel (step 0, the clamped edge).
ZK_MAZE_WALK inline bool runSamples(const RunRow& row, const MazeMap::Run& run, int32_t x,
                                    __m128i samples[3]) {
    if (run.step == 0) {
        int32_t bytes = 0;
        __builtin_memcpy(&bytes, row.base + run.sample, kBytesPerPixel);
        const __m128i pixel = _mm_cvtsi32_si128(bytes);
        const auto* spread = reinterpret_cast<const __m128i*>(kRepeat.byte);
        for (int c = 0; c < 3; ++c)
            samples[c] = _mm_shuffle_epi8(pixel, _mm_load_si128(spread + c));
        return true;
    }
    const ptrdiff_t first = run.sample + static_cast<ptrdiff_t>(run.step) * (x - run.begin);
    if (run.step != kBytesPerPixel || first < row.readBegin || first + kChunkBytes > row.readEnd)
        return false;
    const auto* window = reinterpret_cast<const __m128i*>(row.base + first);
    for (int c = 0; c < 3; ++c) samples[c] = _mm_loadu_si128(window + c);
    return true;
}

// Chunks of 16 pixels on a grid from the row's start, the last one ending at the
// row's end. Inside one run the samples are one window; a chunk that runs share
// takes each byte from the window of its own run; the rest gather.
ZK_MAZE_WALK void blendRunRow(const RunRow& row) {
    if (row.width < kChunk) {
        for (int32_t x = 0; x < row.width; ++x) {
            const double dx = row.chunk.columnDx[x];
            blendPixel(row.base + row.tailOffsets[x], row.chunk.src + kBytesPerPixel * x,
                       walkSqrt(dx * dx + row.chunk.dy * row.chunk.dy),
                       row.chunk.dst + kBytesPerPixel * x);
        }
        return;
    }
    const std::vector<MazeMap::Run>& runs = *row.runs;
    size_t r = 0;
    int32_t x = 0;
    while (x + kChunk <= row.width) {
        while (runs[r].end <= x) ++r;
        // Each run's samples are a new stream, which the hardware prefetcher finds
        // only after a few misses: fetch the start of the run after next already.
        if (r + 2 < runs.size()) {
            const auto* ahead = reinterpret_cast<const char*>(row.base + runs[r + 2].sample);
            _mm_prefetch(ahead, _MM_HINT_T0);
            _mm_prefetch(ahead + 64, _MM_HINT_T0);
        }
        const MazeMap::Run& run = runs[r];
        // The chunks wholly inside a run of step 3 as one tight loop.
        const int32_t inside = (std::min(run.end, row.width) - x) / kChunk;
        if (run.step == kBytesPerPixel && inside > 0) {
            const ptrdiff_t first = run.sample + static_cast<ptrdiff_t>(run.step) * (x - run.begin);
            if (first >= row.readBegin &&
                first + static_cast<ptrdiff_t>(kChunkBytes) * inside <= row.readEnd) {
                const uint8_t* sample = row.base + first;
                for (const int32_t end = x + kChunk * inside; x < end;
                     x += kChunk, sample += kChunkBytes)
                    blendChunkFrom(sample, row.chunk, x);
                continue;
            }
        }
        // Each byte from the window of its own run, when every run has one.
        __m128i samples[3];
        bool windows = runSamples(row, run, x, samples);
        for (size_t q = r + 1; windows && q < runs.size() && runs[q].begin < x + kChunk; ++q) {
            __m128i next[3];
            windows = runSamples(row, runs[q], x, next);
            if (!windows) break;
            const __m128i lastBefore =
                _mm_set1_epi8(static_cast<char>(kBytesPerPixel * (runs[q].begin - x) - 1));
            const auto* positions = reinterpret_cast<const __m128i*>(kPartPositions.byte);
            for (int c = 0; c < 3; ++c)
                samples[c] = _mm_blendv_epi8(
                    samples[c], next[c], _mm_cmpgt_epi8(_mm_load_si128(positions + c), lastBefore));
        }
        if (windows) {
            blendChunk(samples[0], samples[1], samples[2], row.chunk, x);
            x += kChunk;
            continue;
        }
        int32_t offsets[kChunk];
        for (int32_t k = 0, q = static_cast<int32_t>(r); k < kChunk; ++k) {
            while (runs[q].end <= x + k) ++q;
            offsets[k] = static_cast<int32_t>(
                runs[q].sample + static_cast<ptrdiff_t>(runs[q].step) * (x + k - runs[q].begin));
        }
        blendChunkGathered(row.base, offsets, row.chunk, x);
        x += kChunk;
    }
    if (x < row.width) blendChunkGathered(row.base, row.tailOffsets, row.chunk, row.width - kChunk);
}

}  // namespace
}  // namespace zk::maze
