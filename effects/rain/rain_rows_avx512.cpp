// The Rain wave and map rows for AVX-512: sixteen cells at a time, a row's last
// cells under lane masks. The render row is in rain_render_avx512.cpp.

#include <algorithm>

#include "core/target_attributes.h"
#include "effects/rain/rain_row_bodies.h"
#include "effects/rain/rain_rows.h"

#if defined(__x86_64__)
// GCC 12's AVX-512 intrinsics fill their unused merge operand with a value
// initialised from itself, which its own flow analysis then reports.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

namespace zk::rain {
namespace {

// The lanes of columns gx .. gx + 15 that lie at or before column `last`.
ZK_AVX512_STEP __mmask16 lanesUpTo(int32_t gx, int32_t last) {
    // bzhi reads only the low byte of the count: keep it within 0 .. 16.
    return __mmask16(_bzhi_u32(0xFFFF, uint32_t(std::clamp(last - gx + 1, 0, 16))));
}

// Every lane: the plain loads and stores, cheaper than the masked ones on some
// processors; the masked ones only for a row's last cells.
struct AllLanes {};

ZK_AVX512_STEP __m512i load16(const int32_t* p, AllLanes) {
    return _mm512_loadu_si512(p);
}
ZK_AVX512_STEP __m512i load16(const int32_t* p, __mmask16 lanes) {
    return _mm512_maskz_loadu_epi32(lanes, p);
}

template <typename Lanes>
ZK_AVX512_STEP __m512i columnSum16(const int32_t* up, __m512i mid, const int32_t* down,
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

    ZK_AVX512 PropagateVectors16(const int32_t* u, const int32_t* m, const int32_t* d,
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
    ZK_AVX512_STEP bool fullAt(int32_t gx) const { return gx + 31 <= lastColumn; }
    ZK_AVX512_STEP __m512i next(int32_t gx, AllLanes all) { return step(gx, all, all); }
    ZK_AVX512_STEP __m512i next(int32_t gx, __mmask16 stored) {
        return step(gx, stored, lanesUpTo(gx + 16, lastColumn));
    }
    template <typename Stored, typename After>
    ZK_AVX512_STEP __m512i step(int32_t gx, Stored stored, After after) {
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

// Step 2 of sixteen cells after sixteen from the scratch row `mid` and the rows
// above and below it (`below` given as the vector of columns gx .. gx + 15). The
// side neighbours are the centre vectors before and after moved by one lane, as
// in PropagateVectors16: one load of the row per sixteen cells, not three.
struct SmoothVectors16 {
    const int32_t *up, *mid;
    int32_t lastColumn;
    __m512i centre, centreBefore;

    ZK_AVX512 SmoothVectors16(const int32_t* u, const int32_t* m, int32_t columns)
        : up(u), mid(m), lastColumn(columns - 1) {
        centre = load16(mid + 1, lanesUpTo(1, lastColumn));
        centreBefore = _mm512_set1_epi32(mid[0]);  // only lane 15 is read
    }
    ZK_AVX512_STEP __m512i next(int32_t gx, __m512i below, AllLanes all) {
        return step(gx, below, all, all);
    }
    ZK_AVX512_STEP __m512i next(int32_t gx, __m512i below, __mmask16 stored) {
        return step(gx, below, stored, lanesUpTo(gx + 16, lastColumn));
    }
    template <typename Stored, typename After>
    ZK_AVX512_STEP __m512i step(int32_t gx, __m512i below, Stored stored, After after) {
        const __m512i centreAfter = load16(mid + gx + 16, after);
        const __m512i sides = _mm512_add_epi32(_mm512_alignr_epi32(centre, centreBefore, 15),
                                               _mm512_alignr_epi32(centreAfter, centre, 1));
        const __m512i edges =
            _mm512_add_epi32(_mm512_add_epi32(load16(up + gx, stored), below), sides);
        // 60 × centre, modulo 2^32 as the reference's product.
        const __m512i sixtyCentre = _mm512_mullo_epi32(centre, _mm512_set1_epi32(60));
        centreBefore = centre;
        centre = centreAfter;
        return _mm512_srai_epi32(_mm512_add_epi32(edges, sixtyCentre), 6);
    }
};

ZK_AVX512_STEP void store16(int32_t* p, AllLanes, __m512i v) {
    _mm512_storeu_si512(p, v);
}
ZK_AVX512_STEP void store16(int32_t* p, __mmask16 lanes, __m512i v) {
    _mm512_mask_storeu_epi32(p, lanes, v);
}

ZK_AVX512 void propagateRowAvx512(const int32_t* up, const int32_t* mid, const int32_t* down,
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
ZK_AVX512_STEP void smoothCells(SmoothVectors16& smooth, const int32_t* down, int32_t* out,
                                int32_t gx, Lanes stored) {
    store16(out + gx, stored, smooth.next(gx, load16(down + gx, stored), stored));
}

ZK_AVX512 void smoothRowAvx512(const int32_t* up, const int32_t* mid, const int32_t* down,
                               int32_t* out, int32_t columns) {
    SmoothVectors16 smooth(up, mid, columns);
    int32_t gx = 1;
    for (; gx + 31 <= columns - 1; gx += 16) smoothCells(smooth, down, out, gx, AllLanes{});
    for (; gx <= columns - 2; gx += 16)
        smoothCells(smooth, down, out, gx, lanesUpTo(gx, columns - 2));
}

// Both steps of sixteen cells: the smoothing's lower neighbours are the heights
// just propagated, taken from the register instead of read back.
template <typename Lanes>
ZK_AVX512_STEP void propagateAndSmoothCells(PropagateVectors16& propagate, SmoothVectors16& smooth,
                                            int32_t* next, int32_t* out, int32_t gx, Lanes stored) {
    const __m512i below = propagate.next(gx, stored);
    store16(next + gx, stored, below);
    store16(out + gx, stored, smooth.next(gx, below, stored));
}

ZK_AVX512 void propagateAndSmoothRowAvx512(const int32_t* up, const int32_t* mid,
                                           const int32_t* down, const int32_t* before,
                                           int32_t* next, const int32_t* above, const int32_t* at,
                                           int32_t* out, int32_t columns) {
    PropagateVectors16 propagate(up, mid, down, before, columns);
    SmoothVectors16 smooth(above, at, columns);
    int32_t gx = 1;
    for (; propagate.fullAt(gx); gx += 16)
        propagateAndSmoothCells(propagate, smooth, next, out, gx, AllLanes{});
    for (; gx <= columns - 2; gx += 16)
        propagateAndSmoothCells(propagate, smooth, next, out, gx, lanesUpTo(gx, columns - 2));
}

// signedSquareByte of sixteen slopes, in the low byte of each lane: bits 15 to 22
// as a signed value (shifted to the top, then arithmetically back), times its
// magnitude.
ZK_AVX512_STEP __m512i signedSquares16(__m512i slope) {
    const __m512i s = _mm512_srai_epi32(_mm512_slli_epi32(slope, 9), 24);
    return _mm512_mullo_epi32(s, _mm512_abs_epi32(s));
}

// Sixteen cells at a time: dx in the low byte and dy in the next of each lane,
// narrowed to the map's byte pairs as they are stored.
template <typename Lanes>
ZK_AVX512_STEP __m256i mapCells(const int32_t* row, const int32_t* next, Lanes lanes) {
    const __m512i h = load16(row, lanes);
    const __m512i dx = signedSquares16(_mm512_sub_epi32(h, load16(row + 1, lanes)));
    const __m512i dy = signedSquares16(_mm512_sub_epi32(h, load16(next, lanes)));
    const __m512i pairs =
        _mm512_or_si512(_mm512_and_si512(dx, _mm512_set1_epi32(0xFF)), _mm512_slli_epi32(dy, 8));
    return _mm512_cvtepi32_epi16(pairs);
}

ZK_AVX512 void mapRowAvx512(const RainGrids& g, RainMap map, int32_t gy) {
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

}  // namespace

const RowKernels& avx512Rows() {
    static const RowKernels rows{&propagateRowAvx512, &smoothRowAvx512,
                                 &propagateAndSmoothRowAvx512, &mapRowAvx512, avx2Rows().renderRow};
    return rows;
}

const RowKernels& avx512VbmiRows() {
    static const RowKernels rows{&propagateRowAvx512, &smoothRowAvx512,
                                 &propagateAndSmoothRowAvx512, &mapRowAvx512,
                                 avx512VbmiRenderRow()};
    return rows;
}

}  // namespace zk::rain
#endif
