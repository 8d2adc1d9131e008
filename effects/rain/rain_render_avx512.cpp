// The Rain render row for AVX-512 with VBMI: stretches of 32 blocks whose samples
// all lie near their own pixels are formed from byte permutes of the input rows
// around them, still ones are copied straight, and the rest go to the AVX2 row.

#include <algorithm>
#include <array>
#include <bit>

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

// Pixels and map bytes of a stretch of 32 blocks: bit p of a pixel mask stands for
// pixel p of the 64, bit i of a map-byte mask for byte i of the stretch's cells.
constexpr uint64_t kEvenBits = 0x5555555555555555ull;  // dx bytes; first pixels of blocks
constexpr uint64_t kOddBits = ~kEvenBits;              // dy bytes; second pixels

// Bytes from -reach to reach.
ZK_AVX512_VBMI_STEP uint64_t bytesWithin(__m512i v, int8_t reach) {
    return _mm512_cmple_epu8_mask(_mm512_add_epi8(v, _mm512_set1_epi8(reach)),
                                  _mm512_set1_epi8(int8_t(2 * reach)));
}

// The stretch's cells `c` (dx, dy of blocks 0 .. 31), `cR` (the cells one block on:
// dx of the block after each in the even bytes) and `cB` (the cells of the next
// block row: dyB in the odd bytes): the blocks whose dx, dy, dxR or dyB lies
// beyond `reach`, as bit 2k for block k.
ZK_AVX512_VBMI_STEP uint64_t blocksBeyond(__m512i c, __m512i cR, __m512i cB, int8_t reach) {
    const uint64_t beyond = ~bytesWithin(c, reach) | (~bytesWithin(cR, reach) & kEvenBits) |
                            (~bytesWithin(cB, reach) & kOddBits);
    return (beyond | (beyond >> 1)) & kEvenBits;
}

// Per pixel of a rippling stretch, where it samples (each displacement is -1, 0 or
// 1, see rippleBlend in the AVX2 rows): `columnShift` is 3 · (column offset + 1),
// the byte offset of its sample from the byte one pixel left of it; `rowCode0`
// and `rowCode1` the row offsets -1, 0 or 1 of the block row's two output rows.
struct RippleCodes {
    __m512i columnShift, rowCode0, rowCode1;
};

// The codes of the stretch's cells (see blocksBeyond). Blocks with a displacement
// beyond 1 get codes of no meaning; they are rendered again afterwards.
ZK_AVX512_VBMI_STEP RippleCodes rippleCodes(__m512i c, __m512i cR, __m512i cB) {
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
ZK_AVX512_VBMI_STEP __m512i pixelOfByte() {
    alignas(64) static constexpr auto kPixels = [] {
        std::array<uint8_t, 64> p{};
        for (int i = 0; i < 64; ++i) p[i] = uint8_t((64 * piece + i) / 3);
        return p;
    }();
    return _mm512_load_si512(kPixels.data());
}
// 0, 1, .., 63.
ZK_AVX512_VBMI_STEP __m512i byteNumbers() {
    alignas(64) static constexpr auto kNumbers = [] {
        std::array<uint8_t, 64> n{};
        for (int i = 0; i < 64; ++i) n[i] = uint8_t(i);
        return n;
    }();
    return _mm512_load_si512(kNumbers.data());
}

// The 64 bytes that follow piece `piece`'s first 64 (from one pixel left of it),
// which its permute reaches into: the next piece's first 64 where there is one,
// else the 8 bytes it needs, so that nothing past the stretch's last pixel but one
// is read.
template <int piece>
ZK_AVX512_VBMI_STEP __m512i followingBytes(const uint8_t* row) {
    const uint8_t* const from = row + 64 * piece + 61;
    if constexpr (piece < 2)
        return _mm512_loadu_si512(from);
    else
        return _mm512_castsi128_si512(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(from)));
}

// Piece `piece` of both output rows of a rippling stretch. `rows` point at the
// stretch's first pixel in the input rows above the block row, its two rows and
// the row below; `low` holds each row's 64 bytes from one pixel left of the
// piece, and is left holding those of the next piece. Each byte is taken from its
// own place, one pixel left or one pixel right: index i + 3 · (offset + 1).
template <int piece>
ZK_AVX512_VBMI_STEP void ripplePiece(const uint8_t* const rows[4], const RippleCodes& codes,
                                     __m512i low[4], uint8_t* dst0, uint8_t* dst1) {
    constexpr ptrdiff_t at = 64 * piece;
    const __m512i pixels = pixelOfByte<piece>();
    const __m512i index =
        _mm512_add_epi8(byteNumbers(), _mm512_permutexvar_epi8(pixels, codes.columnShift));
    __m512i picked[4];
    for (int r = 0; r < 4; ++r) {
        const __m512i high = followingBytes<piece>(rows[r]);
        picked[r] = _mm512_permutex2var_epi8(low[r], index, high);
        low[r] = high;
    }
    const __m512i above = picked[0], row0 = picked[1], row1 = picked[2], below = picked[3];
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

// Both output rows of a rippling stretch, piece by piece.
ZK_AVX512_VBMI_STEP void rippleStretch(const uint8_t* const rows[4], const RippleCodes& codes,
                                       uint8_t* dst0, uint8_t* dst1) {
    __m512i low[4];
    for (int r = 0; r < 4; ++r) low[r] = _mm512_loadu_si512(rows[r] - 3);
    ripplePiece<0>(rows, codes, low, dst0, dst1);
    ripplePiece<1>(rows, codes, low, dst0, dst1);
    ripplePiece<2>(rows, codes, low, dst0, dst1);
}

// Stretches whose displacements lie within 10 pixels: every sample of a piece lies
// in the 128 bytes from 32 before it, so one two-register byte permute picks a
// row's samples for the whole piece, and each output row blends the rows its
// pixels sample, one distinct row offset at a time.
constexpr int8_t kWindowReach = 10;

// A table of 64 signed bytes indexed by the low six bits of a byte, read as a
// signed value s from -32 to 31 (sums of two displacements within the reach).
template <int8_t (*entry)(int32_t)>
ZK_AVX512_VBMI_STEP __m512i signedTable() {
    alignas(64) static constexpr auto kEntries = [] {
        std::array<int8_t, 64> t{};
        for (int32_t i = 0; i < 64; ++i) t[i] = entry(i < 32 ? i : i - 64);
        return t;
    }();
    return _mm512_load_si512(kEntries.data());
}
// s / 2 truncated toward zero, as the reference divides.
constexpr int8_t halfOf(int32_t s) {
    return int8_t(s / 2);
}
// The byte of a column offset s's sample within the 128 bytes from 32 before it.
constexpr int8_t windowShift(int32_t s) {
    return int8_t(3 * s + 32);
}

// Per pixel of a stretch: `columnShift` the windowShift of its column offset,
// `rowOffset` the row offsets of the block row's two output rows. The pixels of
// `fixBlocks` (displacements beyond the reach) sample their own places.
struct WindowCodes {
    __m512i columnShift, rowOffset[2];
};

ZK_AVX512_VBMI_STEP WindowCodes windowCodes(__m512i c, __m512i cR, __m512i cB, uint64_t fixBlocks) {
    const __mmask64 kept = ~(fixBlocks | (fixBlocks << 1));
    const __m512i halves = signedTable<&halfOf>();
    // dx + dxR in the even bytes, dy + dyB in the odd ones.
    const __m512i halfX = _mm512_permutexvar_epi8(_mm512_add_epi8(c, cR), halves);
    const __m512i halfY = _mm512_permutexvar_epi8(_mm512_add_epi8(c, cB), halves);
    // First pixel of a block: dx, second: (dx + dxR) / 2; both rows' pixels alike:
    // dy, then (dy + dyB) / 2.
    const __m512i column = _mm512_mask_blend_epi8(kOddBits, c, _mm512_slli_epi16(halfX, 8));
    const __m512i row0 = _mm512_mask_blend_epi8(kEvenBits, c, _mm512_srli_epi16(c, 8));
    const __m512i row1 = _mm512_mask_blend_epi8(kEvenBits, halfY, _mm512_srli_epi16(halfY, 8));
    return {
        _mm512_permutexvar_epi8(_mm512_maskz_mov_epi8(kept, column), signedTable<&windowShift>()),
        {_mm512_maskz_mov_epi8(kept, row0), _mm512_maskz_mov_epi8(kept, row1)}};
}

// A piece's samples from the input row at `row` (the stretch's first pixel).
template <int piece>
ZK_AVX512_VBMI_STEP __m512i windowSamples(const uint8_t* row, const __m512i index[3]) {
    const uint8_t* const from = row + 64 * piece - 32;
    return _mm512_permutex2var_epi8(_mm512_loadu_si512(from), index[piece],
                                    _mm512_loadu_si512(from + 64));
}

// Piece `piece` of both output rows of a stretch through the window: the pixels of
// row offsets -1, 0 and 1 from the four input rows around the block row, as in
// ripplePiece. `rows` point at the stretch's first pixel in those rows.
template <int piece>
ZK_AVX512_VBMI_STEP void windowPiece(const uint8_t* const rows[4], const __m512i index[3],
                                     const __m512i rowOffset[2], __m512i low[4], __m512i& out0,
                                     __m512i& out1) {
    const __m512i pixels = pixelOfByte<piece>();
    // The first 64 bytes of the next piece's window are the last 64 of this one's.
    __m512i picked[4];
    for (int r = 0; r < 4; ++r) {
        const __m512i high = _mm512_loadu_si512(rows[r] + 64 * piece + 32);
        picked[r] = _mm512_permutex2var_epi8(low[r], index[piece], high);
        low[r] = high;
    }
    const __m512i above = picked[0], row0 = picked[1], row1 = picked[2], below = picked[3];
    const __m512i minusOne = _mm512_set1_epi8(-1), plusOne = _mm512_set1_epi8(1);
    const __m512i code0 = _mm512_permutexvar_epi8(pixels, rowOffset[0]);
    const __m512i code1 = _mm512_permutexvar_epi8(pixels, rowOffset[1]);
    const __m512i first =
        _mm512_mask_blend_epi8(_mm512_cmpeq_epi8_mask(code0, minusOne), row0, above);
    out0 = _mm512_mask_blend_epi8(_mm512_cmpeq_epi8_mask(code0, plusOne), first, row1);
    const __m512i second =
        _mm512_mask_blend_epi8(_mm512_cmpeq_epi8_mask(code1, minusOne), row1, row0);
    out1 = _mm512_mask_blend_epi8(_mm512_cmpeq_epi8_mask(code1, plusOne), second, below);
}

// The pixels of one output row whose row offset is `offset` take piece `piece`'s
// samples from `row`.
template <int piece>
ZK_AVX512_VBMI_STEP void blendFarRow(const uint8_t* row, const __m512i index[3], __m512i rowOffset,
                                     __m512i offset, __m512i& out) {
    const __mmask64 taking =
        _mm512_cmpeq_epi8_mask(_mm512_permutexvar_epi8(pixelOfByte<piece>(), rowOffset), offset);
    if (taking != 0) out = _mm512_mask_blend_epi8(taking, out, windowSamples<piece>(row, index));
}

// Output row `o` (0 or 1) of a stretch through the window: the pixels sampling
// rows farther than one away, one pass per distinct offset (most stretches have
// none or one), which the first such pixel left gives; then the row is stored.
// The pieces are named values, not an array, so that they stay in registers.
template <int o>
ZK_AVX512_VBMI_STEP void finishWindowRow(ConstFrameView in, FrameView out, int32_t y, size_t at,
                                         const int8_t* cells, const int8_t* below,
                                         const __m512i index[3], __m512i rowOffset, __m512i piece0,
                                         __m512i piece1, __m512i piece2) {
    for (uint64_t far = ~bytesWithin(rowOffset, 1); far != 0;) {
        // Pixel p belongs to block p / 2, whose map bytes give the offset: dy, or
        // (dy + dyB) / 2 for the second row.
        const int32_t k = 2 * (std::countr_zero(far) / 2);
        const int32_t r = o == 0 ? cells[k + 1] : (cells[k + 1] + below[k + 1]) / 2;
        const __m512i offset = _mm512_set1_epi8(int8_t(r));
        far &= ~_mm512_cmpeq_epi8_mask(rowOffset, offset);
        const uint8_t* const row = in.row(y + o + r) + at;
        blendFarRow<0>(row, index, rowOffset, offset, piece0);
        blendFarRow<1>(row, index, rowOffset, offset, piece1);
        blendFarRow<2>(row, index, rowOffset, offset, piece2);
    }
    uint8_t* const dst = out.row(y + o) + at;
    _mm512_storeu_si512(dst, piece0);
    _mm512_storeu_si512(dst + 64, piece1);
    _mm512_storeu_si512(dst + 128, piece2);
}

// Both output rows of a stretch starting at byte `at` of block row y, whose
// displacements lie within the reach but for `fixBlocks`, which are rendered again
// afterwards. `cells` and `below` point at the stretch's map bytes.
ZK_AVX512_VBMI_STEP void windowStretch(ConstFrameView in, FrameView out, int32_t y, size_t at,
                                       const int8_t* cells, const int8_t* below, __m512i c,
                                       __m512i cR, __m512i cB, uint64_t fixBlocks) {
    const WindowCodes codes = windowCodes(c, cR, cB, fixBlocks);
    const __m512i numbers = byteNumbers();
    const __m512i index[3] = {
        _mm512_add_epi8(numbers, _mm512_permutexvar_epi8(pixelOfByte<0>(), codes.columnShift)),
        _mm512_add_epi8(numbers, _mm512_permutexvar_epi8(pixelOfByte<1>(), codes.columnShift)),
        _mm512_add_epi8(numbers, _mm512_permutexvar_epi8(pixelOfByte<2>(), codes.columnShift))};
    const uint8_t* const rows[4] = {in.row(y - 1) + at, in.row(y) + at, in.row(y + 1) + at,
                                    in.row(y + 2) + at};
    __m512i first[3], second[3], low[4];
    for (int r = 0; r < 4; ++r) low[r] = _mm512_loadu_si512(rows[r] - 32);
    windowPiece<0>(rows, index, codes.rowOffset, low, first[0], second[0]);
    windowPiece<1>(rows, index, codes.rowOffset, low, first[1], second[1]);
    windowPiece<2>(rows, index, codes.rowOffset, low, first[2], second[2]);
    finishWindowRow<0>(in, out, y, at, cells, below, index, codes.rowOffset[0], first[0], first[1],
                       first[2]);
    finishWindowRow<1>(in, out, y, at, cells, below, index, codes.rowOffset[1], second[0],
                       second[1], second[2]);
}

// One block exactly as the reference renders it, both rows, each pixel stored as
// its own three bytes (the pixels after it are already written).
ZK_AVX512_VBMI_STEP void renderBlockExact(ConstFrameView in, const int8_t* cells,
                                          const int8_t* below, int32_t x, int32_t y, uint8_t* out0,
                                          uint8_t* out1) {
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
// A rippling stretch with more blocks beyond its reach goes through the window.
constexpr int kMostBlocksAfterRipples = 3;
// The window's samples lie within its reach of the stretch's pixels, and its
// loads read from 32 bytes before a piece to 96 after it: the last pixel read
// lies this many pixels after the stretch's first.
constexpr int32_t kWindowLastColumn = 64 + 32 / 3 + 1;

// The blocks from span.xFirst to span.xLast of block row y through the AVX2 row.
ZK_AVX512_VBMI_STEP void renderAvx2(ConstFrameView in, FrameView out, const RainMap& map, int32_t y,
                                    const RenderSpan& span, int32_t xFirst, int32_t xLast) {
    RenderSpan part = span;
    part.xFirst = xFirst;
    part.xLast = xLast;
    avx2Rows().renderRow(in, out, map, y, part);
}

// The block row y (with a row above and below it) that stretches render.
struct StretchRow {
    ConstFrameView in;
    FrameView out;
    const RainMap& map;
    const RenderSpan& span;
    int32_t y;
    const int8_t *cells, *below;  // map bytes of the block row and the next
    uint8_t *out0, *out1;
    const uint8_t *inAbove, *in0, *in1, *inBelow;
    bool windowRows;  // every row the window may sample lies in the frame

    ZK_AVX512_VBMI_STEP StretchRow(ConstFrameView i, FrameView o, const RainMap& m,
                                   const RenderSpan& s, int32_t blockRow)
        : in(i), out(o), map(m), span(s), y(blockRow) {
        const size_t mapStride = 2 * static_cast<size_t>(map.columns);
        cells = map.cells + (y / 2) * mapStride;
        below = cells + mapStride;
        out0 = out.row(y);
        out1 = out.row(y + 1);
        inAbove = in.row(y - 1);
        in0 = in.row(y);
        in1 = in.row(y + 1);
        inBelow = in.row(y + 2);
        windowRows = y >= kWindowReach && y + 1 + kWindowReach <= in.height - 1;
    }

    // The stretch of blocks x .. x + 62: still water copied; ripples, with a few
    // blocks rendered again one by one; else the window, with those beyond its
    // reach rendered again; else the AVX2 row.
    ZK_AVX512_VBMI_STEP void render(int32_t x) const {
        const __m512i c = _mm512_loadu_si512(cells + x);
        const __m512i cR = _mm512_loadu_si512(cells + x + 2);
        const __m512i cB = _mm512_loadu_si512(below + x);
        const size_t at = 3 * size_t(x);
        const uint64_t moved = _mm512_test_epi8_mask(c, c) |
                               (_mm512_test_epi8_mask(cR, cR) & (uint64_t{1} << 62)) |
                               (_mm512_test_epi8_mask(cB, cB) & kOddBits);
        if (moved == 0) {
            std::memcpy(out0 + at, in0 + at, 192);
            std::memcpy(out1 + at, in1 + at, 192);
            return;
        }
        uint64_t fix = blocksBeyond(c, cR, cB, 1);
        // The window reads from 32 bytes before the stretch.
        if (std::popcount(fix) > kMostBlocksAfterRipples && windowRows && x >= 11 &&
            x + kWindowLastColumn <= in.width - 1) {
            fix = blocksBeyond(c, cR, cB, kWindowReach);
            if (std::popcount(fix) <= kMostBlocksRenderedAlone) {
                windowStretch(in, out, y, at, cells + x, below + x, c, cR, cB, fix);
                renderAlone(x, fix);
                return;
            }
        }
        if (std::popcount(fix) > kMostBlocksRenderedAlone) {
            // The AVX2 groups may spill a byte into the block after the stretch,
            // which is rendered then and again by whatever renders that block next.
            renderAvx2(in, out, map, y, span, x, std::min(x + 64, span.xLast));
            return;
        }
        const RippleCodes codes = rippleCodes(c, cR, cB);
        const uint8_t* const rows[4] = {inAbove + at, in0 + at, in1 + at, inBelow + at};
        rippleStretch(rows, codes, out0 + at, out1 + at);
        renderAlone(x, fix);
    }
    ZK_AVX512_VBMI_STEP void renderAlone(int32_t x, uint64_t blocks) const {
        for (; blocks != 0; blocks &= blocks - 1)
            renderBlockExact(in, cells, below, x + std::countr_zero(blocks), y, out0, out1);
    }
};

// Stretches of 32 blocks (64 pixels, 192 bytes a row) where every sample a ripple
// may take lies inside the frame: the block row's two rows and one row either
// side, one pixel either side. The last stretch of a row may overlap the one
// before it (it writes the same bytes again); the blocks outside the stretches go
// to the AVX2 row.
ZK_AVX512_VBMI void renderRowAvx512(ConstFrameView in, FrameView out, const RainMap& map, int32_t y,
                                    const RenderSpan& span) {
    if (!(y >= 1 && y + 2 <= in.height - 1)) {
        renderAvx2(in, out, map, y, span, span.xFirst, span.xLast);
        return;
    }
    int32_t x = span.xFirst;
    if (x == 0) {  // the first block samples no pixel to its left
        renderAvx2(in, out, map, y, span, 0, 0);
        x = 2;
    }
    const StretchRow row(in, out, map, span, y);
    // A stretch reads up to 4 bytes into the pixel one after its last but one.
    const int32_t lastStart = std::min(span.xLast - 62, (in.width - 66) & ~1);
    const int32_t firstStart = x;
    for (; x <= lastStart; x += 64) row.render(x);
    if (x <= span.xLast && lastStart >= firstStart && lastStart > x - 64) {
        row.render(lastStart);
        x = lastStart + 64;
    }
    // The AVX2 row's last call may become a jump, which leaves the upper halves of
    // the vector registers in use: clear them first.
    _mm256_zeroupper();
    if (x <= span.xLast) renderAvx2(in, out, map, y, span, x, span.xLast);
}

}  // namespace

RenderRowKernel avx512VbmiRenderRow() {
    return &renderRowAvx512;
}

}  // namespace zk::rain
#endif
