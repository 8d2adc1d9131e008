// Row shading eight columns at a time with AVX2, chosen at run time on machines that
// have it. The square root and the division are the same correctly rounded double
// operations as in the reference, so every shade is the same.
//
// With Ambient in 0 .. 255 and a light at or above the picture plane (sin(elevation)
// >= 0) every shade lies in 0 .. 255: the lit shade d / |n| is at most |L| <= 255,
// and the ambient share adds at most 255 · sin(elevation) − shade. Products of a byte
// and a shade then fit 16 bits. Other (restored) values take the reference path.

#if defined(__x86_64__)

#include <immintrin.h>

#include "effects/bumpmap/bumpmap_kernel_impl.h"

namespace zk::bumpmap {
namespace {

#define ZK_AVX2 __attribute__((target("avx2")))

ZK_AVX2 inline __m256i load8(const uint8_t* p) {
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

// trunc(d / sqrt(q)) of four lanes.
ZK_AVX2 inline __m128i litShade4(__m128i d, __m128i q) {
    return _mm256_cvttpd_epi32(
        _mm256_div_pd(_mm256_cvtepi32_pd(d), _mm256_sqrt_pd(_mm256_cvtepi32_pd(q))));
}

// max(trunc(c255 − shade), 0) of four lanes.
ZK_AVX2 inline __m128i remainder4(__m256d c255, __m128i shade) {
    return _mm_max_epi32(_mm256_cvttpd_epi32(_mm256_sub_pd(c255, _mm256_cvtepi32_pd(shade))),
                         _mm_setzero_si128());
}

// x / 255 for 16-bit lanes up to 65534.
ZK_AVX2 inline __m128i div255(__m128i v) {
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(v, _mm_set1_epi16(1)), _mm_srli_epi16(v, 8)),
                          8);
}

// Shades of columns x .. x + 7; reads heights x − 1 .. x + 8.
struct ShadeTerms {
    __m256i lx, ly, nzLz, nz2, lz, away, ambient;
    __m256d c255;
};

ZK_AVX2 inline __m256i shade8(const uint8_t* m1, const uint8_t* m2, const uint8_t* m3,
                              const ShadeTerms& k) {
    const __m256i a1 = load8(m1 - 1), b1 = load8(m1), c1 = load8(m1 + 1);
    const __m256i a2 = load8(m2 - 1), c2 = load8(m2 + 1);
    const __m256i a3 = load8(m3 - 1), b3 = load8(m3), c3 = load8(m3 + 1);
    const __m256i nx = _mm256_sub_epi32(_mm256_add_epi32(_mm256_add_epi32(a1, a2), a3),
                                        _mm256_add_epi32(_mm256_add_epi32(c1, c2), c3));
    const __m256i ny = _mm256_sub_epi32(_mm256_add_epi32(_mm256_add_epi32(a3, b3), c3),
                                        _mm256_add_epi32(_mm256_add_epi32(a1, b1), c1));
    const __m256i zero = _mm256_setzero_si256();
    const __m256i flat = _mm256_cmpeq_epi32(_mm256_or_si256(nx, ny), zero);
    const __m256i d = _mm256_add_epi32(
        _mm256_add_epi32(_mm256_mullo_epi32(k.lx, nx), _mm256_mullo_epi32(k.ly, ny)), k.nzLz);
    const __m256i q = _mm256_add_epi32(
        _mm256_add_epi32(_mm256_mullo_epi32(nx, nx), _mm256_mullo_epi32(ny, ny)), k.nz2);
    const __m256i away = _mm256_cmpgt_epi32(zero, d);
    const __m256i unlit = _mm256_or_si256(flat, away);
    if (_mm256_movemask_epi8(unlit) == -1) return _mm256_blendv_epi8(k.away, k.lz, flat);
    // Lanes that are flat or face away compute garbage here and are replaced below.
    const __m256i shade =
        _mm256_set_m128i(litShade4(_mm256_extracti128_si256(d, 1), _mm256_extracti128_si256(q, 1)),
                         litShade4(_mm256_castsi256_si128(d), _mm256_castsi256_si128(q)));
    const __m256i t = _mm256_set_m128i(remainder4(k.c255, _mm256_extracti128_si256(shade, 1)),
                                       remainder4(k.c255, _mm256_castsi256_si128(shade)));
    // ambient × t <= 65025 in the lanes that count: the exact x / 255 of 16-bit values.
    const __m256i p = _mm256_mullo_epi32(k.ambient, t);
    const __m256i share = _mm256_srli_epi32(
        _mm256_add_epi32(_mm256_add_epi32(p, _mm256_set1_epi32(1)), _mm256_srli_epi32(p, 8)), 8);
    __m256i result = _mm256_add_epi32(shade, share);
    result = _mm256_blendv_epi8(result, k.away, away);
    return _mm256_blendv_epi8(result, k.lz, flat);
}

// out = in × shade / 255 for the 24 bytes of eight pixels.
ZK_AVX2 inline void applyShades8(const uint8_t* in, uint8_t* out, __m256i shades) {
    const __m128i s16 =
        _mm_packus_epi32(_mm256_castsi256_si128(shades), _mm256_extracti128_si256(shades, 1));
    // Byte j of the 24 belongs to pixel j / 3: the 16-bit shade lanes for each third.
    const __m128i spread0 = _mm_setr_epi8(0, 1, 0, 1, 0, 1, 2, 3, 2, 3, 2, 3, 4, 5, 4, 5);
    const __m128i spread1 = _mm_setr_epi8(4, 5, 6, 7, 6, 7, 6, 7, 8, 9, 8, 9, 8, 9, 10, 11);
    const __m128i spread2 =
        _mm_setr_epi8(10, 11, 10, 11, 12, 13, 12, 13, 12, 13, 14, 15, 14, 15, 14, 15);
    const __m128i bytesLo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i bytesHi = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + 16));
    const __m128i v0 =
        div255(_mm_mullo_epi16(_mm_cvtepu8_epi16(bytesLo), _mm_shuffle_epi8(s16, spread0)));
    const __m128i v1 = div255(_mm_mullo_epi16(_mm_cvtepu8_epi16(_mm_srli_si128(bytesLo, 8)),
                                              _mm_shuffle_epi8(s16, spread1)));
    const __m128i v2 =
        div255(_mm_mullo_epi16(_mm_cvtepu8_epi16(bytesHi), _mm_shuffle_epi8(s16, spread2)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(v0, v1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm_packus_epi16(v2, v2));
}

}  // namespace

ZK_AVX2 void shadeRowAvx2(const uint8_t* in, uint8_t* out, int32_t n, const uint8_t* m1,
                          const uint8_t* m2, const uint8_t* m3, const BumpLighting& light,
                          int32_t ambient) {
    if (ambient < 0 || ambient > 255 || !(light.compensation >= 0.0)) {
        shadeRowReference(in, out, n, m1, m2, m3, light, ambient);
        return;
    }
    const ShadeTerms k{_mm256_set1_epi32(light.lx),
                       _mm256_set1_epi32(light.ly),
                       _mm256_set1_epi32(light.nzLz),
                       _mm256_set1_epi32(light.nz2),
                       _mm256_set1_epi32(light.lz),
                       _mm256_set1_epi32(static_cast<int32_t>(ambient * light.compensation)),
                       _mm256_set1_epi32(ambient),
                       _mm256_set1_pd(light.compensation * 255.0)};
    // Column 0 and the columns whose right neighbour wraps are shaded one by one.
    int32_t x = 0;
    shadeColumn(in, out, n, x++, m1, m2, m3, light, ambient);
    for (; x + 8 < n; x += 8) {
        const ptrdiff_t i = static_cast<ptrdiff_t>(x) * 3;
        applyShades8(in + i, out + i, shade8(m1 + x, m2 + x, m3 + x, k));
    }
    for (; x < n; ++x) shadeColumn(in, out, n, x, m1, m2, m3, light, ambient);
}

#undef ZK_AVX2

}  // namespace zk::bumpmap

#endif  // __x86_64__
