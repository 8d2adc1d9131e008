// Grey heights 32 pixels at a time with AVX-512 (F, BW, DQ, VL), in the integer form
// of bumpmap_grey_integer.cpp: index = ((11·b2 + 59·b1 + 30·b0 + 50) × 5243) >> 19.
// The height table is the identity or its inversion, which the lanes apply
// directly; any other table, and rows of fewer than 32 pixels, go to the AVX2 rows.
// The bytes of 32 pixels reach their multiply-adds by two word permutes.

#if defined(__x86_64__)

// gcc 12 takes the deliberately undefined start values inside its AVX-512 intrinsics
// for uninitialised ones; the pragma comes before the header so that it covers them.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <immintrin.h>

#include <array>

#include "core/target_attributes.h"
#include "effects/bumpmap/bumpmap_kernel_impl.h"

namespace zk::bumpmap {
namespace {

constexpr int32_t kGroup = 32;

// Two pixels are three 16-bit words: (b0, b1) of the even pixel, (b2 of the even,
// b0 of the odd) and (b1, b2) of the odd. Each pixel's sum is two multiply-adds of
// byte pairs: its own pair word with weights (30, 59) or (59, 11), and the shared
// middle word with (11, 0) or (0, 30). The group's bytes are read as two registers,
// bytes 0-63 and 32-95: word w >= 32 is word w - 16 of the second, index w + 16 of
// the pair.
constexpr int16_t indexOf(int w) {
    return static_cast<int16_t>(w < 32 ? w : w + 16);
}

// Word p of the gather: pixel p's own pair word, or the middle word it shares.
constexpr std::array<int16_t, 32> gatherOf(bool middle) {
    std::array<int16_t, 32> index{};
    for (int p = 0; p < 32; ++p)
        index[static_cast<size_t>(p)] = indexOf(3 * (p / 2) + (middle ? 1 : 2 * (p % 2)));
    return index;
}
constexpr std::array<int16_t, 32> kPairs = gatherOf(false), kMiddles = gatherOf(true);

// Heights of pixels x .. x + 31 (reads their 96 bytes and no more).
ZK_AVX512 inline void greyGroup(const uint8_t* pixels, int32_t x, __m256i flip, uint8_t* out) {
    const uint8_t* p = pixels + static_cast<ptrdiff_t>(x) * 3;
    const __m512i front = _mm512_loadu_si512(p), back = _mm512_loadu_si512(p + 32);
    const __m512i pairs = _mm512_permutex2var_epi16(front, _mm512_loadu_si512(kPairs.data()), back);
    const __m512i middles =
        _mm512_permutex2var_epi16(front, _mm512_loadu_si512(kMiddles.data()), back);
    // Byte weights of even and odd pixels' words, alternating.
    const __m512i pairWeights = _mm512_set1_epi32(11 << 24 | 59 << 16 | 59 << 8 | 30);
    const __m512i middleWeights = _mm512_set1_epi32(30 << 24 | 0 << 16 | 0 << 8 | 11);
    // Each sum + 50 is at most 25550.
    const __m512i sums =
        _mm512_add_epi16(_mm512_add_epi16(_mm512_maddubs_epi16(pairs, pairWeights),
                                          _mm512_maddubs_epi16(middles, middleWeights)),
                         _mm512_set1_epi16(50));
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

#endif  // __x86_64__
