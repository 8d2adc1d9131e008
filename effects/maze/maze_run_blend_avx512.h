// The run blend with AVX-512 (F, BW, DQ, VL): the 16-pixel chunk of the AVX2 blend
// (maze_runs.cpp) as one 512-bit step for bytes 0 .. 31 and one 256-bit step for
// bytes 32 .. 47, the same products T = d × W of the same pair weights, the
// uncertain fractions found by compares into mask registers instead of a chain of
// minima, and a chunk with an unsure byte blended exactly eight bytes a step. Same
// bytes as the AVX2 blend, so as the reference.
//
// Included by the file of each instruction set that builds it, which defines
// ZK_RUN_BLEND_TARGET (its target attribute) and, before the include, in the unnamed
// namespace of zk::maze, the sums of products of 16-bit pairs plus a bias:
//   __m512i biasedProducts(__m512i bias, __m512i pairs, __m512i weights);
//   __m256i biasedProducts(__m256i bias, __m256i pairs, __m256i weights);
// (bias + madd(pairs, weights) in each 32-bit lane). The file then has the walk's
// `blendRunRow` and `blendChunkFrom` there.

#include <immintrin.h>

#include "effects/maze/maze_run_blend.h"
#include "effects/maze/maze_wedge.h"

namespace zk::maze {
namespace {

// Which pixel of the chunk gives the weight of each 32-bit lane. Bytes b .. b + 15
// of a chunk widened to 16-bit lanes hold bytes b + 8L .. b + 8L + 7 in 128-bit
// lane L; interleaving them with their shifted copies (unpacklo, unpackhi) makes
// one 32-bit lane per byte: unpacklo takes bytes b + 8L .. b + 8L + 3 of each
// lane, unpackhi b + 8L + 4 .. b + 8L + 7.
struct WeightIndex {
    alignas(64) int32_t wide[2][16];   // bytes 0 .. 31, of the chunk's 16 weights
    alignas(32) int32_t narrow[2][8];  // bytes 32 .. 47, of weights 8 .. 15
};
constexpr WeightIndex kWeightIndex = [] {
    WeightIndex index{};
    for (int half = 0; half < 2; ++half) {
        for (int lane = 0; lane < 16; ++lane)
            index.wide[half][lane] = (8 * (lane / 4) + 4 * half + lane % 4) / 3;
        for (int lane = 0; lane < 8; ++lane)
            index.narrow[half][lane] = (32 + 8 * (lane / 4) + 4 * half + lane % 4) / 3 - 8;
    }
    return index;
}();

// T + 2^8 of the pairs: n = floor((T + 2^8) / 2^22) is floor(T / 2^22) wherever the
// fraction of T lies in [2^8, 2^22 − 2^8) (maze_runs.cpp: the bytes are then the
// reference's), which is where one of the bits 9 .. 21 of T + 2^8 is set.
constexpr int32_t kBias = 1 << 8;
constexpr int32_t kDecidingBits = (1 << 22) - (1 << 9);

// The 32 sample bytes and the 32 bytes at `pixels` blended with the chunk's weights:
// the bytes in 16-bit lanes; `unsure` gets the 32-bit lanes whose fraction cannot
// decide, those of unpacklo and of unpackhi.
ZK_RUN_BLEND_TARGET inline __m512i blendWide(__m256i samples, const uint8_t* pixels,
                                             __m512i weights, __mmask16 unsure[2]) {
    const __m512i p = _mm512_cvtepu8_epi16(samples);
    const __m512i q =
        _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels)));
    const __m512i d = _mm512_sub_epi16(p, q);
    // d = 0 multiplies (1, 0): the low half of the weight tells what an equal byte gives.
    const __m512i lo =
        _mm512_mask_sub_epi16(d, _mm512_testn_epi16_mask(d, d), d, _mm512_set1_epi16(-1));
    const __m512i hi = _mm512_slli_epi16(d, 7);
    const auto* index = reinterpret_cast<const __m512i*>(kWeightIndex.wide);
    const __m512i bias = _mm512_set1_epi32(kBias);
    const __m512i t0 = biasedProducts(bias, _mm512_unpacklo_epi16(lo, hi),
                                      _mm512_permutexvar_epi32(_mm512_load_si512(index), weights));
    const __m512i t1 =
        biasedProducts(bias, _mm512_unpackhi_epi16(lo, hi),
                       _mm512_permutexvar_epi32(_mm512_load_si512(index + 1), weights));
    const __m512i deciding = _mm512_set1_epi32(kDecidingBits);
    unsure[0] = _mm512_testn_epi32_mask(t0, deciding);
    unsure[1] = _mm512_testn_epi32_mask(t1, deciding);
    return _mm512_add_epi16(
        q, _mm512_packs_epi32(_mm512_srai_epi32(t0, 22), _mm512_srai_epi32(t1, 22)));
}

// The same for 16 bytes, `weights` holding pixels 8 .. 15.
ZK_RUN_BLEND_TARGET inline __m256i blendNarrow(__m128i samples, const uint8_t* pixels,
                                               __m256i weights, __mmask8 unsure[2]) {
    const __m256i p = _mm256_cvtepu8_epi16(samples);
    const __m256i q =
        _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels)));
    const __m256i d = _mm256_sub_epi16(p, q);
    const __m256i lo =
        _mm256_mask_sub_epi16(d, _mm256_testn_epi16_mask(d, d), d, _mm256_set1_epi16(-1));
    const __m256i hi = _mm256_slli_epi16(d, 7);
    const auto* index = reinterpret_cast<const __m256i*>(kWeightIndex.narrow);
    const __m256i bias = _mm256_set1_epi32(kBias);
    const __m256i t0 =
        biasedProducts(bias, _mm256_unpacklo_epi16(lo, hi),
                       _mm256_permutevar8x32_epi32(weights, _mm256_load_si256(index)));
    const __m256i t1 =
        biasedProducts(bias, _mm256_unpackhi_epi16(lo, hi),
                       _mm256_permutevar8x32_epi32(weights, _mm256_load_si256(index + 1)));
    const __m256i deciding = _mm256_set1_epi32(kDecidingBits);
    unsure[0] = _mm256_testn_epi32_mask(t0, deciding);
    unsure[1] = _mm256_testn_epi32_mask(t1, deciding);
    return _mm256_add_epi16(
        q, _mm256_packs_epi32(_mm256_srai_epi32(t0, 22), _mm256_srai_epi32(t1, 22)));
}

// Which pixel of the chunk each byte of bytes 8g .. 8g + 7 lies in, as an index
// into the 16 weights of the chunk held in two registers of eight.
struct BytePixels {
    alignas(64) int64_t pixel[6][8];
};
constexpr BytePixels kBytePixels = [] {
    BytePixels index{};
    for (int g = 0; g < 6; ++g)
        for (int k = 0; k < 8; ++k) index.pixel[g][k] = (8 * g + k) / kBytesPerPixel;
    return index;
}();

// Eight bytes as doubles.
ZK_RUN_BLEND_TARGET inline __m512d eightBytes(const uint8_t* at) {
    return _mm512_cvtepi32_pd(
        _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at))));
}

// A chunk with an unsure byte, every byte by the exact blend: the weights are
// sqrt(dx × dx + dy × dy), and each byte is trunc(P × r + Q × fl(1 − r)), the same
// IEEE operations as blendPixel, eight bytes a step. The values lie in [0, 256)
// (r ≤ 1 + 2^−23), so the narrowing keeps them.
ZK_RUN_BLEND_TARGET __attribute__((noinline)) void blendChunkExactWide(__m256i first, __m128i last,
                                                                       const ChunkRow& row,
                                                                       int32_t x) {
    alignas(32) uint8_t samples[kChunkBytes];
    _mm256_store_si256(reinterpret_cast<__m256i*>(samples), first);
    _mm_store_si128(reinterpret_cast<__m128i*>(samples + 32), last);
    const __m512d dy2 = _mm512_set1_pd(row.dy * row.dy);
    const __m512d dx0 = _mm512_loadu_pd(row.columnDx + x);
    const __m512d dx1 = _mm512_loadu_pd(row.columnDx + x + 8);
    const __m512d r0 = _mm512_sqrt_pd(_mm512_add_pd(_mm512_mul_pd(dx0, dx0), dy2));
    const __m512d r1 = _mm512_sqrt_pd(_mm512_add_pd(_mm512_mul_pd(dx1, dx1), dy2));
    const uint8_t* pixels = row.src + kBytesPerPixel * x;
    uint8_t* dst = row.dst + kBytesPerPixel * x;
    for (int g = 0; g < 6; ++g) {
        const __m512i index = _mm512_load_si512(kBytePixels.pixel[g]);
        const __m512d r = _mm512_permutex2var_pd(r0, index, r1);
        const __m512d s = _mm512_sub_pd(_mm512_set1_pd(1.0), r);
        const __m512d v = _mm512_add_pd(_mm512_mul_pd(eightBytes(samples + 8 * g), r),
                                        _mm512_mul_pd(eightBytes(pixels + 8 * g), s));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 8 * g),
                         _mm256_cvtepi32_epi8(_mm512_cvttpd_epi32(v)));
    }
}

// Pixels x .. x + 15 of the row from 48 sample bytes in two parts. The packs keep
// the lanes in order within each 128-bit lane, so the words are the bytes in
// order; a sure byte's word lies in [0, 256), and the truncating narrowing keeps
// it. The samples stay in registers: only a chunk with an unsure byte stores them
// for the exact blend.
ZK_RUN_BLEND_TARGET inline void blendChunkOf(__m256i first, __m128i last, const ChunkRow& row,
                                             int32_t x) {
    const uint8_t* pixels = row.src + kBytesPerPixel * x;
    const uint32_t* weights = row.weights + x;
    __mmask16 unsureWide[2];
    __mmask8 unsureNarrow[2];
    const __m512i wide = blendWide(first, pixels, _mm512_loadu_si512(weights), unsureWide);
    const __m256i narrow = blendNarrow(
        last, pixels + 32, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + 8)),
        unsureNarrow);
    uint8_t* dst = row.dst + kBytesPerPixel * x;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), _mm512_cvtepi16_epi8(wide));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 32), _mm256_cvtepi16_epi8(narrow));
    if ((unsureWide[0] | unsureWide[1] | unsureNarrow[0] | unsureNarrow[1]) != 0)
        blendChunkExactWide(first, last, row, x);
}

ZK_RUN_BLEND_TARGET inline void blendChunkFrom(const uint8_t* samples, const ChunkRow& row,
                                               int32_t x) {
    blendChunkOf(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(samples)),
                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + 32)), row, x);
}

ZK_RUN_BLEND_TARGET inline void blendChunk(__m128i s0, __m128i s1, __m128i s2, const ChunkRow& row,
                                           int32_t x) {
    blendChunkOf(_mm256_set_m128i(s1, s0), s2, row, x);
}

}  // namespace
}  // namespace zk::maze

#define ZK_MAZE_WALK ZK_RUN_BLEND_TARGET
#include "effects/maze/maze_run_walk.h"
#undef ZK_MAZE_WALK
