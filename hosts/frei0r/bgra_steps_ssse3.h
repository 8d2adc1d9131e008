#pragma once
// One 16-pixel step of each BGRA conversion in SSSE3: four 16-byte vectors of
// BGRA against three of BGR and one of alpha bytes. The SSSE3 kernels are made
// of these steps; the AVX2 kernels take one for a line's last 16 .. 31 pixels.
// Every step reads all its input before it writes, so that a step may widen in
// place.

#include <immintrin.h>

#include <cstdint>

#include "core/target_attributes.h"

namespace zk::frei0r {

inline constexpr int32_t kStep16 = 16;

// The alpha bytes of four vectors of BGRA pixels, in order.
ZK_SSSE3_STEP __m128i alphas16(__m128i v0, __m128i v1, __m128i v2, __m128i v3) {
    const __m128i alphas =
        _mm_setr_epi8(3, 7, 11, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i a0 = _mm_shuffle_epi8(v0, alphas), a1 = _mm_shuffle_epi8(v1, alphas);
    const __m128i a2 = _mm_shuffle_epi8(v2, alphas), a3 = _mm_shuffle_epi8(v3, alphas);
    return _mm_unpacklo_epi64(_mm_unpacklo_epi32(a0, a1), _mm_unpacklo_epi32(a2, a3));
}

// Packs 16 pixels of s into 48 bytes at d, their alpha bytes into 16 at a when
// Alpha; `all` keeps the AND of the input. Everything is loaded before
// anything is stored, so that a line may be packed in place.
template <bool Alpha = false>
ZK_SSSE3_STEP void packStep16(const uint8_t* s, uint8_t* d, uint8_t* a, __m128i& all) {
    const __m128i colours = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m128i v0 = _mm_loadu_si128((const __m128i*)(s + 0));
    const __m128i v1 = _mm_loadu_si128((const __m128i*)(s + 16));
    const __m128i v2 = _mm_loadu_si128((const __m128i*)(s + 32));
    const __m128i v3 = _mm_loadu_si128((const __m128i*)(s + 48));
    const __m128i c0 = _mm_shuffle_epi8(v0, colours);
    const __m128i c1 = _mm_shuffle_epi8(v1, colours);
    const __m128i c2 = _mm_shuffle_epi8(v2, colours);
    const __m128i c3 = _mm_shuffle_epi8(v3, colours);
    if constexpr (Alpha) _mm_storeu_si128((__m128i*)a, alphas16(v0, v1, v2, v3));
    _mm_storeu_si128((__m128i*)(d + 0), _mm_or_si128(c0, _mm_slli_si128(c1, 12)));
    _mm_storeu_si128((__m128i*)(d + 16),
                     _mm_or_si128(_mm_srli_si128(c1, 4), _mm_slli_si128(c2, 8)));
    _mm_storeu_si128((__m128i*)(d + 32),
                     _mm_or_si128(_mm_srli_si128(c2, 8), _mm_slli_si128(c3, 4)));
    all = _mm_and_si128(all, _mm_and_si128(_mm_and_si128(v0, v1), _mm_and_si128(v2, v3)));
}

// True when byte 3 of every pixel of `all` is 255.
ZK_SSSE3_STEP bool alphaBytesOpaque(__m128i all) {
    const int alphaLanes = 0x8888;
    const int opaque = _mm_movemask_epi8(_mm_cmpeq_epi8(all, _mm_set1_epi8(-1)));
    return (opaque & alphaLanes) == alphaLanes;
}

// The alpha bytes of 16 pixels of s into 16 bytes at a.
ZK_SSSE3_STEP void alphaStep16(const uint8_t* s, uint8_t* a) {
    const __m128i* v = (const __m128i*)s;
    _mm_storeu_si128((__m128i*)a, alphas16(_mm_loadu_si128(v), _mm_loadu_si128(v + 1),
                                           _mm_loadu_si128(v + 2), _mm_loadu_si128(v + 3)));
}

// Widens 16 pixels (48 bytes at s) into 64 bytes at d, the alpha bytes from a
// when Plane, else 255.
template <bool Plane>
ZK_SSSE3_STEP void unpackStep16(const uint8_t* s, const uint8_t* a, uint8_t* d) {
    const __m128i widen = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i v0 = _mm_loadu_si128((const __m128i*)(s + 0));
    const __m128i v1 = _mm_loadu_si128((const __m128i*)(s + 16));
    const __m128i v2 = _mm_loadu_si128((const __m128i*)(s + 32));
    __m128i p0 = _mm_shuffle_epi8(v0, widen);
    __m128i p1 = _mm_shuffle_epi8(_mm_alignr_epi8(v1, v0, 12), widen);
    __m128i p2 = _mm_shuffle_epi8(_mm_alignr_epi8(v2, v1, 8), widen);
    __m128i p3 = _mm_shuffle_epi8(_mm_srli_si128(v2, 4), widen);
    if constexpr (Plane) {
        // Alpha bytes 4k .. 4k + 3 to the top byte of pixels 0 .. 3 of vector k.
        const __m128i a16 = _mm_loadu_si128((const __m128i*)a);
        const __m128i lo = _mm_unpacklo_epi8(_mm_setzero_si128(), a16);
        const __m128i hi = _mm_unpackhi_epi8(_mm_setzero_si128(), a16);
        p0 = _mm_or_si128(p0, _mm_unpacklo_epi16(_mm_setzero_si128(), lo));
        p1 = _mm_or_si128(p1, _mm_unpackhi_epi16(_mm_setzero_si128(), lo));
        p2 = _mm_or_si128(p2, _mm_unpacklo_epi16(_mm_setzero_si128(), hi));
        p3 = _mm_or_si128(p3, _mm_unpackhi_epi16(_mm_setzero_si128(), hi));
    } else {
        const __m128i opaque = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
        p0 = _mm_or_si128(p0, opaque);
        p1 = _mm_or_si128(p1, opaque);
        p2 = _mm_or_si128(p2, opaque);
        p3 = _mm_or_si128(p3, opaque);
    }
    _mm_storeu_si128((__m128i*)(d + 0), p0);
    _mm_storeu_si128((__m128i*)(d + 16), p1);
    _mm_storeu_si128((__m128i*)(d + 32), p2);
    _mm_storeu_si128((__m128i*)(d + 48), p3);
}

#undef ZK_SSSE3_STEP

}  // namespace zk::frei0r
