// Grey heights sixteen pixels at a time with AVX2, in the integer form of
// bumpmap_grey_integer.cpp: index = ((11·b2 + 59·b1 + 30·b0 + 50) × 5243) >> 19.
// The height table is the identity or its inversion, which the lanes apply
// directly; any other table takes the scalar path.

#if defined(__x86_64__)

#include <immintrin.h>

#include "core/target_attributes.h"
#include "effects/bumpmap/bumpmap_kernel_impl.h"

namespace zk::bumpmap {
namespace {

// Sums 30·b0 + 59·b1 and 11·b2 of the four pixels in each half of `bytes` (pixels
// at bytes 0 .. 11 of the half): the total of pixel i in 16-bit word i of the half.
ZK_AVX2 inline __m256i greySums4x2(__m256i bytes) {
    // b0, b1 of the four pixels, then b2, 0 of each.
    const __m256i gather =
        _mm256_setr_epi8(0, 1, 3, 4, 6, 7, 9, 10, 2, -1, 5, -1, 8, -1, 11, -1,  //
                         0, 1, 3, 4, 6, 7, 9, 10, 2, -1, 5, -1, 8, -1, 11, -1);
    const __m256i weights =
        _mm256_setr_epi8(30, 59, 30, 59, 30, 59, 30, 59, 11, 0, 11, 0, 11, 0, 11, 0, 30, 59, 30, 59,
                         30, 59, 30, 59, 11, 0, 11, 0, 11, 0, 11, 0);
    const __m256i parts = _mm256_maddubs_epi16(_mm256_shuffle_epi8(bytes, gather), weights);
    return _mm256_add_epi16(parts, _mm256_srli_si256(parts, 8));
}

// Indices of pixels 0 .. 15 at p; reads bytes 0 .. 51.
ZK_AVX2 inline __m128i greyIndices16(const uint8_t* p) {
    const auto half = [](const uint8_t* q) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    };
    // Pixels 0-3 | 4-7 and 8-11 | 12-15.
    const __m256i first = greySums4x2(_mm256_set_m128i(half(p + 12), half(p)));
    const __m256i second = greySums4x2(_mm256_set_m128i(half(p + 36), half(p + 24)));
    // Words: pixels 0-3, 8-11 | 4-7, 12-15; each sum + 50 is at most 25550.
    const __m256i sums =
        _mm256_add_epi16(_mm256_unpacklo_epi64(first, second), _mm256_set1_epi16(50));
    // (s × 5243) >> 19: the high word of the product, shifted by 3.
    const __m256i index = _mm256_srli_epi16(_mm256_mulhi_epu16(sums, _mm256_set1_epi16(5243)), 3);
    const __m256i packed = _mm256_packus_epi16(index, index);
    return _mm256_castsi256_si128(
        _mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 4, 1, 5, 0, 0, 0, 0)));
}

// Heights of pixels x .. x + 15.
ZK_AVX2 inline void greyGroup(const uint8_t* pixels, int32_t x, __m128i flip, uint8_t* out) {
    const __m128i h = _mm_xor_si128(greyIndices16(pixels + static_cast<ptrdiff_t>(x) * 3), flip);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), h);
}

}  // namespace

ZK_AVX2 void greyRowAvx2(const uint8_t* pixels, int32_t n, const uint8_t* heights, uint8_t* out) {
    const HeightTable kind = heightTableOf(heights);
    if (kind == HeightTable::Other) {
        greyRowInteger(pixels, n, heights, out);
        return;
    }
    const __m128i flip = kind == HeightTable::Inverted ? _mm_set1_epi8(-1) : _mm_setzero_si128();
    int32_t x = 0;
    for (; x + 18 <= n; x += 16) greyGroup(pixels, x, flip, out);
    // The last group overlaps the one before it; the two last pixels, whose reads
    // would pass the row's end, go one by one.
    if (x > 0 && x < n - 2) {
        greyGroup(pixels, n - 18, flip, out);
        x = n - 2;
    }
    greyRowInteger(pixels + static_cast<ptrdiff_t>(x) * 3, n - x, heights, out + x);
}

#undef ZK_AVX2

}  // namespace zk::bumpmap

#endif  // __x86_64__
