// Movie colours of all channels 64 pixels at a time with AVX-512: the 192 bytes
// are aged as three plain 64-byte vectors, as the AVX2 kernel does with 32
// pixels, and the noise of 64 consecutive draws (four vectors, each lane jumping
// 64 draws per step) is moved onto its pixels' bytes by one two-vector dword
// permute per output vector. The single-channel and luminance modes run the AVX2
// kernel. Every row starts its lanes from the draw before it and ends with the
// scalar rule. Output and draws equal the reference's.

#include "core/target_attributes.h"
#include "effects/aging/aging_kernels.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include "effects/aging/aging_draw_lanes.h"
#include "effects/aging/aging_movie_colors_modes.h"
#include "effects/aging/aging_settings.h"

namespace zk {
namespace {

constexpr int kGroup = 64;  // draws in flight
constexpr auto kJumps = aging::makeDrawLanes<kGroup>();

ZK_AVX512 inline __m512i lanes(__m512i state, int first) {
    return _mm512_add_epi32(_mm512_mullo_epi32(state, _mm512_load_si512(&kJumps.mul[first])),
                            _mm512_load_si512(&kJumps.add[first]));
}

// b - (b >> 2) + 24, plus 16 where the noise byte has bit 4 (see the AVX2 kernel:
// two rounding averages give b - (b >> 2)).
ZK_AVX512 inline __m512i agedBytes(__m512i b, __m512i noise) {
    const __m512i threeQuarters = _mm512_avg_epu8(b, _mm512_avg_epu8(b, _mm512_setzero_si512()));
    return _mm512_add_epi8(_mm512_add_epi8(threeQuarters, _mm512_set1_epi8(24)),
                           _mm512_and_si512(noise, _mm512_set1_epi8(16)));
}

ZK_AVX512 void allChannelsRows(ConstAgingRegion in, AgingRegion out, AgingGenerator& generator) {
    // Bytes 1, 2 and 3 of each draw carry bits 12, 20 and 28 as their bit 4: the
    // noise of the pixel's bytes 0, 1 and 2, packed to dwords 0 .. 2 of each
    // 128-bit lane. Those twelve dwords of each draw vector are the noise of 48
    // pixel bytes; the permutes line four of them up as three 64-byte vectors.
    // (-1 in the last dword: the shuffle's zero bytes; set4 lists dwords 3 .. 0.)
    const __m512i pick = _mm512_set4_epi32(-1, 0x0F0E0D0B, 0x0A090706, 0x05030201);
    const __m512i toV0 = _mm512_setr_epi32(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 16, 17, 18, 20);
    const __m512i toV1 =
        _mm512_setr_epi32(5, 6, 8, 9, 10, 12, 13, 14, 16, 17, 18, 20, 21, 22, 24, 25);
    const __m512i toV2 =
        _mm512_setr_epi32(10, 12, 13, 14, 16, 17, 18, 20, 21, 22, 24, 25, 26, 28, 29, 30);
    const __m512i groupMul = _mm512_set1_epi32(static_cast<int32_t>(kJumps.groupMul));
    const __m512i groupAdd = _mm512_set1_epi32(static_cast<int32_t>(kJumps.groupAdd));
    for (int32_t y = 0; y < in.height; ++y) {
        const uint8_t* src = in.pixel(0, y);
        uint8_t* dst = out.pixel(0, y);
        int32_t x = 0;
        if (in.width >= kGroup) {
            const __m512i state = _mm512_set1_epi32(static_cast<int32_t>(generator.state));
            __m512i s0 = lanes(state, 0), s1 = lanes(state, 16), s2 = lanes(state, 32),
                    s3 = lanes(state, 48);
            __m512i last = s3;
            for (; x + kGroup <= in.width; x += kGroup) {
                const __m512i n0 = _mm512_shuffle_epi8(s0, pick);
                const __m512i n1 = _mm512_shuffle_epi8(s1, pick);
                const __m512i n2 = _mm512_shuffle_epi8(s2, pick);
                const __m512i n3 = _mm512_shuffle_epi8(s3, pick);
                const uint8_t* s = src + static_cast<ptrdiff_t>(x) * 3;
                uint8_t* d = dst + static_cast<ptrdiff_t>(x) * 3;
                _mm512_storeu_si512(
                    d, agedBytes(_mm512_loadu_si512(s), _mm512_permutex2var_epi32(n0, toV0, n1)));
                _mm512_storeu_si512(d + 64, agedBytes(_mm512_loadu_si512(s + 64),
                                                      _mm512_permutex2var_epi32(n1, toV1, n2)));
                _mm512_storeu_si512(d + 128, agedBytes(_mm512_loadu_si512(s + 128),
                                                       _mm512_permutex2var_epi32(n2, toV2, n3)));
                last = s3;
                s0 = _mm512_add_epi32(_mm512_mullo_epi32(s0, groupMul), groupAdd);
                s1 = _mm512_add_epi32(_mm512_mullo_epi32(s1, groupMul), groupAdd);
                s2 = _mm512_add_epi32(_mm512_mullo_epi32(s2, groupMul), groupAdd);
                s3 = _mm512_add_epi32(_mm512_mullo_epi32(s3, groupMul), groupAdd);
            }
            alignas(64) uint32_t lastDraws[16];
            _mm512_store_si512(lastDraws, last);
            generator.state = lastDraws[15];
        }
        for (; x < in.width; ++x)
            aging::movieColorsPixel<kColorAll>(src + static_cast<ptrdiff_t>(x) * 3,
                                               dst + static_cast<ptrdiff_t>(x) * 3,
                                               generator.draw());
    }
}

void movieColorsAvx512(ConstAgingRegion in, AgingRegion out, int32_t mode,
                       AgingGenerator& generator) {
    switch (mode) {
        case kColorCh1:
        case kColorCh2:
        case kColorCh3:
        case kColorLuminance:
            return agingMovieColorsAvx2()(in, out, mode, generator);
        default:  // all channels, as unknown modes are
            return allChannelsRows(in, out, generator);
    }
}

}  // namespace

MovieColorsKernel agingMovieColorsAvx512() {
    return &movieColorsAvx512;
}

}  // namespace zk

#else  // not x86-64: no such instructions

namespace zk {

MovieColorsKernel agingMovieColorsAvx512() {
    return nullptr;
}

}  // namespace zk

#endif
