// The Dizzy row for AVX2: eight pixels at a time, the source positions stepped in
// 32-bit lanes, the samples loaded as two windows and shuffled where they lie close
// together (most groups: the sway and zoom step the source by 0 or 1 pixel) and
// gathered elsewhere, all three bytes of each pixel blended as one packed 32-bit
// lane exactly as the scalar blend does.

#include "core/target_attributes.h"
#include "effects/dizzy/dizzy_rows.h"

#if defined(__x86_64__)
#include <immintrin.h>

namespace zk::dizzy {
namespace {

// Eight pixels of 24 bytes into the low three bytes of eight 32-bit lanes (the
// fourth byte is junk that the blend mask drops).
ZK_AVX2 inline __m256i loadPixels(const uint8_t* p) {
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0,
                                            1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    return _mm256_shuffle_epi8(
        _mm256_set_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12)),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
        spread);
}

// The low three bytes of eight lanes as 24 packed bytes, stored exactly.
ZK_AVX2 inline void storePixels(uint8_t* p, __m256i v) {
    const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0,
                                          1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(v, pack),
                                                       _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(packed));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 16), _mm256_extracti128_si256(packed, 1));
}

// The samples of eight pixels whose offsets, in each half of four, lie at most 13
// bytes after the half's first one (lane `first`: 0 where the row's columns rise,
// 3 where they fall), as most groups' do: one 16-byte load per half and a byte
// shuffle instead of a gather, the same bytes. False, with nothing read, for other
// groups or where a load would leave the readable bytes (offsets `low` to `high`).
template <int kFirst>
ZK_AVX2 inline bool windowSamples(const uint8_t* previous, __m256i offsets, int64_t low,
                                  int64_t high, __m256i& sample) {
    const __m256i base = _mm256_shuffle_epi32(offsets, kFirst * 0x55);
    const __m256i rel = _mm256_sub_epi32(offsets, base);
    const __m256i fits = _mm256_cmpeq_epi32(_mm256_min_epu32(rel, _mm256_set1_epi32(13)), rel);
    if (_mm256_movemask_epi8(fits) != -1) return false;
    const int64_t lo = _mm256_extract_epi32(offsets, kFirst);
    const int64_t hi = _mm256_extract_epi32(offsets, 4 + kFirst);
    if (lo > high || hi > high || lo < low || hi < low) return false;
    const __m256i window =
        _mm256_set_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i*>(previous + hi)),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(previous + lo)));
    // Bytes rel, rel + 1, rel + 2 of the window, and a zero byte.
    const __m256i control = _mm256_add_epi32(_mm256_mullo_epi32(rel, _mm256_set1_epi32(0x010101)),
                                             _mm256_set1_epi32(int32_t(0x80020100)));
    sample = _mm256_shuffle_epi8(window, control);
    return true;
}

// How far ahead in the row samples are prefetched.
constexpr uint32_t kPrefetchPixels = 128;

ZK_AVX2 inline __m256i times3(__m256i v) {
    return _mm256_add_epi32(v, _mm256_add_epi32(v, v));
}

ZK_AVX2 void blendRowAvx2(const BlendJob& j, uint32_t y) {
    uint32_t u = rowU(j, y);
    uint32_t v = rowV(j, y);
    uint32_t x = 0;
    // Groups of eight while the two 16-byte input loads (28 bytes) stay in the row.
    if (j.offsetsFit && j.w >= 10) {
        const uint8_t* src = j.in.row(j.y0 + int32_t(y)) + size_t(j.x0) * 3;
        uint8_t* next = j.next + ptrdiff_t(y) * j.stride;
        uint8_t* out = j.out.row(j.y0 + int32_t(y)) + size_t(j.x0) * 3;
        const int* previous = reinterpret_cast<const int*>(j.previous);
        const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        const __m256i du = _mm256_set1_epi32(int32_t(j.du));
        const __m256i dv = _mm256_set1_epi32(int32_t(j.dv));
        const __m256i du8 = _mm256_set1_epi32(int32_t(j.du * 8));
        const __m256i dv8 = _mm256_set1_epi32(int32_t(j.dv * 8));
        const __m256i width = _mm256_set1_epi32(int32_t(j.w));
        const __m256i lastColumn = _mm256_set1_epi32(int32_t(j.w - 1));
        const __m256i lastRow = _mm256_set1_epi32(int32_t(j.h - 1));
        const __m256i stride = _mm256_set1_epi32(int32_t(j.stride));
        const __m256i zero = _mm256_setzero_si256();
        const __m256i lastIndex = _mm256_set1_epi32(j.lastIndex);
        const __m256i mask = _mm256_set1_epi32(int32_t(kBlendMask));
        // Lane k holds the source position of pixel x + k (wrapping, like the steps).
        __m256i uu = _mm256_add_epi32(_mm256_set1_epi32(int32_t(u)), _mm256_mullo_epi32(lanes, du));
        __m256i vv = _mm256_add_epi32(_mm256_set1_epi32(int32_t(v)), _mm256_mullo_epi32(lanes, dv));
        for (; x + 10 <= j.w;
             x += 8, uu = _mm256_add_epi32(uu, du8), vv = _mm256_add_epi32(vv, dv8)) {
            const __m256i su = _mm256_srai_epi32(uu, 16);
            const __m256i sv = _mm256_srai_epi32(vv, 16);
            __m256i offsets;
            if (j.contiguous) {
                const __m256i i = _mm256_add_epi32(_mm256_mullo_epi32(sv, width), su);
                offsets = times3(_mm256_min_epi32(_mm256_max_epi32(i, zero), lastIndex));
            } else {
                // Positions inside the rectangle (unsigned compares) need no division;
                // a group with any other one goes pixel by pixel.
                const __m256i inside =
                    _mm256_and_si256(_mm256_cmpeq_epi32(_mm256_min_epu32(su, lastColumn), su),
                                     _mm256_cmpeq_epi32(_mm256_min_epu32(sv, lastRow), sv));
                if (_mm256_movemask_epi8(inside) != -1) {
                    blendPixels(j, y, x, x + 8, u + x * j.du, v + x * j.dv);
                    continue;
                }
                offsets = _mm256_add_epi32(_mm256_mullo_epi32(sv, stride), times3(su));
            }
            // Rotated rows read the previous result in short runs that the hardware
            // prefetcher finds late: ask for the samples of a group further on.
            const uint32_t ahead = x + kPrefetchPixels;
            _mm_prefetch(
                reinterpret_cast<const char*>(sampleAt(j, u + ahead * j.du, v + ahead * j.dv)),
                _MM_HINT_T0);
            __m256i sample;
            const bool windowed =
                int32_t(j.du) >= 0
                    ? windowSamples<0>(j.previous, offsets, j.windowLow, j.windowHigh, sample)
                    : windowSamples<3>(j.previous, offsets, j.windowLow, j.windowHigh, sample);
            if (!windowed) sample = _mm256_i32gather_epi32(previous, offsets, 1);
            const __m256i input = loadPixels(src + 3 * size_t(x));
            const __m256i blended =
                _mm256_srli_epi32(_mm256_add_epi32(_mm256_and_si256(input, mask),
                                                   times3(_mm256_and_si256(sample, mask))),
                                  2);
            storePixels(next + 3 * size_t(x), blended);
            storePixels(out + 3 * size_t(x), blended);
        }
    }
    blendPixels(j, y, x, j.w, u + x * j.du, v + x * j.dv);
}

}  // namespace

BlendRowFn avx2BlendRow() {
    return &blendRowAvx2;
}

}  // namespace zk::dizzy
#endif
