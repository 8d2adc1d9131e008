// The Rain render row for AVX-512 with VBMI: stretches of 32 blocks whose samples
// all lie near their own pixels are formed from byte permutes of the input rows
// around them, still ones are copied straight, and the rest go to the AVX2 row.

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

#define ZK_RAIN_VBMI \
    __attribute__((target("avx512f,avx512bw,avx512dq,avx512vl,avx512vbmi,avx2,bmi,bmi2")))
#define ZK_RAIN_VBMI_STEP                                                                 \
    __attribute__((target("avx512f,avx512bw,avx512dq,avx512vl,avx512vbmi,avx2,bmi,bmi2"), \
                   always_inline)) inline

namespace zk::rain {
namespace {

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

RenderRowKernel avx512RenderRow() {
    // Without VBMI (the first AVX-512 processors) the AVX2 row renders.
    return __builtin_cpu_supports("avx512vbmi") ? &renderRowAvx512 : avx2Rows().renderRow;
}

}  // namespace zk::rain
#endif
