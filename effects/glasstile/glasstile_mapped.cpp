// Glass Tile kernels that look the source rows and columns up in GlassTileMaps,
// rows in slices. Each slice writes only its own output rows: a row that repeats
// the source row of a row of the same slice written before it is a copy of that
// output row, any other row is gathered from its source row. Same bytes as the reference.

#include <algorithm>
#include <cstring>

#include "core/row_copy.h"
#include "core/target_attributes.h"
#include "effects/glasstile/glasstile_kernels.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace zk {
namespace {

// One output row: pixel x is the three bytes at src + columns[x]. With `wide`,
// a 4-byte read at any source pixel stays inside the input buffer.
// A row's bytes copied (a row that repeats one written before it).
using CopyRowFn = void (*)(uint8_t* dst, const uint8_t* src, size_t bytes);

using GatherRowFn = void (*)(const uint8_t* src, const GlassTileMaps& maps, uint8_t* dst,
                             int32_t width, bool wide);

inline void copy4(uint8_t* to, const uint8_t* from) {
    uint32_t v;
    std::memcpy(&v, from, 4);
    std::memcpy(to, &v, 4);
}

// Pixels [x, width) one at a time. All but the last are copied as four bytes: the
// fourth belongs to the next pixel, which is written after it.
void gatherTail(const uint8_t* src, const int32_t* columns, uint8_t* dst, int32_t x, int32_t width,
                bool wide) {
    if (wide)
        for (; x + 1 < width; ++x) copy4(dst + static_cast<size_t>(x) * 3, src + columns[x]);
    for (; x < width; ++x) std::memcpy(dst + static_cast<size_t>(x) * 3, src + columns[x], 3);
}

void gatherRowScalar(const uint8_t* src, const GlassTileMaps& maps, uint8_t* dst, int32_t width,
                     bool wide) {
    gatherTail(src, maps.columnOffsets(), dst, 0, width, wide);
}

#if defined(__x86_64__)

// Eight pixels at a time: the four bytes at each source are loaded, packed to 24
// bytes and stored as two 16-byte stores whose last four bytes the next group
// overwrites.
__attribute__((target("avx2"))) void gatherRowAvx2(const uint8_t* src, const GlassTileMaps& maps,
                                                   uint8_t* dst, int32_t width, bool wide) {
    if (!wide) return gatherRowScalar(src, maps, dst, width, wide);
    const int32_t* columns = maps.columnOffsets();
    const __m128i pack = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const auto at = [&](const int32_t* c, int k) {
        int32_t v;
        std::memcpy(&v, src + c[k], 4);
        return v;
    };
    int32_t x = 0;
    // The group's second store reaches four bytes past it, into pixels x + 8 and
    // x + 9, which are written later.
    for (; x + 9 < width; x += 8) {
        const int32_t* c = columns + x;
        const __m128i lo =
            _mm_shuffle_epi8(_mm_setr_epi32(at(c, 0), at(c, 1), at(c, 2), at(c, 3)), pack);
        const __m128i hi =
            _mm_shuffle_epi8(_mm_setr_epi32(at(c, 4), at(c, 5), at(c, 6), at(c, 7)), pack);
        uint8_t* d = dst + static_cast<size_t>(x) * 3;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), lo);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 12), hi);
    }
    gatherTail(src, columns, dst, x, width, wide);
}

// Five pixels at a time from the maps' segments: the 32-byte window of each is
// loaded, both halves shuffled to the segment's 16 output bytes and or'ed, and
// stored; the store's last byte is the next segment's.
__attribute__((target("avx2"))) void gatherRowSegments(const uint8_t* src,
                                                       const GlassTileMaps& maps, uint8_t* dst,
                                                       int32_t width, bool wide) {
    const GlassTileSegment* segments = maps.segments();
    const GlassTileSegmentMask* masks = maps.segmentMasks();
    const int32_t count = maps.segmentCount();
    for (int32_t i = 0; i < count; ++i) {
        const __m256i window =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + segments[i].sourceByte));
        const __m256i picked = _mm256_shuffle_epi8(
            window, _mm256_load_si256(reinterpret_cast<const __m256i*>(masks[i].pick)));
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(dst + segments[i].destinationByte),
            _mm_or_si128(_mm256_castsi256_si128(picked), _mm256_extracti128_si256(picked, 1)));
    }
    gatherTail(src, maps.columnOffsets(), dst, maps.segmentedPixels(), width, wide);
}

// Twenty-one pixels at a time from the maps' wide segments: the 128-byte window
// of each is loaded as two vectors, one two-vector byte permute picks the 64
// output bytes, and one 64-byte store writes them; the store's last byte is the
// next segment's.
ZK_AVX512_VBMI void gatherRowWide(const uint8_t* src, const GlassTileMaps& maps, uint8_t* dst,
                                  int32_t width, bool wide) {
    const GlassTileSegment* segments = maps.wideSegments();
    const GlassTileWideMask* masks = maps.wideMasks();
    const int32_t count = maps.wideSegmentCount();
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* window = src + segments[i].sourceByte;
        const __m512i picked =
            _mm512_permutex2var_epi8(_mm512_loadu_si512(window), _mm512_load_si512(masks[i].pick),
                                     _mm512_loadu_si512(window + 64));
        _mm512_storeu_si512(dst + segments[i].destinationByte, picked);
    }
    gatherTail(src, maps.columnOffsets(), dst, maps.wideSegmentedPixels(), width, wide);
}

// Rows copied 32 bytes at a time: half the stores of the 16-byte copy, which
// are what a repeated row costs (64-byte stores gained nothing more).
__attribute__((target("avx2"))) void copyRowAvx2(uint8_t* dst, const uint8_t* src, size_t bytes) {
    size_t i = 0;
    for (; i + 128 <= bytes; i += 128)
        for (size_t k = i; k < i + 128; k += 32)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + k),
                                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + k)));
    for (; i + 32 <= bytes; i += 32)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i)));
    std::memcpy(dst + i, src + i, bytes - i);  // under 32 bytes
}

#endif

// The tiles of `rect` from the maps. With `copyOutside`, the rest of every frame
// row (fill bytes too) and the rows outside the rectangle are copied from the input.
void applyMaps(ConstFrameView in, FrameView out, AreaRect rect, bool copyOutside,
               const GlassTileMaps& maps, SliceExecutor& slices, GatherRowFn gatherRow,
               CopyRowFn copyRepeat) {
    const size_t rowBytes = in.rowBytes();
    const size_t left = static_cast<size_t>(rect.x0) * 3;
    const size_t pixelBytes = static_cast<size_t>(rect.width) * 3;
    const size_t right = left + pixelBytes;
    // A 4-byte read at the last pixel of a source row must stay in the buffer.
    const uint8_t* highestRow = in.stride > 0 ? in.row(in.height - 1) : in.row(0);
    const uint8_t* readEnd = highestRow + rowBytes;
    const int32_t firstRow = copyOutside ? 0 : rect.y0;
    const int32_t lastRow = copyOutside ? in.height : rect.y0 + rect.height;
    // Rows go in memory order: upwards in the picture for a top-down frame, so
    // that its memory is walked forwards. A row that repeats the source row of a
    // row of this slice already written is a copy of that output row.
    const bool memoryDescends = out.stride < 0;
    slices.run(lastRow - firstRow, [&](int32_t begin, int32_t end) {
        const int32_t sliceFirst = firstRow + begin - rect.y0;  // in rectangle rows
        const int32_t sliceLast = firstRow + end - 1 - rect.y0;
        const auto writeRow = [&](int32_t y) {
            const uint8_t* srcRow = in.row(y);
            uint8_t* dstRow = out.row(y);
            const int32_t ry = y - rect.y0;
            if (ry < 0 || ry >= rect.height) {
                copyRowBytes(dstRow, srcRow, rowBytes);
                return;
            }
            if (copyOutside) {
                copyRowBytes(dstRow, srcRow, left);
                copyRowBytes(dstRow + right, srcRow + right, rowBytes - right);
            }
            uint8_t* dst = dstRow + left;
            const int32_t same = memoryDescends ? maps.sameAsLaterRow(ry) : maps.sameAsRow(ry);
            if (same >= sliceFirst && same >= 0 && same <= sliceLast) {
                copyRepeat(dst, out.pixel(rect.x0, rect.y0 + same), pixelBytes);
                return;
            }
            const uint8_t* src = in.pixel(rect.x0, rect.y0 + maps.sourceRow(ry));
            const bool wide = readEnd - src >= static_cast<ptrdiff_t>(pixelBytes) + 1;
            gatherRow(src, maps, dst, rect.width, wide);
        };
        if (memoryDescends)
            for (int32_t y = firstRow + end - 1; y >= firstRow + begin; --y) writeRow(y);
        else
            for (int32_t y = firstRow + begin; y < firstRow + end; ++y) writeRow(y);
    });
}

template <GatherRowFn gather, CopyRowFn copyRepeat = &copyRowBytes>
void glassTileWholeFrameMapped(ConstFrameView in, FrameView out, GlassTileParams params,
                               GlassTileContext& context) {
    if (!context.maps.prepare(in.width, in.height, params)) {
        glassTileReferenceKernels().wholeFrame(in, out, params, context);
        return;
    }
    applyMaps(in, out, AreaRect{0, 0, in.width, in.height}, false, context.maps, context.slices,
              gather, copyRepeat);
}

template <GatherRowFn gather, CopyRowFn copyRepeat = &copyRowBytes>
void glassTileEffectAreaMapped(ConstFrameView in, FrameView out, AreaRect area,
                               GlassTileParams params, GlassTileContext& context) {
    if (area.width < 1 || area.height < 1) {
        copyFrame(in, out);
        return;
    }
    if (!context.maps.prepare(area.width, area.height, params)) {
        glassTileReferenceKernels().effectArea(in, out, area, params, context);
        return;
    }
    applyMaps(in, out, area, true, context.maps, context.slices, gather, copyRepeat);
}

}  // namespace

const KernelVariants<GlassTileKernels>& glassTileKernelVariants() {
    static const KernelVariants<GlassTileKernels> variants = [] {
        KernelVariants<GlassTileKernels> v(glassTileReferenceKernels());
        v.add("portable", 0,
              {&glassTileWholeFrameMapped<&gatherRowScalar>,
               &glassTileEffectAreaMapped<&gatherRowScalar>});
#if defined(__x86_64__)
        v.add("avx2", kCpuAvx2,
              {&glassTileWholeFrameMapped<&gatherRowAvx2>,
               &glassTileEffectAreaMapped<&gatherRowAvx2>});
        v.add("avx2-segments", kCpuAvx2,
              {&glassTileWholeFrameMapped<&gatherRowSegments, &copyRowAvx2>,
               &glassTileEffectAreaMapped<&gatherRowSegments, &copyRowAvx2>});
        v.add("avx512vbmi-segments", kCpuAvx2 | kCpuAvx512 | kCpuAvx512Vbmi,
              {&glassTileWholeFrameMapped<&gatherRowWide, &copyRowAvx2>,
               &glassTileEffectAreaMapped<&gatherRowWide, &copyRowAvx2>});
#endif
        return v;
    }();
    return variants;
}

const GlassTileKernels& glassTileKernels() {
    return glassTileKernelVariants().selected();
}

}  // namespace zk
