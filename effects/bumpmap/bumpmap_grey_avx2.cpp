// Grey heights eight pixels at a time with AVX2, in the integer form of
// bumpmap_grey_integer.cpp: index = ((11·b2 + 59·b1 + 30·b0 + 50) × 5243) >> 19.
// The height table is the identity or its inversion, which the lanes apply
// directly; any other table takes the scalar path.

#if defined(__x86_64__)

#include <immintrin.h>

#include <cstring>

#include "effects/bumpmap/bumpmap_kernel_impl.h"

namespace zk::bumpmap {
namespace {

#define ZK_AVX2 __attribute__((target("avx2")))

enum class TableKind { Identity, Inverted, Other };

TableKind kindOf(const uint8_t* heights) {
    static const auto tables = [] {
        std::array<std::array<uint8_t, 256>, 2> t{};
        for (int i = 0; i < 256; ++i) {
            t[0][i] = static_cast<uint8_t>(i);
            t[1][i] = static_cast<uint8_t>(255 - i);
        }
        return t;
    }();
    if (std::memcmp(heights, tables[0].data(), 256) == 0) return TableKind::Identity;
    if (std::memcmp(heights, tables[1].data(), 256) == 0) return TableKind::Inverted;
    return TableKind::Other;
}

// Indices of pixels 0 .. 7 at p; reads bytes 0 .. 27.
ZK_AVX2 inline __m128i greyIndices8(const uint8_t* p) {
    const __m256i bytes = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(p + 12),
                                              reinterpret_cast<const __m128i*>(p));
    // Each 32-bit lane becomes b0, b1, b2, 0 of one pixel.
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0,
                                            1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m256i weights = _mm256_set1_epi32(30 | (59 << 8) | (11 << 16));
    const __m256i pairs = _mm256_maddubs_epi16(_mm256_shuffle_epi8(bytes, spread), weights);
    const __m256i sums =
        _mm256_add_epi32(_mm256_madd_epi16(pairs, _mm256_set1_epi16(1)), _mm256_set1_epi32(50));
    const __m256i index = _mm256_srli_epi32(_mm256_mullo_epi32(sums, _mm256_set1_epi32(5243)), 19);
    // Eight 32-bit lanes (each 0 .. 255) down to eight bytes.
    const __m256i words = _mm256_packus_epi32(index, index);
    const __m256i packed = _mm256_packus_epi16(words, words);
    return _mm256_castsi256_si128(
        _mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 4, 0, 0, 0, 0, 0, 0)));
}

}  // namespace

ZK_AVX2 void greyRowAvx2(const uint8_t* pixels, int32_t n, const uint8_t* heights, uint8_t* out) {
    const TableKind kind = kindOf(heights);
    if (kind == TableKind::Other) {
        greyRowInteger(pixels, n, heights, out);
        return;
    }
    const __m128i flip = kind == TableKind::Inverted ? _mm_set1_epi8(-1) : _mm_setzero_si128();
    int32_t x = 0;
    for (; x + 10 <= n; x += 8) {
        const __m128i h = _mm_xor_si128(greyIndices8(pixels + static_cast<ptrdiff_t>(x) * 3), flip);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), h);
    }
    greyRowInteger(pixels + static_cast<ptrdiff_t>(x) * 3, n - x, heights, out + x);
}

#undef ZK_AVX2

}  // namespace zk::bumpmap

#endif  // __x86_64__
