// Movie colours four pixels at a time with SSE4.1. Sixteen consecutive draws are
// in flight in four vectors, each lane jumping sixteen draws per step, so the
// generator's multiplications do not wait on each other. Every row starts its
// lanes from the draw before it and ends with the scalar rule for the pixels
// that do not fill a group of sixteen. Output and draws equal the reference's.

#include "effects/aging/aging_kernels.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include <array>
#include <cstring>

#include "core/target_attributes.h"
#include "effects/aging/aging_draw_lanes.h"
#include "effects/aging/aging_movie_colors_modes.h"
#include "effects/aging/aging_settings.h"

namespace zk {
namespace {

constexpr int kGroup = 16;  // draws in flight

constexpr auto kJumps = aging::makeDrawLanes<kGroup>();

// Y = sum / 100 for sums up to 100 * 255, as a 16-bit high multiply and a shift.
constexpr uint32_t kDiv100Mul = 41944;
constexpr int kDiv100Shift = 6;
constexpr bool div100Exact() {
    for (uint32_t s = 0; s <= 25500; ++s)
        if (((s * kDiv100Mul) >> (16 + kDiv100Shift)) != s / 100) return false;
    return true;
}
static_assert(div100Exact());

constexpr char Z = static_cast<char>(0x80);  // shuffle: zero byte

// The base values of four pixels (12 bytes) by MOVIE_COLORS.
template <int32_t Mode>
ZK_SSE41 inline __m128i baseValues(__m128i px) {
    if constexpr (Mode == kColorAll) {
        return px;
    } else if constexpr (Mode == kColorLuminance) {
        // 16-bit lanes: blue of the four pixels, then green; red apart.
        const __m128i bg =
            _mm_shuffle_epi8(px, _mm_setr_epi8(0, Z, 3, Z, 6, Z, 9, Z, 1, Z, 4, Z, 7, Z, 10, Z));
        const __m128i r =
            _mm_shuffle_epi8(px, _mm_setr_epi8(2, Z, 5, Z, 8, Z, 11, Z, Z, Z, Z, Z, Z, Z, Z, Z));
        const __m128i weighted =
            _mm_mullo_epi16(bg, _mm_setr_epi16(11, 11, 11, 11, 61, 61, 61, 61));
        const __m128i sum = _mm_add_epi16(_mm_add_epi16(weighted, _mm_srli_si128(weighted, 8)),
                                          _mm_mullo_epi16(r, _mm_set1_epi16(28)));
        const __m128i y = _mm_srli_epi16(
            _mm_mulhi_epu16(sum, _mm_set1_epi16(static_cast<int16_t>(kDiv100Mul))), kDiv100Shift);
        return _mm_shuffle_epi8(y, _mm_setr_epi8(0, 0, 0, 2, 2, 2, 4, 4, 4, 6, 6, 6, Z, Z, Z, Z));
    } else {
        constexpr char c = Mode == kColorCh1 ? 0 : Mode == kColorCh2 ? 1 : 2;
        return _mm_shuffle_epi8(px, _mm_setr_epi8(c, c, c, c + 3, c + 3, c + 3, c + 6, c + 6, c + 6,
                                                  c + 9, c + 9, c + 9, Z, Z, Z, Z));
    }
}

// Four pixels with the four draws of `r`, reading and writing exactly 12 bytes.
template <int32_t Mode>
ZK_SSE41 inline void fourPixels(const uint8_t* src, uint8_t* dst, __m128i r) {
    int32_t tail;
    std::memcpy(&tail, src + 8, 4);
    const __m128i px =
        _mm_insert_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src)), tail, 2);
    const __m128i k = baseValues<Mode>(px);
    // Bits 12, 20 and 28 of each draw add 16 to the pixel's bytes 0, 1 and 2.
    const __m128i noise =
        _mm_shuffle_epi8(_mm_and_si128(_mm_srli_epi32(r, 8), _mm_set1_epi32(0x101010)),
                         _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, Z, Z, Z, Z));
    const __m128i quarter = _mm_and_si128(_mm_srli_epi16(k, 2), _mm_set1_epi8(0x3F));
    const __m128i out =
        _mm_add_epi8(_mm_add_epi8(_mm_sub_epi8(k, quarter), _mm_set1_epi8(24)), noise);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), out);
    const int32_t hi = _mm_extract_epi32(out, 2);
    std::memcpy(dst + 8, &hi, 4);
}

ZK_SSE41 inline __m128i lanes(__m128i state, int first) {
    return _mm_add_epi32(
        _mm_mullo_epi32(state,
                        _mm_load_si128(reinterpret_cast<const __m128i*>(&kJumps.mul[first]))),
        _mm_load_si128(reinterpret_cast<const __m128i*>(&kJumps.add[first])));
}

template <int32_t Mode>
ZK_SSE41 void movieColorsRows(ConstAgingRegion in, AgingRegion out, AgingGenerator& generator) {
    const __m128i groupMul = _mm_set1_epi32(static_cast<int32_t>(kJumps.groupMul));
    const __m128i groupAdd = _mm_set1_epi32(static_cast<int32_t>(kJumps.groupAdd));
    for (int32_t y = 0; y < in.height; ++y) {
        const uint8_t* src = in.pixel(0, y);
        uint8_t* dst = out.pixel(0, y);
        int32_t x = 0;
        if (in.width >= kGroup) {
            const __m128i state = _mm_set1_epi32(static_cast<int32_t>(generator.state));
            __m128i s0 = lanes(state, 0), s1 = lanes(state, 4), s2 = lanes(state, 8),
                    s3 = lanes(state, 12);
            __m128i last = s3;
            for (; x + kGroup <= in.width; x += kGroup) {
                const uint8_t* s = src + static_cast<ptrdiff_t>(x) * 3;
                uint8_t* d = dst + static_cast<ptrdiff_t>(x) * 3;
                fourPixels<Mode>(s, d, s0);
                fourPixels<Mode>(s + 12, d + 12, s1);
                fourPixels<Mode>(s + 24, d + 24, s2);
                fourPixels<Mode>(s + 36, d + 36, s3);
                last = s3;
                s0 = _mm_add_epi32(_mm_mullo_epi32(s0, groupMul), groupAdd);
                s1 = _mm_add_epi32(_mm_mullo_epi32(s1, groupMul), groupAdd);
                s2 = _mm_add_epi32(_mm_mullo_epi32(s2, groupMul), groupAdd);
                s3 = _mm_add_epi32(_mm_mullo_epi32(s3, groupMul), groupAdd);
            }
            generator.state = static_cast<uint32_t>(_mm_extract_epi32(last, 3));
        }
        for (; x < in.width; ++x)
            aging::movieColorsPixel<Mode>(src + static_cast<ptrdiff_t>(x) * 3,
                                          dst + static_cast<ptrdiff_t>(x) * 3, generator.draw());
    }
}

void movieColorsSse41(ConstAgingRegion in, AgingRegion out, int32_t mode,
                      AgingGenerator& generator) {
    aging::withMovieColorsMode(
        mode, [&](auto m) { movieColorsRows<decltype(m)::value>(in, out, generator); });
}

}  // namespace

MovieColorsKernel agingMovieColorsSse41() {
    return &movieColorsSse41;
}

}  // namespace zk

#else  // not x86-64: no such instructions

namespace zk {

MovieColorsKernel agingMovieColorsSse41() {
    return nullptr;
}

}  // namespace zk

#endif
