// Movie colours eight pixels at a time with AVX2: each 128-bit half of a vector
// holds four pixels, worked on exactly as the four-pixel SSE4.1 form does.
// Thirty-two consecutive draws are in flight in four vectors, each lane jumping
// thirty-two draws per step. Every row starts its lanes from the draw before it
// and ends with the scalar rule for the pixels that do not fill a group of
// thirty-two. Output and draws equal the reference's.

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

constexpr int kGroup = 32;  // draws in flight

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

// The same byte shuffle in both 128-bit halves.
#define ZK_SHUFFLE(...) _mm256_broadcastsi128_si256(_mm_setr_epi8(__VA_ARGS__))

// The base values of two times four pixels (12 bytes in each half) by MOVIE_COLORS.
template <int32_t Mode>
ZK_AVX2 inline __m256i baseValues(__m256i px) {
    if constexpr (Mode == kColorAll) {
        return px;
    } else if constexpr (Mode == kColorLuminance) {
        // 16-bit lanes: blue of the four pixels, then green; red apart.
        const __m256i bg =
            _mm256_shuffle_epi8(px, ZK_SHUFFLE(0, Z, 3, Z, 6, Z, 9, Z, 1, Z, 4, Z, 7, Z, 10, Z));
        const __m256i r =
            _mm256_shuffle_epi8(px, ZK_SHUFFLE(2, Z, 5, Z, 8, Z, 11, Z, Z, Z, Z, Z, Z, Z, Z, Z));
        const __m256i weighted = _mm256_mullo_epi16(
            bg, _mm256_broadcastsi128_si256(_mm_setr_epi16(11, 11, 11, 11, 61, 61, 61, 61)));
        const __m256i sum =
            _mm256_add_epi16(_mm256_add_epi16(weighted, _mm256_srli_si256(weighted, 8)),
                             _mm256_mullo_epi16(r, _mm256_set1_epi16(28)));
        const __m256i y = _mm256_srli_epi16(
            _mm256_mulhi_epu16(sum, _mm256_set1_epi16(static_cast<int16_t>(kDiv100Mul))),
            kDiv100Shift);
        return _mm256_shuffle_epi8(y, ZK_SHUFFLE(0, 0, 0, 2, 2, 2, 4, 4, 4, 6, 6, 6, Z, Z, Z, Z));
    } else {
        constexpr char c = Mode == kColorCh1 ? 0 : Mode == kColorCh2 ? 1 : 2;
        return _mm256_shuffle_epi8(px, ZK_SHUFFLE(c, c, c, c + 3, c + 3, c + 3, c + 6, c + 6, c + 6,
                                                  c + 9, c + 9, c + 9, Z, Z, Z, Z));
    }
}

// Eight pixels with the eight draws of `r`, reading and writing exactly 24 bytes.
template <int32_t Mode>
ZK_AVX2 inline void eightPixels(const uint8_t* src, uint8_t* dst, __m256i r) {
    // Bytes 0..15 and 8..23; the upper half then starts at pixel 4 (byte 12).
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    const __m128i hi =
        _mm_srli_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 8)), 4);
    const __m256i k = baseValues<Mode>(_mm256_set_m128i(hi, lo));
    // Bits 12, 20 and 28 of each draw add 16 to the pixel's bytes 0, 1 and 2.
    const __m256i noise =
        _mm256_shuffle_epi8(_mm256_and_si256(_mm256_srli_epi32(r, 8), _mm256_set1_epi32(0x101010)),
                            ZK_SHUFFLE(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, Z, Z, Z, Z));
    const __m256i quarter = _mm256_and_si256(_mm256_srli_epi16(k, 2), _mm256_set1_epi8(0x3F));
    const __m256i out =
        _mm256_add_epi8(_mm256_add_epi8(_mm256_sub_epi8(k, quarter), _mm256_set1_epi8(24)), noise);
    // The lower half's last four bytes land on pixel 4, which the upper half rewrites.
    const __m128i outLo = _mm256_castsi256_si128(out);
    const __m128i outHi = _mm256_extracti128_si256(out, 1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), outLo);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 12), outHi);
    const int32_t tail = _mm_extract_epi32(outHi, 2);
    std::memcpy(dst + 20, &tail, 4);
}

ZK_AVX2 inline __m256i lanes(__m256i state, int first) {
    return _mm256_add_epi32(
        _mm256_mullo_epi32(state,
                           _mm256_load_si256(reinterpret_cast<const __m256i*>(&kJumps.mul[first]))),
        _mm256_load_si256(reinterpret_cast<const __m256i*>(&kJumps.add[first])));
}

// All channels kept: the bytes of 32 pixels are worked on as three plain 32-byte
// vectors, whatever pixel each byte belongs to, and only the noise is moved to
// its pixels' bytes. Per byte, b - (b >> 2) is the rounded-up three quarters of b,
// which two rounding averages give: avg(b, avg(b, 0)) = (b + (b + 1) / 2 + 1) / 2,
// for b = 4m + r (r = 0 .. 3) 3m + r, as b - (b >> 2) is.
constexpr bool averagesGiveThreeQuarters() {
    for (int b = 0; b < 256; ++b)
        if ((b + (b + 1) / 2 + 1) / 2 != b - (b >> 2)) return false;
    return true;
}
static_assert(averagesGiveThreeQuarters());

struct AllChannelsNoise {
    __m256i pick, toV0, toV01, toV12, toV2;
};

ZK_AVX2_STEP AllChannelsNoise allChannelsNoise() {
    // Bytes 1, 2 and 3 of each draw hold bits 12, 20 and 28 as their bit 4: they
    // are the noise of bytes 0, 1 and 2 of the pixel. Packed, each half holds four
    // pixels' 12 bytes in its dwords 0 .. 2; the dword moves then line the four
    // draw vectors' 24-byte pieces up as the three 32-byte vectors of pixel bytes.
    return {ZK_SHUFFLE(1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15, Z, Z, Z, Z),
            _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 0, 0), _mm256_setr_epi32(2, 4, 5, 6, 0, 0, 0, 1),
            _mm256_setr_epi32(5, 6, 0, 0, 0, 1, 2, 4), _mm256_setr_epi32(0, 0, 0, 1, 2, 4, 5, 6)};
}

ZK_AVX2_STEP __m256i agedBytes(__m256i b, __m256i noise) {
    const __m256i threeQuarters = _mm256_avg_epu8(b, _mm256_avg_epu8(b, _mm256_setzero_si256()));
    return _mm256_add_epi8(_mm256_add_epi8(threeQuarters, _mm256_set1_epi8(24)),
                           _mm256_and_si256(noise, _mm256_set1_epi8(16)));
}

// 32 pixels (96 bytes) with the draws s0 .. s3 (eight pixels each, in order).
ZK_AVX2_STEP void allChannels32(const uint8_t* src, uint8_t* dst, const AllChannelsNoise& n,
                                __m256i s0, __m256i s1, __m256i s2, __m256i s3) {
    const __m256i n0 = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(s0, n.pick), n.toV0);
    const __m256i n1 = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(s1, n.pick), n.toV01);
    const __m256i n2 = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(s2, n.pick), n.toV12);
    const __m256i n3 = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(s3, n.pick), n.toV2);
    const __m256i* s = reinterpret_cast<const __m256i*>(src);
    __m256i* d = reinterpret_cast<__m256i*>(dst);
    _mm256_storeu_si256(d, agedBytes(_mm256_loadu_si256(s), _mm256_blend_epi32(n0, n1, 0xC0)));
    _mm256_storeu_si256(d + 1,
                        agedBytes(_mm256_loadu_si256(s + 1), _mm256_blend_epi32(n1, n2, 0xF0)));
    _mm256_storeu_si256(d + 2,
                        agedBytes(_mm256_loadu_si256(s + 2), _mm256_blend_epi32(n2, n3, 0xFC)));
}

template <int32_t Mode>
ZK_AVX2 void movieColorsRows(ConstAgingRegion in, AgingRegion out, AgingGenerator& generator) {
    [[maybe_unused]] const AllChannelsNoise noise = allChannelsNoise();
    const __m256i groupMul = _mm256_set1_epi32(static_cast<int32_t>(kJumps.groupMul));
    const __m256i groupAdd = _mm256_set1_epi32(static_cast<int32_t>(kJumps.groupAdd));
    for (int32_t y = 0; y < in.height; ++y) {
        const uint8_t* src = in.pixel(0, y);
        uint8_t* dst = out.pixel(0, y);
        int32_t x = 0;
        if (in.width >= kGroup) {
            const __m256i state = _mm256_set1_epi32(static_cast<int32_t>(generator.state));
            __m256i s0 = lanes(state, 0), s1 = lanes(state, 8), s2 = lanes(state, 16),
                    s3 = lanes(state, 24);
            __m256i last = s3;
            for (; x + kGroup <= in.width; x += kGroup) {
                const uint8_t* s = src + static_cast<ptrdiff_t>(x) * 3;
                uint8_t* d = dst + static_cast<ptrdiff_t>(x) * 3;
                if constexpr (Mode == kColorAll) {
                    allChannels32(s, d, noise, s0, s1, s2, s3);
                } else {
                    eightPixels<Mode>(s, d, s0);
                    eightPixels<Mode>(s + 24, d + 24, s1);
                    eightPixels<Mode>(s + 48, d + 48, s2);
                    eightPixels<Mode>(s + 72, d + 72, s3);
                }
                last = s3;
                s0 = _mm256_add_epi32(_mm256_mullo_epi32(s0, groupMul), groupAdd);
                s1 = _mm256_add_epi32(_mm256_mullo_epi32(s1, groupMul), groupAdd);
                s2 = _mm256_add_epi32(_mm256_mullo_epi32(s2, groupMul), groupAdd);
                s3 = _mm256_add_epi32(_mm256_mullo_epi32(s3, groupMul), groupAdd);
            }
            generator.state = static_cast<uint32_t>(_mm256_extract_epi32(last, 7));
        }
        for (; x < in.width; ++x)
            aging::movieColorsPixel<Mode>(src + static_cast<ptrdiff_t>(x) * 3,
                                          dst + static_cast<ptrdiff_t>(x) * 3, generator.draw());
    }
}

void movieColorsAvx2(ConstAgingRegion in, AgingRegion out, int32_t mode,
                     AgingGenerator& generator) {
    aging::withMovieColorsMode(
        mode, [&](auto m) { movieColorsRows<decltype(m)::value>(in, out, generator); });
}

}  // namespace

MovieColorsKernel agingMovieColorsAvx2() {
    return &movieColorsAvx2;
}

}  // namespace zk

#else  // not x86-64: no such instructions

namespace zk {

MovieColorsKernel agingMovieColorsAvx2() {
    return nullptr;
}

}  // namespace zk

#endif
