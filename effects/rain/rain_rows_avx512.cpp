// The Rain rows for AVX-512: the wave and map rows sixteen cells at a time, their
// last cells under lane masks; the render row blends rippling stretches of 32
// blocks from byte permutes of the rows around them, copies still ones straight,
// and hands the rest to the AVX2 row.

#include <algorithm>
#include <array>
#include <bit>

#include "effects/rain/rain_row_bodies.h"
#include "effects/rain/rain_rows.h"

#if defined(__x86_64__)
// GCC 12's AVX-512 intrinsics fill their unused merge operand with a value
// initialised from itself, which its own flow analysis then reports.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

#define ZK_RAIN_AVX512 __attribute__((target("avx512f,avx512bw,avx512dq,avx512vl,avx2,bmi,bmi2")))
#define ZK_RAIN_AVX512_STEP                                                    \
    __attribute__((target("avx512f,avx512bw,avx512dq,avx512vl,avx2,bmi,bmi2"), \
                   always_inline)) inline
// The render row also needs VBMI's byte permutes (checked when the table is made).
#define ZK_RAIN_VBMI \
    __attribute__((target("avx512f,avx512bw,avx512dq,avx512vl,avx512vbmi,avx2,bmi,bmi2")))
#define ZK_RAIN_VBMI_STEP                                                                 \
    __attribute__((target("avx512f,avx512bw,avx512dq,avx512vl,avx512vbmi,avx2,bmi,bmi2"), \
                   always_inline)) inline

namespace zk::rain {
namespace {

// The lanes of columns gx .. gx + 15 that lie at or before column `last`.
ZK_RAIN_AVX512_STEP __mmask16 lanesUpTo(int32_t gx, int32_t last) {
    // bzhi reads only the low byte of the count: keep it within 0 .. 16.
    return __mmask16(_bzhi_u32(0xFFFF, uint32_t(std::clamp(last - gx + 1, 0, 16))));
}

// Every lane: the plain loads and stores, cheaper than the masked ones on some
// processors; the masked ones only for a row's last cells.
struct AllLanes {};

ZK_RAIN_AVX512_STEP __m512i load16(const int32_t* p, AllLanes) {
    return _mm512_loadu_si512(p);
}
ZK_RAIN_AVX512_STEP __m512i load16(const int32_t* p, __mmask16 lanes) {
    return _mm512_maskz_loadu_epi32(lanes, p);
}

template <typename Lanes>
ZK_RAIN_AVX512_STEP __m512i columnSum16(const int32_t* up, __m512i mid, const int32_t* down,
                                        Lanes lanes) {
    return _mm512_add_epi32(_mm512_add_epi32(load16(up, lanes), mid), load16(down, lanes));
}

// Step 1 of sixteen cells after sixteen, as PropagateVectors in the AVX2 rows: the
// column sums either side of sixteen cells are the sums before and after theirs
// moved by one lane (valignd crosses the whole register). Lanes past the row's
// last column load zero; their results are never stored.
struct PropagateVectors16 {
    const int32_t *up, *mid, *down, *before;
    int32_t lastColumn;  // columns - 1, the border column, still read as a neighbour
    __m512i h, sums, sumsBefore;

    ZK_RAIN_AVX512 PropagateVectors16(const int32_t* u, const int32_t* m, const int32_t* d,
                                      const int32_t* b, int32_t columns)
        : up(u), mid(m), down(d), before(b), lastColumn(columns - 1) {
        const __mmask16 lanes = lanesUpTo(1, lastColumn);
        h = load16(mid + 1, lanes);
        sums = columnSum16(up + 1, h, down + 1, lanes);
        // Only lane 15 is read: the sum of column 0.
        sumsBefore =
            _mm512_set1_epi32(int32_t(uint32_t(up[0]) + uint32_t(mid[0]) + uint32_t(down[0])));
    }
    // Columns gx .. gx + 31 all in the row: no lane masks.
    ZK_RAIN_AVX512_STEP bool fullAt(int32_t gx) const { return gx + 31 <= lastColumn; }
    ZK_RAIN_AVX512_STEP __m512i next(int32_t gx, AllLanes all) { return step(gx, all, all); }
    ZK_RAIN_AVX512_STEP __m512i next(int32_t gx, __mmask16 stored) {
        return step(gx, stored, lanesUpTo(gx + 16, lastColumn));
    }
    template <typename Stored, typename After>
    ZK_RAIN_AVX512_STEP __m512i step(int32_t gx, Stored stored, After after) {
        const __m512i hAfter = load16(mid + gx + 16, after);
        const __m512i sumsAfter = columnSum16(up + gx + 16, hAfter, down + gx + 16, after);
        const __m512i earlier = _mm512_alignr_epi32(sums, sumsBefore, 15);  // columns gx - 1 ..
        const __m512i later = _mm512_alignr_epi32(sumsAfter, sums, 1);      // columns gx + 1 ..
        // The nine cells' sum less ten times the centre: S - 9h, wrapping.
        const __m512i block = _mm512_add_epi32(_mm512_add_epi32(earlier, sums), later);
        const __m512i tenH = _mm512_mullo_epi32(h, _mm512_set1_epi32(10));
        const __m512i v = _mm512_sub_epi32(h, load16(before + gx, stored));
        const __m512i spread = _mm512_srai_epi32(_mm512_sub_epi32(block, tenH), 3);
        const __m512i height = _mm512_add_epi32(_mm512_sub_epi32(spread, _mm512_srai_epi32(v, 16)),
                                                _mm512_add_epi32(h, v));
        sumsBefore = sums;
        sums = sumsAfter;
        h = hAfter;
        return height;
    }
};

// Step 2 of sixteen cells from the scratch row `mid` and the rows above and below
// it (`below` given as the vector of columns gx .. gx + 15).
template <typename Lanes>
ZK_RAIN_AVX512_STEP __m512i smooth16(const int32_t* up, const int32_t* mid, int32_t gx,
                                     __m512i below, Lanes stored) {
    const __m512i centre = load16(mid + gx, stored);
    const __m512i sides =
        _mm512_add_epi32(load16(mid + gx - 1, stored), load16(mid + gx + 1, stored));
    const __m512i edges = _mm512_add_epi32(_mm512_add_epi32(load16(up + gx, stored), below), sides);
    // 60 × centre as (16 − 1) × 4 × centre: the same product modulo 2^32.
    const __m512i sixtyCentre = _mm512_mullo_epi32(centre, _mm512_set1_epi32(60));
    return _mm512_srai_epi32(_mm512_add_epi32(edges, sixtyCentre), 6);
}

ZK_RAIN_AVX512_STEP void store16(int32_t* p, AllLanes, __m512i v) {
    _mm512_storeu_si512(p, v);
}
ZK_RAIN_AVX512_STEP void store16(int32_t* p, __mmask16 lanes, __m512i v) {
    _mm512_mask_storeu_epi32(p, lanes, v);
}

ZK_RAIN_AVX512 void propagateRowAvx512(const int32_t* up, const int32_t* mid, const int32_t* down,
                                       const int32_t* before, int32_t* out, int32_t columns) {
    PropagateVectors16 propagate(up, mid, down, before, columns);
    int32_t gx = 1;
    for (; propagate.fullAt(gx); gx += 16)
        store16(out + gx, AllLanes{}, propagate.next(gx, AllLanes{}));
    for (; gx <= columns - 2; gx += 16) {
        const __mmask16 stored = lanesUpTo(gx, columns - 2);
        store16(out + gx, stored, propagate.next(gx, stored));
    }
}

template <typename Lanes>
ZK_RAIN_AVX512_STEP void smoothCells(const int32_t* up, const int32_t* mid, const int32_t* down,
                                     int32_t* out, int32_t gx, Lanes stored) {
    store16(out + gx, stored, smooth16(up, mid, gx, load16(down + gx, stored), stored));
}

ZK_RAIN_AVX512 void smoothRowAvx512(const int32_t* up, const int32_t* mid, const int32_t* down,
                                    int32_t* out, int32_t columns) {
    int32_t gx = 1;
    for (; gx + 16 <= columns - 1; gx += 16) smoothCells(up, mid, down, out, gx, AllLanes{});
    for (; gx <= columns - 2; gx += 16)
        smoothCells(up, mid, down, out, gx, lanesUpTo(gx, columns - 2));
}

// Both steps of sixteen cells: the smoothing's lower neighbours are the heights
// just propagated, taken from the register instead of read back.
template <typename Lanes>
ZK_RAIN_AVX512_STEP void propagateAndSmoothCells(PropagateVectors16& propagate, int32_t* next,
                                                 const int32_t* above, const int32_t* at,
                                                 int32_t* out, int32_t gx, Lanes stored) {
    const __m512i below = propagate.next(gx, stored);
    store16(next + gx, stored, below);
    store16(out + gx, stored, smooth16(above, at, gx, below, stored));
}

ZK_RAIN_AVX512 void propagateAndSmoothRowAvx512(const int32_t* up, const int32_t* mid,
                                                const int32_t* down, const int32_t* before,
                                                int32_t* next, const int32_t* above,
                                                const int32_t* at, int32_t* out, int32_t columns) {
    PropagateVectors16 propagate(up, mid, down, before, columns);
    int32_t gx = 1;
    for (; propagate.fullAt(gx); gx += 16)
        propagateAndSmoothCells(propagate, next, above, at, out, gx, AllLanes{});
    for (; gx <= columns - 2; gx += 16)
        propagateAndSmoothCells(propagate, next, above, at, out, gx, lanesUpTo(gx, columns - 2));
}

// signedSquareByte of sixteen slopes, in the low byte of each lane: bits 15 to 22
// as a signed value (shifted to the top, then arithmetically back), times its
// magnitude.
ZK_RAIN_AVX512_STEP __m512i signedSquares16(__m512i slope) {
    const __m512i s = _mm512_srai_epi32(_mm512_slli_epi32(slope, 9), 24);
    return _mm512_mullo_epi32(s, _mm512_abs_epi32(s));
}

// Sixteen cells at a time: dx in the low byte and dy in the next of each lane,
// narrowed to the map's byte pairs as they are stored.
template <typename Lanes>
ZK_RAIN_AVX512_STEP __m256i mapCells(const int32_t* row, const int32_t* next, Lanes lanes) {
    const __m512i h = load16(row, lanes);
    const __m512i dx = signedSquares16(_mm512_sub_epi32(h, load16(row + 1, lanes)));
    const __m512i dy = signedSquares16(_mm512_sub_epi32(h, load16(next, lanes)));
    const __m512i pairs =
        _mm512_or_si512(_mm512_and_si512(dx, _mm512_set1_epi32(0xFF)), _mm512_slli_epi32(dy, 8));
    return _mm512_cvtepi32_epi16(pairs);
}

ZK_RAIN_AVX512 void mapRowAvx512(const RainGrids& g, RainMap map, int32_t gy) {
    const size_t s = static_cast<size_t>(g.columns);
    const int32_t* row = g.current + gy * s;
    const int32_t* next = row + s;
    int8_t* cell = map.cells + 2 * gy * s;
    const int32_t last = g.columns - 2;
    int32_t gx = 0;
    for (; gx + 15 <= last; gx += 16)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(cell + 2 * gx),
                            mapCells(row + gx, next + gx, AllLanes{}));
    if (gx <= last) {
        const __mmask16 lanes = lanesUpTo(gx, last);
        _mm256_mask_storeu_epi16(cell + 2 * gx, lanes, mapCells(row + gx, next + gx, lanes));
    }
}

// Pixels and map bytes of a stretch of 32 blocks: bit p of a pixel mask stands for
// pixel p of the 64, bit i of a map-byte mask for byte i of the stretch's cells.
constexpr uint64_t kEvenBits = 0x5555555555555555ull;  // dx bytes; first pixels of blocks
constexpr uint64_t kOddBits = ~kEvenBits;              // dy bytes; second pixels

// Bytes of -1, 0 or 1.
ZK_RAIN_VBMI_STEP uint64_t smallBytes(__m512i v) {
    return _mm512_cmple_epu8_mask(_mm512_add_epi8(v, _mm512_set1_epi8(1)), _mm512_set1_epi8(2));
}

// Per pixel of a rippling stretch, where it samples (each displacement is -1, 0 or
// 1, see rippleBlend in the AVX2 rows): `columnShift` is 3 · (column offset + 1),
// the byte offset of its sample from the byte one pixel left of it; `rowCode0`
// and `rowCode1` the row offsets -1, 0 or 1 of the block row's two output rows.
struct RippleCodes {
    __m512i columnShift, rowCode0, rowCode1;
};

// The stretch's cells `c` (dx, dy of blocks 0 .. 31), `cR` (the cells one block on:
// dx of the block after each in the even bytes) and `cB` (the cells of the next
// block row: dyB in the odd bytes). The blocks whose dx, dy, dxR or dyB is not -1,
// 0 or 1 are marked in `fix` (bit 2k for block k); their pixels are rendered again
// one by one afterwards.
ZK_RAIN_VBMI_STEP RippleCodes rippleCodes(__m512i c, __m512i cR, __m512i cB, uint64_t& fix) {
    const uint64_t large =
        ~smallBytes(c) | (~smallBytes(cR) & kEvenBits) | (~smallBytes(cB) & kOddBits);
    fix = (large | (large >> 1)) & kEvenBits;
    // First pixel of a block: dx; second: (dx + dxR) / 2, which is dx where the two
    // agree and 0 where they differ. Rows: dy for the first output row and
    // (dy + dyB) / 2 for the second, alike for both pixels of the block.
    const __m512i dx = _mm512_maskz_mov_epi8(kEvenBits, c);
    const __mmask64 dxAgrees = _mm512_cmpeq_epi8_mask(c, cR) & kEvenBits;
    const __m512i column =
        _mm512_or_si512(dx, _mm512_maskz_mov_epi8(dxAgrees << 1, _mm512_slli_epi16(dx, 8)));
    const __m512i three = _mm512_set1_epi8(3);
    const __m512i columnShift =
        _mm512_add_epi8(_mm512_add_epi8(column, _mm512_add_epi8(column, column)), three);
    const __m512i dy = _mm512_maskz_mov_epi8(kOddBits, c);
    const __m512i halfDy = _mm512_maskz_mov_epi8(_mm512_cmpeq_epi8_mask(c, cB) & kOddBits, c);
    return {columnShift, _mm512_or_si512(dy, _mm512_srli_epi16(dy, 8)),
            _mm512_or_si512(halfDy, _mm512_srli_epi16(halfDy, 8))};
}

// For byte i of piece `piece` (bytes 64 · piece .. 64 · piece + 63 of the stretch's
// 192 bytes a row): the pixel it belongs to.
template <int piece>
ZK_RAIN_VBMI_STEP __m512i pixelOfByte() {
    alignas(64) static constexpr auto kPixels = [] {
        std::array<uint8_t, 64> p{};
        for (int i = 0; i < 64; ++i) p[i] = uint8_t((64 * piece + i) / 3);
        return p;
    }();
    return _mm512_load_si512(kPixels.data());
}
// 0, 1, .., 63.
ZK_RAIN_VBMI_STEP __m512i byteNumbers() {
    alignas(64) static constexpr auto kNumbers = [] {
        std::array<uint8_t, 64> n{};
        for (int i = 0; i < 64; ++i) n[i] = uint8_t(i);
        return n;
    }();
    return _mm512_load_si512(kNumbers.data());
}

// 64 bytes of one input row, each byte taken from its own place, one pixel left
// or one pixel right as `index` says: index i + 3 · (offset + 1) into the 72 bytes
// from one pixel left of the piece.
ZK_RAIN_VBMI_STEP __m512i pickColumns(const uint8_t* piece, __m512i index) {
    const __m512i low = _mm512_loadu_si512(piece - 3);
    const __m512i high =
        _mm512_castsi128_si512(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(piece + 61)));
    return _mm512_permutex2var_epi8(low, index, high);
}

// Piece `piece` of both output rows of a rippling stretch. `rows` point at the
// stretch's first pixel in the input rows above the block row, its two rows and
// the row below.
template <int piece>
ZK_RAIN_VBMI_STEP void ripplePiece(const uint8_t* const rows[4], const RippleCodes& codes,
                                   uint8_t* dst0, uint8_t* dst1) {
    constexpr ptrdiff_t at = 64 * piece;
    const __m512i pixels = pixelOfByte<piece>();
    const __m512i index =
        _mm512_add_epi8(byteNumbers(), _mm512_permutexvar_epi8(pixels, codes.columnShift));
    const __m512i above = pickColumns(rows[0] + at, index);
    const __m512i row0 = pickColumns(rows[1] + at, index);
    const __m512i row1 = pickColumns(rows[2] + at, index);
    const __m512i below = pickColumns(rows[3] + at, index);
    const __m512i minusOne = _mm512_set1_epi8(-1), plusOne = _mm512_set1_epi8(1);
    const __m512i code0 = _mm512_permutexvar_epi8(pixels, codes.rowCode0);
    const __m512i code1 = _mm512_permutexvar_epi8(pixels, codes.rowCode1);
    __m512i out0 = _mm512_mask_blend_epi8(_mm512_cmpeq_epi8_mask(code0, minusOne), row0, above);
    out0 = _mm512_mask_blend_epi8(_mm512_cmpeq_epi8_mask(code0, plusOne), out0, row1);
    __m512i out1 = _mm512_mask_blend_epi8(_mm512_cmpeq_epi8_mask(code1, minusOne), row1, row0);
    out1 = _mm512_mask_blend_epi8(_mm512_cmpeq_epi8_mask(code1, plusOne), out1, below);
    _mm512_storeu_si512(dst0 + at, out0);
    _mm512_storeu_si512(dst1 + at, out1);
}

// One block exactly as the reference renders it, both rows, each pixel stored as
// its own three bytes (the pixels after it are already written).
ZK_RAIN_VBMI_STEP void renderBlockExact(ConstFrameView in, const int8_t* cells, const int8_t* below,
                                        int32_t x, int32_t y, uint8_t* out0, uint8_t* out1) {
    const int32_t lastColumn = in.width - 1, lastRow = in.height - 1;
    const int32_t dx = cells[x], dy = cells[x + 1], dxR = cells[x + 2], dyB = below[x + 1];
    const int32_t sx0 = std::clamp(x + dx, 0, lastColumn);
    const int32_t sx1 = std::clamp(x + 1 + (dx + dxR) / 2, 0, lastColumn);
    const uint8_t* row0 = in.row(std::clamp(y + dy, 0, lastRow));
    const uint8_t* row1 = in.row(std::clamp(y + 1 + (dy + dyB) / 2, 0, lastRow));
    storePixel(out0 + 3 * size_t(x), loadPixel(row0, sx0, lastColumn));
    storePixel(out0 + 3 * size_t(x) + 3, loadPixel(row0, sx1, lastColumn));
    storePixel(out1 + 3 * size_t(x), loadPixel(row1, sx0, lastColumn));
    storePixel(out1 + 3 * size_t(x) + 3, loadPixel(row1, sx1, lastColumn));
}

// Blocks of a stretch that may be rendered again one by one; a stretch with more
// goes to the AVX2 row, whose groups are cheaper per block than single blocks.
constexpr int kMostBlocksRenderedAlone = 8;

// The blocks from span.xFirst to span.xLast of block row y through the AVX2 row.
ZK_RAIN_VBMI_STEP void renderAvx2(ConstFrameView in, FrameView out, const RainMap& map, int32_t y,
                                  const RenderSpan& span, int32_t xFirst, int32_t xLast) {
    RenderSpan part = span;
    part.xFirst = xFirst;
    part.xLast = xLast;
    avx2Rows().renderRow(in, out, map, y, part);
}

// Stretches of 32 blocks (64 pixels, 192 bytes a row) where every sample they may
// take lies inside the frame: the block row's two rows and one row either side,
// one pixel either side. Still stretches are copied, rippling ones blended, and
// the rest go to the AVX2 row, as do the blocks outside the stretches.
ZK_RAIN_VBMI void renderRowAvx512(ConstFrameView in, FrameView out, const RainMap& map, int32_t y,
                                  const RenderSpan& span) {
    const int32_t H = in.height, W = in.width;
    if (!(y >= 1 && y + 2 <= H - 1)) {
        renderAvx2(in, out, map, y, span, span.xFirst, span.xLast);
        return;
    }
    int32_t x = span.xFirst;
    if (x == 0) {  // the first block samples no pixel to its left
        renderAvx2(in, out, map, y, span, 0, 0);
        x = 2;
    }
    const size_t mapStride = 2 * static_cast<size_t>(map.columns);
    const int8_t* cells = map.cells + (y / 2) * mapStride;
    const int8_t* below = cells + mapStride;
    uint8_t* out0 = out.row(y);
    uint8_t* out1 = out.row(y + 1);
    const uint8_t* const inAbove = in.row(y - 1);
    const uint8_t* const in0 = in.row(y);
    const uint8_t* const in1 = in.row(y + 1);
    const uint8_t* const inBelow = in.row(y + 2);
    for (; x + 62 <= span.xLast && x + 65 <= W - 1; x += 64) {
        const __m512i c = _mm512_loadu_si512(cells + x);
        const __m512i cR = _mm512_loadu_si512(cells + x + 2);
        const __m512i cB = _mm512_loadu_si512(below + x);
        const size_t at = 3 * size_t(x);
        const uint64_t moved = _mm512_test_epi8_mask(c, c) |
                               (_mm512_test_epi8_mask(cR, cR) & (uint64_t{1} << 62)) |
                               (_mm512_test_epi8_mask(cB, cB) & kOddBits);
        if (moved == 0) {  // still water: the input's own pixels
            std::memcpy(out0 + at, in0 + at, 192);
            std::memcpy(out1 + at, in1 + at, 192);
            continue;
        }
        uint64_t fix;
        const RippleCodes codes = rippleCodes(c, cR, cB, fix);
        if (std::popcount(fix) > kMostBlocksRenderedAlone) {
            // The AVX2 groups may spill a byte into the block after the stretch,
            // which is rendered then and again by the stretch after.
            renderAvx2(in, out, map, y, span, x, std::min(x + 64, span.xLast));
            continue;
        }
        const uint8_t* const rows[4] = {inAbove + at, in0 + at, in1 + at, inBelow + at};
        ripplePiece<0>(rows, codes, out0 + at, out1 + at);
        ripplePiece<1>(rows, codes, out0 + at, out1 + at);
        ripplePiece<2>(rows, codes, out0 + at, out1 + at);
        for (; fix != 0; fix &= fix - 1)
            renderBlockExact(in, cells, below, x + std::countr_zero(fix), y, out0, out1);
    }
    // The AVX2 row's last call may become a jump, which leaves the upper halves of
    // the vector registers in use: clear them first.
    _mm256_zeroupper();
    if (x <= span.xLast) renderAvx2(in, out, map, y, span, x, span.xLast);
}

}  // namespace

const RowKernels& avx512Rows() {
    // Without VBMI (the first AVX-512 processors) the AVX2 row renders.
    static const RowKernels rows{
        &propagateRowAvx512, &smoothRowAvx512, &propagateAndSmoothRowAvx512, &mapRowAvx512,
        __builtin_cpu_supports("avx512vbmi") ? &renderRowAvx512 : avx2Rows().renderRow};
    return rows;
}

}  // namespace zk::rain
#endif
