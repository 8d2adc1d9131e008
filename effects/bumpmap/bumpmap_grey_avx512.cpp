// Grey heights 32 pixels at a time with AVX-512 (F, BW, DQ, VL), in the integer form
// of bumpmap_grey_integer.cpp: index = ((11·b2 + 59·b1 + 30·b0 + 50) × 5243) >> 19.
// The height table is the identity or its inversion, which the lanes apply
// directly; any other table, and rows of fewer than 32 pixels, go to the AVX2 rows.

#if defined(__x86_64__)

// gcc 12 takes the deliberately undefined start values inside its AVX-512 intrinsics
// for uninitialised ones; the pragma comes before the header so that it covers them.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <immintrin.h>

#include <array>

#include "effects/bumpmap/bumpmap_kernel_impl.h"

#define ZK_AVX512 __attribute__((target("avx512f,avx512bw,avx512dq,avx512vl")))

namespace zk::bumpmap {
namespace {

constexpr int32_t kGroup = 32;

// Word i of the gather that puts the twelve bytes of pixels 8L + 4h .. 8L + 4h + 3
// (words 12L + 6h .. 12L + 6h + 5 of the group's 48) into the first six words of
// 16-byte lane L, h = 0 for the first register and 1 for the second. The group's
// bytes are read as two registers, bytes 0-63 and 32-95: word w >= 32 is word w - 16
// of the second, index w + 16 of the pair.
constexpr std::array<int16_t, 32> gatherOf(int h) {
    std::array<int16_t, 32> index{};
    for (int i = 0; i < 32; ++i) {
        const int lane = i / 8, j = i % 8;
        const int w = 12 * lane + 6 * h + (j < 6 ? j : 0);
        index[static_cast<size_t>(i)] = static_cast<int16_t>(w < 32 ? w : w + 16);
    }
    return index;
}
constexpr std::array<int16_t, 32> kFirstFour = gatherOf(0), kSecondFour = gatherOf(1);

// Sums 30·b0 + 59·b1 and 11·b2 of the four pixels at bytes 0 .. 11 of each lane:
// the total of pixel i in 16-bit word i of the lane.
ZK_AVX512 inline __m512i greySums4x4(__m512i bytes) {
    // b0, b1 of the four pixels, then b2, 0 of each.
    const __m512i gather =
        _mm512_broadcast_i32x4(_mm_setr_epi8(0, 1, 3, 4, 6, 7, 9, 10, 2, -1, 5, -1, 8, -1, 11, -1));
    const __m512i weights = _mm512_broadcast_i32x4(
        _mm_setr_epi8(30, 59, 30, 59, 30, 59, 30, 59, 11, 0, 11, 0, 11, 0, 11, 0));
    const __m512i parts = _mm512_maddubs_epi16(_mm512_shuffle_epi8(bytes, gather), weights);
    return _mm512_add_epi16(parts, _mm512_bsrli_epi128(parts, 8));
}

// Heights of pixels x .. x + 31 (reads their 96 bytes and no more).
ZK_AVX512 inline void greyGroup(const uint8_t* pixels, int32_t x, __m256i flip, uint8_t* out) {
    const uint8_t* p = pixels + static_cast<ptrdiff_t>(x) * 3;
    const __m512i front = _mm512_loadu_si512(p), back = _mm512_loadu_si512(p + 32);
    const __m512i first =
        greySums4x4(_mm512_permutex2var_epi16(front, _mm512_loadu_si512(kFirstFour.data()), back));
    const __m512i second =
        greySums4x4(_mm512_permutex2var_epi16(front, _mm512_loadu_si512(kSecondFour.data()), back));
    // Lane L: pixels 8L .. 8L + 7 in order; each sum + 50 is at most 25550.
    const __m512i sums =
        _mm512_add_epi16(_mm512_unpacklo_epi64(first, second), _mm512_set1_epi16(50));
    // (s × 5243) >> 19: the high word of the product, shifted by 3.
    const __m512i index = _mm512_srli_epi16(_mm512_mulhi_epu16(sums, _mm512_set1_epi16(5243)), 3);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x),
                        _mm256_xor_si256(_mm512_cvtepi16_epi8(index), flip));
}

}  // namespace

ZK_AVX512 void greyRowAvx512(const uint8_t* pixels, int32_t n, const uint8_t* heights,
                             uint8_t* out) {
    const HeightTable kind = heightTableOf(heights);
    if (kind == HeightTable::Other || n < kGroup) {
        greyRowAvx2(pixels, n, heights, out);
        return;
    }
    const __m256i flip =
        kind == HeightTable::Inverted ? _mm256_set1_epi8(-1) : _mm256_setzero_si256();
    int32_t x = 0;
    for (; x + kGroup <= n; x += kGroup) greyGroup(pixels, x, flip, out);
    // The last group overlaps the one before it.
    if (x < n) greyGroup(pixels, n - kGroup, flip, out);
}

}  // namespace zk::bumpmap

#undef ZK_AVX512

#endif  // __x86_64__
