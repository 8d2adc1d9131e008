// The Rain rows for AVX2: the wave rows carry their column vectors in registers and
// the map rows square in 16-bit lanes, eight or sixteen cells at a time, with the
// portable bodies for the last cells; the render row copies still water straight,
// blends shifted loads for ripples, and works out the sample offsets of eight blocks
// at a time in vectors for the rest.

#include "core/target_attributes.h"
#include "effects/rain/rain_row_bodies.h"
#include "effects/rain/rain_rows.h"

#if defined(__x86_64__)
#include <immintrin.h>

namespace zk::rain {
namespace {

ZK_AVX2 inline __m256i load8(const int32_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

ZK_AVX2 inline __m256i columnSum(const int32_t* up, __m256i mid, const int32_t* down) {
    return _mm256_add_epi32(_mm256_add_epi32(load8(up), mid), load8(down));
}

// The wave rows are walked eight cells at a time while the eight after them still
// lie in the row (up to column gx + 15); the column sums on either side of eight
// cells are the sums before and after theirs shifted by one lane, not sums of their
// own. The last cells go as the portable bodies do them.
constexpr int32_t kWaveVectorColumns = 17;  // fewer columns: no vector at all
inline bool waveVectorFits(int32_t gx, int32_t columns) {
    return gx + 15 <= columns - 1;
}

// Step 1 of eight cells after eight: the scratch heights of columns gx .. gx + 7.
struct PropagateVectors {
    const int32_t *up, *mid, *down, *before;
    // The centre heights and column sums of the eight cells, and the sums across the
    // vector border before them: the upper half of the previous sums, then the lower
    // half of these.
    __m256i h, sums, crossBefore;

    ZK_AVX2 PropagateVectors(const int32_t* u, const int32_t* m, const int32_t* d, const int32_t* b)
        : up(u), mid(m), down(d), before(b) {
        h = load8(mid + 1);
        sums = columnSum(up + 1, h, down + 1);
        // Only lane 7 is read: the sum of column 0.
        const __m256i sumsBefore =
            _mm256_set1_epi32(int32_t(uint32_t(up[0]) + uint32_t(mid[0]) + uint32_t(down[0])));
        crossBefore = _mm256_permute2x128_si256(sumsBefore, sums, 0x21);
    }
    ZK_AVX2 __m256i next(int32_t gx) {
        const __m256i hAfter = load8(mid + gx + 8);
        const __m256i sumsAfter = columnSum(up + gx + 8, hAfter, down + gx + 8);
        // One lane-crossing shuffle per eight cells: the halves across the border
        // after them serve as the border before the next eight.
        const __m256i crossAfter = _mm256_permute2x128_si256(sums, sumsAfter, 0x21);
        const __m256i earlier = _mm256_alignr_epi8(sums, crossBefore, 12);  // columns gx - 1 ..
        const __m256i later = _mm256_alignr_epi8(crossAfter, sums, 4);      // columns gx + 1 ..
        // The nine cells' sum less ten times the centre: S - 9h of the eight
        // neighbours, wrapping like the reference's sums.
        const __m256i block = _mm256_add_epi32(_mm256_add_epi32(earlier, sums), later);
        const __m256i tenH = _mm256_slli_epi32(_mm256_add_epi32(_mm256_slli_epi32(h, 2), h), 1);
        const __m256i v = _mm256_sub_epi32(h, load8(before + gx));
        const __m256i spread = _mm256_srai_epi32(_mm256_sub_epi32(block, tenH), 3);
        const __m256i height = _mm256_add_epi32(_mm256_sub_epi32(spread, _mm256_srai_epi32(v, 16)),
                                                _mm256_add_epi32(h, v));
        crossBefore = crossAfter;
        sums = sumsAfter;
        h = hAfter;
        return height;
    }
};

// Step 2 of eight cells after eight from the scratch row `mid` and the rows above
// and below it (`below` given as the vector of columns gx .. gx + 7). The scratch
// rows are in the cache: the side neighbours are plain loads, which leave the
// shuffle units to the propagation.
struct SmoothVectors {
    const int32_t *up, *mid;
    __m256i centre;

    ZK_AVX2 SmoothVectors(const int32_t* u, const int32_t* m) : up(u), mid(m) {
        centre = load8(mid + 1);
    }
    ZK_AVX2 __m256i next(int32_t gx, __m256i below) {
        const __m256i sides = _mm256_add_epi32(load8(mid + gx - 1), load8(mid + gx + 1));
        const __m256i edges = _mm256_add_epi32(_mm256_add_epi32(load8(up + gx), below), sides);
        // 60 × centre as (16 − 1) × 4 × centre: the same product modulo 2^32.
        const __m256i sixtyCentre =
            _mm256_slli_epi32(_mm256_sub_epi32(_mm256_slli_epi32(centre, 4), centre), 2);
        centre = load8(mid + gx + 8);
        return _mm256_srai_epi32(_mm256_add_epi32(edges, sixtyCentre), 6);
    }
};

ZK_AVX2 inline void store8(int32_t* p, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

ZK_AVX2 void propagateRowAvx2(const int32_t* up, const int32_t* mid, const int32_t* down,
                              const int32_t* before, int32_t* out, int32_t columns) {
    int32_t gx = 1;
    if (columns >= kWaveVectorColumns) {
        PropagateVectors propagate(up, mid, down, before);
        for (; waveVectorFits(gx, columns); gx += 8) store8(out + gx, propagate.next(gx));
    }
    propagateRowBody(up, mid, down, before, out, columns, gx);
}

ZK_AVX2 void smoothRowAvx2(const int32_t* up, const int32_t* mid, const int32_t* down, int32_t* out,
                           int32_t columns) {
    int32_t gx = 1;
    if (columns >= kWaveVectorColumns) {
        SmoothVectors smooth(up, mid);
        for (; waveVectorFits(gx, columns); gx += 8)
            store8(out + gx, smooth.next(gx, load8(down + gx)));
    }
    smoothRowBody(up, mid, down, out, columns, gx);
}

// Both in one loop: the smoothing's lower neighbours are the heights just
// propagated, taken from the register instead of read back.
ZK_AVX2 void propagateAndSmoothRowAvx2(const int32_t* up, const int32_t* mid, const int32_t* down,
                                       const int32_t* before, int32_t* next, const int32_t* above,
                                       const int32_t* at, int32_t* out, int32_t columns) {
    int32_t gx = 1;
    if (columns >= kWaveVectorColumns) {
        PropagateVectors propagate(up, mid, down, before);
        SmoothVectors smooth(above, at);
        for (; waveVectorFits(gx, columns); gx += 8) {
            const __m256i below = propagate.next(gx);
            store8(next + gx, below);
            store8(out + gx, smooth.next(gx, below));
        }
    }
    propagateRowBody(up, mid, down, before, next, columns, gx);
    smoothRowBody(above, at, next, out, columns, gx);
}

// signedSquareByte of sixteen slopes, a and b holding eight each, as sixteen 16-bit
// lanes in the order a0..a3 b0..b3 a4..a7 b4..b7 (the lane order of packus). Bits
// 15 to 22 of each slope become a 16-bit value 0 .. 255, sign-extended from its low
// byte; the low byte of s · |s| is the same in 16-bit as in 32-bit arithmetic.
ZK_AVX2 inline __m256i signedSquareBytes(__m256i a, __m256i b) {
    const __m256i byte = _mm256_set1_epi32(0xFF);
    const __m256i s = _mm256_packus_epi32(_mm256_and_si256(_mm256_srli_epi32(a, 15), byte),
                                          _mm256_and_si256(_mm256_srli_epi32(b, 15), byte));
    const __m256i signedS = _mm256_srai_epi16(_mm256_slli_epi16(s, 8), 8);
    return _mm256_mullo_epi16(signedS, _mm256_abs_epi16(signedS));
}

// Sixteen cells at a time: dx from the right neighbour, dy from the row above in
// memory, each the low byte of a 16-bit square, interleaved as dx, dy pairs.
ZK_AVX2 void mapRowAvx2(const RainGrids& g, RainMap map, int32_t gy) {
    const size_t s = static_cast<size_t>(g.columns);
    const int32_t* row = g.current + gy * s;
    const int32_t* next = row + s;
    uint8_t* cell = reinterpret_cast<uint8_t*>(map.cells) + 2 * gy * s;
    const int32_t last = g.columns - 2;
    int32_t gx = 0;
    const __m256i low = _mm256_set1_epi16(0xFF);
    for (; gx + 15 <= last; gx += 16) {
        const __m256i h0 = load8(row + gx), h1 = load8(row + gx + 8);
        const __m256i dx = signedSquareBytes(_mm256_sub_epi32(h0, load8(row + gx + 1)),
                                             _mm256_sub_epi32(h1, load8(row + gx + 9)));
        const __m256i dy = signedSquareBytes(_mm256_sub_epi32(h0, load8(next + gx)),
                                             _mm256_sub_epi32(h1, load8(next + gx + 8)));
        // dx in the low byte and dy in the high byte of each cell's 16 bits, then the
        // lanes put back in column order.
        const __m256i pairs = _mm256_or_si256(_mm256_and_si256(dx, low), _mm256_slli_epi16(dy, 8));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(cell + 2 * gx),
                            _mm256_permute4x64_epi64(pairs, 0xD8));
    }
    for (; gx <= last; ++gx) {
        cell[2 * gx] = signedSquareByte(uint32_t(row[gx]) - uint32_t(row[gx + 1]));
        cell[2 * gx + 1] = signedSquareByte(uint32_t(row[gx]) - uint32_t(next[gx]));
    }
}

ZK_AVX2 inline __m256i clamp(__m256i v, __m256i lo, __m256i hi) {
    return _mm256_min_epi32(_mm256_max_epi32(v, lo), hi);
}

// How far ahead in the row the input is prefetched.
constexpr int32_t kPrefetchPixels = 128;

ZK_AVX2 inline __m256i times3(__m256i v) {
    return _mm256_add_epi32(v, _mm256_add_epi32(v, v));
}

// (a + b) / 2 truncated toward zero, as C++ divides: add the sign bit, then shift.
ZK_AVX2 inline __m256i halfSum(__m256i a, __m256i b) {
    const __m256i t = _mm256_add_epi32(a, b);
    return _mm256_srai_epi32(_mm256_add_epi32(t, _mm256_srli_epi32(t, 31)), 1);
}

// Sixteen output pixels of one row: pixel 2k samples column col0[k], pixel 2k + 1
// column col1[k] (both as byte offsets), all in the row at `rowOffset`. The offsets
// are formed in vectors and taken out as the two offsets of one block per 64-bit
// extract (half the extracts of one per offset, and no round trip through memory);
// the pixels are moved by single four-byte loads and stores, which beat the gather
// instruction here. Each store spills one byte into the next pixel, which is
// written after it: a block follows every group.
ZK_AVX2 inline void copyRow(const uint8_t* base, __m256i rowOffset, __m256i col0, __m256i col1,
                            uint8_t* dst) {
    const __m256i a = _mm256_add_epi32(rowOffset, col0);
    const __m256i b = _mm256_add_epi32(rowOffset, col1);
    // a0 b0 a1 b1 | a4 b4 a5 b5 and a2 b2 a3 b3 | a6 b6 a7 b7: each 64 bits one block.
    const __m256i lo = _mm256_unpacklo_epi32(a, b);
    const __m256i hi = _mm256_unpackhi_epi32(a, b);
    const auto block = [&](uint64_t offsets, uint8_t* d) {
        storeWide(d, load4(base + int32_t(uint32_t(offsets))));
        storeWide(d + 3, load4(base + int32_t(uint32_t(offsets >> 32))));
    };
    const __m128i blocks[4] = {_mm256_castsi256_si128(lo), _mm256_castsi256_si128(hi),
                               _mm256_extracti128_si256(lo, 1), _mm256_extracti128_si256(hi, 1)};
    for (int i = 0; i < 4; ++i) {
        block(uint64_t(_mm_cvtsi128_si64(blocks[i])), dst + 12 * i);
        block(uint64_t(_mm_extract_epi64(blocks[i], 1)), dst + 12 * i + 6);
    }
}

// Ripples: every displacement of a group and its neighbours is -1, 0 or 1, so each
// output pixel comes from one of nine places around its own: the row above, its own
// row or the row below, one pixel left, its own column or one pixel right. The nine
// shifted loads of the input are blended byte by byte instead of moved pixel by
// pixel. With dx and dxR in -1 .. 1, (dx + dxR) / 2 is dx where the two agree and 0
// where they differ (the sum is then -1, 0 or 1), and likewise for dy and dyB.
// Per pixel of a code vector, its byte repeated for the pixel's three bytes: bytes
// 0 .. 31 of the row (each 128-bit lane indexes its own copy of the codes) and
// bytes 32 .. 47.
ZK_AVX2 inline __m256i codeBytesLow(__m128i codes) {
    const __m256i spread = _mm256_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6,
                                            6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10);
    return _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(codes), spread);
}
ZK_AVX2 inline __m128i codeBytesHigh(__m128i codes) {
    const __m128i spread =
        _mm_setr_epi8(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15);
    return _mm_shuffle_epi8(codes, spread);
}

// One 32- or 16-byte piece of an output row: the rows above, at and below it (at
// the piece's own column), each read one pixel left, in place and one pixel right.
template <typename V, typename Ops>
ZK_AVX2 inline V rowBlend(const uint8_t* const rows[3], ptrdiff_t shift, V up, V down) {
    return Ops::blend(Ops::blend(Ops::load(rows[1] + shift), Ops::load(rows[0] + shift), up),
                      Ops::load(rows[2] + shift), down);
}
template <typename V, typename Ops>
ZK_AVX2 inline V rippleBlend(const uint8_t* const rows[3], V rowCode, V columnCode) {
    const V minusOne = Ops::set1(-1), plusOne = Ops::set1(1);
    const V up = Ops::cmpeq(rowCode, minusOne), down = Ops::cmpeq(rowCode, plusOne);
    const V left = rowBlend<V, Ops>(rows, -3, up, down);
    const V here = rowBlend<V, Ops>(rows, 0, up, down);
    const V right = rowBlend<V, Ops>(rows, 3, up, down);
    return Ops::blend(Ops::blend(here, left, Ops::cmpeq(columnCode, minusOne)), right,
                      Ops::cmpeq(columnCode, plusOne));
}

struct Ops256 {
    ZK_AVX2 static __m256i set1(char v) { return _mm256_set1_epi8(v); }
    ZK_AVX2 static __m256i cmpeq(__m256i a, __m256i b) { return _mm256_cmpeq_epi8(a, b); }
    ZK_AVX2 static __m256i blend(__m256i a, __m256i b, __m256i m) {
        return _mm256_blendv_epi8(a, b, m);
    }
    ZK_AVX2 static __m256i load(const uint8_t* p) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }
};
struct Ops128 {
    ZK_AVX2 static __m128i set1(char v) { return _mm_set1_epi8(v); }
    ZK_AVX2 static __m128i cmpeq(__m128i a, __m128i b) { return _mm_cmpeq_epi8(a, b); }
    ZK_AVX2 static __m128i blend(__m128i a, __m128i b, __m128i m) {
        return _mm_blendv_epi8(a, b, m);
    }
    ZK_AVX2 static __m128i load(const uint8_t* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    }
};

ZK_AVX2 inline __m128i load16(const int8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// No displacement of a group is set: its cells `here`, dx of the cell after it (byte
// 14 of `right`, the cells one further) and the dy bytes of the row below (`lower`).
ZK_AVX2 inline bool stillGroup(__m128i here, __m128i right, __m128i lower) {
    const __m128i lastDx = _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, 0);
    const __m128i odd = _mm_set1_epi16(int16_t(0xFF00));
    const __m128i moved =
        _mm_or_si128(here, _mm_or_si128(_mm_and_si128(right, lastDx), _mm_and_si128(lower, odd)));
    return _mm_testz_si128(moved, moved) != 0;
}

// Bytes of -1, 0 or 1 as all ones, others as zero.
ZK_AVX2 inline __m128i small(__m128i v) {
    const __m128i two = _mm_set1_epi8(2);
    return _mm_cmpeq_epi8(_mm_max_epu8(_mm_add_epi8(v, _mm_set1_epi8(1)), two), two);
}

// The 48 bytes of both output rows of a rippling group. `rows` point at the group's
// first pixel in the input rows above the block row, its two rows and the row below;
// the two output rows share the loads of the block row's own two input rows, so
// both are formed before either is stored.
ZK_AVX2 inline void rippleGroup(const uint8_t* const rows[4], __m128i rowCode0, __m128i rowCode1,
                                __m128i columnCode, uint8_t* dst0, uint8_t* dst1) {
    const uint8_t* const around0[3] = {rows[0], rows[1], rows[2]};
    const uint8_t* const around1[3] = {rows[1], rows[2], rows[3]};
    const uint8_t* const high0[3] = {rows[0] + 32, rows[1] + 32, rows[2] + 32};
    const uint8_t* const high1[3] = {rows[1] + 32, rows[2] + 32, rows[3] + 32};
    const __m256i columnLow = codeBytesLow(columnCode);
    const __m128i columnHigh = codeBytesHigh(columnCode);
    const __m256i low0 = rippleBlend<__m256i, Ops256>(around0, codeBytesLow(rowCode0), columnLow);
    const __m256i low1 = rippleBlend<__m256i, Ops256>(around1, codeBytesLow(rowCode1), columnLow);
    const __m128i hi0 = rippleBlend<__m128i, Ops128>(high0, codeBytesHigh(rowCode0), columnHigh);
    const __m128i hi1 = rippleBlend<__m128i, Ops128>(high1, codeBytesHigh(rowCode1), columnHigh);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst0), low0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst0 + 32), hi0);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst1), low1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst1 + 32), hi1);
}

// Ripples of sixteen blocks at a time: 96 bytes per row are three whole 32-byte
// pieces, with no 16-byte remainder as for eight blocks. `codes` holds 32 pixels'
// codes (lane 0: pixels 0 .. 15, lane 1: 16 .. 31); piece k of a row is bytes
// 32k .. 32k + 31, whose lanes need pixels 0 .. 10, 10 .. 21 and 21 .. 31.
template <int piece>
ZK_AVX2 inline __m256i wideCodeBytes(__m256i codes) {
    const __m256i first = _mm256_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6,
                                           6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10);
    const __m256i second = _mm256_setr_epi8(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15,
                                            15, 15, 0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5);
    const __m256i third = _mm256_setr_epi8(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10, 10, 11,
                                           11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15);
    if constexpr (piece == 0)
        return _mm256_shuffle_epi8(_mm256_permute2x128_si256(codes, codes, 0x00), first);
    else if constexpr (piece == 1)
        return _mm256_shuffle_epi8(codes, second);
    else
        return _mm256_shuffle_epi8(_mm256_permute2x128_si256(codes, codes, 0x11), third);
}

template <int piece>
ZK_AVX2 inline void rippleWidePiece(const uint8_t* const rows[4], __m256i rowCode0,
                                    __m256i rowCode1, __m256i columnCode, uint8_t* dst0,
                                    uint8_t* dst1) {
    constexpr ptrdiff_t at = 32 * piece;
    const uint8_t* const around0[3] = {rows[0] + at, rows[1] + at, rows[2] + at};
    const uint8_t* const around1[3] = {rows[1] + at, rows[2] + at, rows[3] + at};
    const __m256i column = wideCodeBytes<piece>(columnCode);
    const __m256i row0 =
        rippleBlend<__m256i, Ops256>(around0, wideCodeBytes<piece>(rowCode0), column);
    const __m256i row1 =
        rippleBlend<__m256i, Ops256>(around1, wideCodeBytes<piece>(rowCode1), column);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst0 + at), row0);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst1 + at), row1);
}

ZK_AVX2 inline __m256i load32(const int8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
// Bytes of -1, 0 or 1 as all ones, others as zero.
ZK_AVX2 inline __m256i small32(__m256i v) {
    const __m256i two = _mm256_set1_epi8(2);
    return _mm256_cmpeq_epi8(_mm256_max_epu8(_mm256_add_epi8(v, _mm256_set1_epi8(1)), two), two);
}
// The bytes `which` picks in each lane (the even or the odd ones of 32 map bytes),
// as sixteen bytes in order.
ZK_AVX2 inline __m128i pickBytes(__m256i v, __m256i which) {
    return _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_shuffle_epi8(v, which), 0x08));
}
// Sixteen blocks' codes for their even and odd pixels as 32 pixel codes.
ZK_AVX2 inline __m256i perPixel(__m128i evenPixels, __m128i oddPixels) {
    return _mm256_setr_m128i(_mm_unpacklo_epi8(evenPixels, oddPixels),
                             _mm_unpackhi_epi8(evenPixels, oddPixels));
}

// Sixteen rippling blocks: `cells` and `below` point at the map bytes of the first
// block and of the block below it. False (nothing written) when a displacement of
// the blocks, dx of the block after them or dy of the row below is not -1, 0 or 1.
ZK_AVX2 inline bool rippleWide(const int8_t* cells, const int8_t* below,
                               const uint8_t* const rows[4], uint8_t* dst0, uint8_t* dst1) {
    const __m256i c = load32(cells), cR = load32(cells + 2), cB = load32(below);
    const __m256i lastDx = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                            0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, 0);
    const __m256i odd = _mm256_set1_epi16(int16_t(0xFF00));
    if (!_mm256_testc_si256(small32(c), _mm256_set1_epi8(-1)) ||
        !_mm256_testc_si256(small32(cR), lastDx) || !_mm256_testc_si256(small32(cB), odd))
        return false;
    const __m256i evens =
        _mm256_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, -1, -1, -1, -1, -1, -1, -1, -1, 0, 2, 4, 6, 8,
                         10, 12, 14, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256i odds =
        _mm256_setr_epi8(1, 3, 5, 7, 9, 11, 13, 15, -1, -1, -1, -1, -1, -1, -1, -1, 1, 3, 5, 7, 9,
                         11, 13, 15, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i dx = pickBytes(c, evens), dy = pickBytes(c, odds);
    const __m128i halfX = _mm_and_si128(dx, _mm_cmpeq_epi8(dx, pickBytes(cR, evens)));
    const __m128i halfY = _mm_and_si128(dy, _mm_cmpeq_epi8(dy, pickBytes(cB, odds)));
    const __m256i columnCode = perPixel(dx, halfX);
    const __m256i rowCode0 = perPixel(dy, dy), rowCode1 = perPixel(halfY, halfY);
    rippleWidePiece<0>(rows, rowCode0, rowCode1, columnCode, dst0, dst1);
    rippleWidePiece<1>(rows, rowCode0, rowCode1, columnCode, dst0, dst1);
    rippleWidePiece<2>(rows, rowCode0, rowCode1, columnCode, dst0, dst1);
    return true;
}

// Eight blocks at a time while all eight and one more lie within the span; the
// rest one by one.
ZK_AVX2 void renderRowAvx2(ConstFrameView in, FrameView out, const RainMap& map, int32_t y,
                           const RenderSpan& span) {
    int32_t x = span.xFirst;
    if (span.offsetsFit) {
        const int32_t H = in.height;
        const bool pair = y + 1 < H;
        const size_t mapStride = 2 * static_cast<size_t>(map.columns);
        const int8_t* cells = map.cells + (y / 2) * mapStride;
        const int8_t* below = cells + mapStride;
        uint8_t* out0 = out.row(y);
        uint8_t* out1 = pair ? out.row(y + 1) : out0;
        const __m256i zero = _mm256_setzero_si256();
        const __m256i one = _mm256_set1_epi32(1);
        const __m256i lastColumn = _mm256_set1_epi32(in.width - 1);
        const __m256i lastRow = _mm256_set1_epi32(H - 1);
        const __m256i stride = _mm256_set1_epi32(static_cast<int32_t>(in.stride));
        const __m256i limit = _mm256_set1_epi32(static_cast<int32_t>(span.wideReadLimit));
        const __m256i blockColumns = _mm256_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14);
        const __m128i evens =
            _mm_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, -1, -1, -1, -1, -1, -1, -1, -1);
        // dx of the cell after the group (byte 14 of the load at x + 2), and the dy
        // bytes of the row below.
        const __m128i lastDx = _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, 0);
        const __m128i odd = _mm_set1_epi16(int16_t(0xFF00));
        const __m128i odds =
            _mm_setr_epi8(1, 3, 5, 7, 9, 11, 13, 15, -1, -1, -1, -1, -1, -1, -1, -1);
        // Samples lie around the block's own rows; gathers do not wake the hardware
        // prefetcher the way plain loads do, so the two rows are asked for ahead.
        // The input rows around the block row: above, its two, and below.
        const uint8_t* const inAbove = in.row(std::max(y - 1, 0));
        const uint8_t* const in0 = in.row(y);
        const uint8_t* const in1 = in.row(pair ? y + 1 : y);
        const uint8_t* const inBelow = in.row(std::min(y + 2, H - 1));
        const uint8_t* ahead0 = in0 + 3 * size_t(kPrefetchPixels);
        const uint8_t* ahead1 = in1 + 3 * size_t(kPrefetchPixels);
        const uint8_t* ahead2 = inBelow + 3 * size_t(kPrefetchPixels);
        const ptrdiff_t aheadEnd = 3 * ptrdiff_t(in.width - kPrefetchPixels);
        // Rippling groups read the rows above and below both of theirs.
        const bool rippleRows = pair && y >= 1 && y + 2 <= H - 1;
        for (; x + 16 <= span.xLast; x += 16) {
            if (3 * ptrdiff_t(x) < aheadEnd) {
                _mm_prefetch(reinterpret_cast<const char*>(ahead0 + 3 * size_t(x)), _MM_HINT_T0);
                _mm_prefetch(reinterpret_cast<const char*>(ahead1 + 3 * size_t(x)), _MM_HINT_T0);
                _mm_prefetch(reinterpret_cast<const char*>(ahead2 + 3 * size_t(x)), _MM_HINT_T0);
            }
            // Cells x / 2 .. x / 2 + 7 and, for dxR, one cell further.
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + x));
            const __m128i cR = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + x + 2));
            const __m128i cB = pair ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(below + x))
                                    : _mm_setzero_si128();
            // Still water: when no displacement of the group is set, both rows are
            // the input's own pixels. The groups after a still one are tested alone,
            // and the whole still run is copied at once.
            if (stillGroup(c, cR, cB)) {
                int32_t runEnd = x + 16;
                while (runEnd + 16 <= span.xLast &&
                       stillGroup(load16(cells + runEnd), load16(cells + runEnd + 2),
                                  pair ? load16(below + runEnd) : _mm_setzero_si128()))
                    runEnd += 16;
                const size_t bytes = 3 * size_t(runEnd - x);
                std::memcpy(out0 + 3 * size_t(x), in0 + 3 * size_t(x), bytes);
                if (pair) std::memcpy(out1 + 3 * size_t(x), in1 + 3 * size_t(x), bytes);
                x = runEnd - 16;
                continue;
            }
            // Ripples (see rippleBlend): the map bytes of the group, dx of the cell after
            // it and dy of the row below all in -1 .. 1, and every sample inside the frame;
            // sixteen blocks at once where they and their samples lie within the span.
            if (rippleRows && x >= 2 && x + 30 <= span.xLast && x + 32 <= in.width - 1) {
                const size_t at = 3 * size_t(x);
                const uint8_t* const around[4] = {inAbove + at, in0 + at, in1 + at, inBelow + at};
                if (rippleWide(cells + x, below + x, around, out0 + at, out1 + at)) {
                    x += 16;
                    continue;
                }
            }
            if (rippleRows && x >= 2 && x + 16 <= in.width - 1 &&
                _mm_testc_si128(small(c), _mm_set1_epi8(-1)) &&
                _mm_testc_si128(small(cR), lastDx) && _mm_testc_si128(small(cB), odd)) {
                const __m128i dx = _mm_shuffle_epi8(c, evens), dy = _mm_shuffle_epi8(c, odds);
                const __m128i dxR = _mm_shuffle_epi8(cR, evens), dyB = _mm_shuffle_epi8(cB, odds);
                const __m128i halfX = _mm_and_si128(dx, _mm_cmpeq_epi8(dx, dxR));
                const __m128i halfY = _mm_and_si128(dy, _mm_cmpeq_epi8(dy, dyB));
                const __m128i columnCode = _mm_unpacklo_epi8(dx, halfX);
                const size_t at = 3 * size_t(x);
                const uint8_t* const around[4] = {inAbove + at, in0 + at, in1 + at, inBelow + at};
                rippleGroup(around, _mm_unpacklo_epi8(dy, dy), _mm_unpacklo_epi8(halfY, halfY),
                            columnCode, out0 + at, out1 + at);
                continue;
            }
            // A uniform displacement: every block of the group moves by the same
            // (dx, dy), the cell after it too, and the row below agrees, so both
            // rows are straight runs of the input, as long as no clamp applies.
            const __m128i firstPair = _mm_shuffle_epi8(c, _mm_set1_epi16(0x0100));
            const int32_t ux = int8_t(_mm_cvtsi128_si32(c) & 0xFF);
            const int32_t uy = int8_t((_mm_cvtsi128_si32(c) >> 8) & 0xFF);
            const __m128i belowDiffers =
                pair ? _mm_and_si128(_mm_xor_si128(cB, firstPair), odd) : _mm_setzero_si128();
            if (_mm_testz_si128(_mm_xor_si128(c, firstPair), _mm_set1_epi8(-1)) &&
                int8_t(_mm_extract_epi8(cR, 14)) == ux &&
                _mm_testz_si128(belowDiffers, belowDiffers) && x + ux >= 0 &&
                x + 15 + ux <= in.width - 1 && y + uy >= 0 && y + uy + (pair ? 1 : 0) <= H - 1) {
                std::memcpy(out0 + 3 * size_t(x), in.row(y + uy) + 3 * ptrdiff_t(x + ux), 48);
                if (pair)
                    std::memcpy(out1 + 3 * size_t(x), in.row(y + 1 + uy) + 3 * ptrdiff_t(x + ux),
                                48);
                continue;
            }
            const __m256i dx = _mm256_cvtepi8_epi32(_mm_shuffle_epi8(c, evens));
            const __m256i dy = _mm256_cvtepi8_epi32(_mm_shuffle_epi8(c, odds));
            const __m256i dxR = _mm256_cvtepi8_epi32(_mm_shuffle_epi8(cR, evens));
            const __m256i xs = _mm256_add_epi32(_mm256_set1_epi32(x), blockColumns);
            const __m256i sx0 = clamp(_mm256_add_epi32(xs, dx), zero, lastColumn);
            const __m256i sx1 = clamp(_mm256_add_epi32(_mm256_add_epi32(xs, one), halfSum(dx, dxR)),
                                      zero, lastColumn);
            const __m256i sy0 = clamp(_mm256_add_epi32(_mm256_set1_epi32(y), dy), zero, lastRow);
            const __m256i col0 = times3(sx0);
            const __m256i col1 = times3(sx1);
            const __m256i row0 = _mm256_mullo_epi32(sy0, stride);
            __m256i row1 = row0;
            if (pair) {
                const __m256i dyB = _mm256_cvtepi8_epi32(_mm_shuffle_epi8(cB, odds));
                const __m256i sy1 = clamp(
                    _mm256_add_epi32(_mm256_set1_epi32(y + 1), halfSum(dy, dyB)), zero, lastRow);
                row1 = _mm256_mullo_epi32(sy1, stride);
            }
            // A four-byte read past the buffer is possible only at its very last
            // pixel: such groups go one block at a time.
            const __m256i farthest =
                _mm256_add_epi32(_mm256_max_epi32(row0, row1), _mm256_max_epi32(col0, col1));
            const __m256i tooFar = _mm256_cmpgt_epi32(farthest, limit);
            if (_mm256_movemask_epi8(tooFar) != 0) {
                renderBlocks(in, out, map, y, x, x + 14);
                continue;
            }
            copyRow(in.base, row0, col0, col1, out0 + 3 * size_t(x));
            if (pair) copyRow(in.base, row1, col0, col1, out1 + 3 * size_t(x));
        }
    }
    // The compiler turns this call into a jump out of the function and then leaves
    // the upper halves of the vector registers in use (it clears them before
    // calls and returns, not before such jumps): the code after it, and the
    // caller's SSE code, would each pay for the transition.
    _mm256_zeroupper();
    renderBlocks(in, out, map, y, x, span.xLast);
}

}  // namespace

const RowKernels& avx2Rows() {
    static const RowKernels rows{&propagateRowAvx2, &smoothRowAvx2, &propagateAndSmoothRowAvx2,
                                 &mapRowAvx2, &renderRowAvx2};
    return rows;
}

}  // namespace zk::rain
#endif
