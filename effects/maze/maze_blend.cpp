#include "effects/maze/maze_blend.h"

#include "effects/maze/maze_wedge.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace zk::maze {

void blendRowScalar(const BlendRow& row) {
    for (int32_t i = 0; i < row.count; ++i)
        blendPixel(row.base + row.offsets[i], row.src + 3 * i, row.weights[i], row.dst + 3 * i);
}

#if defined(__x86_64__)
namespace {

// Loads the 32 bits at each of eight sample offsets. Single loads beat the gather
// instruction on the machines we measured.
__attribute__((target("avx2"))) inline __m256i loadSamples(const uint8_t* base,
                                                           const int32_t* offsets) {
    const auto at = [&](int k) {
        int32_t v;
        __builtin_memcpy(&v, base + offsets[k], 4);
        return v;
    };
    return _mm256_setr_epi32(at(0), at(1), at(2), at(3), at(4), at(5), at(6), at(7));
}

}  // namespace

// Eight pixels at a time: each pixel's three bytes are brought into a 32-bit lane,
// every channel is blended in double precision exactly as the scalar expression
// (P × r + Q × (1 − r), then truncation), and the bytes are packed back to 24.
__attribute__((target("avx2"))) void blendRowAvx2(const BlendRow& row) {
    // Spreads 12 packed bytes of a 128-bit lane over four 32-bit lanes.
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0,
                                            1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m256i byteMask = _mm256_set1_epi32(0xFF);
    const __m256d one = _mm256_set1_pd(1.0);
    const ptrdiff_t srcOffset = row.src - row.base;
    // Packs bytes 0..2 of each dword of a 128-bit lane into its first 12 bytes.
    const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0,
                                          1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    int32_t i = 0;
    for (; i + 8 <= row.count; i += 8) {
        const __m256i offsets =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row.offsets + i));
        // The row's pixels are read as two 16-byte loads ending 28 bytes on.
        const ptrdiff_t lastSrc = srcOffset + 3 * i + 24;
        // Wide reads past the buffer are possible only at its very last pixel.
        const __m256i limit = _mm256_set1_epi32(static_cast<int32_t>(row.wideReadLimit));
        if (lastSrc > row.wideReadLimit ||
            _mm256_movemask_epi8(_mm256_cmpgt_epi32(offsets, limit)) != 0) {
            break;
        }
        const __m256i P = loadSamples(row.base, row.offsets + i);
        const uint8_t* src = row.src + 3 * i;
        const __m256i Q = _mm256_shuffle_epi8(
            _mm256_set_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 12)),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(src))),
            spread);
        const __m256d r0 = _mm256_loadu_pd(row.weights + i);
        const __m256d r1 = _mm256_loadu_pd(row.weights + i + 4);
        const __m256d s0 = _mm256_sub_pd(one, r0);
        const __m256d s1 = _mm256_sub_pd(one, r1);
        __m256i packed = _mm256_setzero_si256();
        for (int k = 0; k < 3; ++k) {
            const __m256i pk = _mm256_and_si256(_mm256_srli_epi32(P, 8 * k), byteMask);
            const __m256i qk = _mm256_and_si256(_mm256_srli_epi32(Q, 8 * k), byteMask);
            const __m256d p0 = _mm256_cvtepi32_pd(_mm256_castsi256_si128(pk));
            const __m256d p1 = _mm256_cvtepi32_pd(_mm256_extracti128_si256(pk, 1));
            const __m256d q0 = _mm256_cvtepi32_pd(_mm256_castsi256_si128(qk));
            const __m256d q1 = _mm256_cvtepi32_pd(_mm256_extracti128_si256(qk, 1));
            const __m128i o0 =
                _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(p0, r0), _mm256_mul_pd(q0, s0)));
            const __m128i o1 =
                _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(p1, r1), _mm256_mul_pd(q1, s1)));
            const __m256i ok = _mm256_and_si256(_mm256_set_m128i(o1, o0), byteMask);
            packed = _mm256_or_si256(packed, _mm256_slli_epi32(ok, 8 * k));
        }
        packed = _mm256_shuffle_epi8(packed, pack);
        // Exactly 24 bytes: a wider store would touch pixels of other slices.
        uint8_t* dst = row.dst + 3 * i;
        const __m128i lo = _mm256_castsi256_si128(packed);
        const __m128i hi = _mm256_extracti128_si256(packed, 1);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), lo);
        _mm_storeu_si32(dst + 8, _mm_srli_si128(lo, 8));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 12), hi);
        _mm_storeu_si32(dst + 20, _mm_srli_si128(hi, 8));
    }
    BlendRow rest = row;
    rest.offsets += i;
    rest.weights += i;
    rest.src += 3 * i;
    rest.dst += 3 * i;
    rest.count -= i;
    blendRowScalar(rest);
}

#endif

}  // namespace zk::maze
