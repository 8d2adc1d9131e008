// The BGRA conversions in 32-pixel AVX2 steps; a line's last 16 .. 31 pixels
// take one SSSE3 step, the rest one pixel at a time. For large frames the
// steps store past the caches (see streamsFrames) on lines that start on a
// 32-byte boundary.
#include "hosts/frei0r/bgra_kernels.h"
#include "hosts/frei0r/bgra_lines.h"
#if defined(__x86_64__)
#include "core/target_attributes.h"
#include "hosts/frei0r/bgra_steps_ssse3.h"

namespace zk::frei0r {
namespace {

constexpr int32_t kStep32 = 32;

size_t pitchOf(int32_t width) {
    return static_cast<size_t>(width) * 4;
}

// A 32-byte store; Stream: a non-temporal one, to a 32-byte aligned address.
template <bool Stream>
ZK_AVX2_STEP void store32(uint8_t* d, __m256i v) {
    if constexpr (Stream)
        _mm256_stream_si256((__m256i*)d, v);
    else
        _mm256_storeu_si256((__m256i*)d, v);
}

bool aligned32(const uint8_t* p) {
    return (reinterpret_cast<uintptr_t>(p) & 31) == 0;
}

// 32 BGRA pixels in four vectors, loaded before anything is stored, so that a
// line may be packed in place.
struct Block32 {
    __m256i v[4];
};

ZK_AVX2_STEP Block32 load32(const uint8_t* s) {
    Block32 b;
    for (int k = 0; k < 4; ++k) b.v[k] = _mm256_loadu_si256((const __m256i*)(s + 32 * k));
    return b;
}

// Stores the 96 colour bytes of a block at d. In each 128-bit lane the shuffle
// leaves 12 colour bytes (three dwords) and a zero dword; the dword
// permutations and blends then close the gaps across lanes and vectors.
template <bool Stream>
ZK_AVX2_STEP void storeColours32(const Block32& b, uint8_t* d) {
    const __m256i colours =
        _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
                         0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    // The six colour dwords of vector k sit at positions 0, 1, 2, 4, 5, 6.
    const __m256i c0 = _mm256_shuffle_epi8(b.v[0], colours);
    const __m256i c1 = _mm256_shuffle_epi8(b.v[1], colours);
    const __m256i c2 = _mm256_shuffle_epi8(b.v[2], colours);
    const __m256i c3 = _mm256_shuffle_epi8(b.v[3], colours);
    const __m256i p0 = _mm256_permutevar8x32_epi32(c0, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7));
    const __m256i p1 = _mm256_permutevar8x32_epi32(c1, _mm256_setr_epi32(2, 4, 5, 6, 3, 7, 0, 1));
    const __m256i p2 = _mm256_permutevar8x32_epi32(c2, _mm256_setr_epi32(5, 6, 3, 7, 0, 1, 2, 4));
    const __m256i p3 = _mm256_permutevar8x32_epi32(c3, _mm256_setr_epi32(3, 7, 0, 1, 2, 4, 5, 6));
    store32<Stream>(d + 0, _mm256_blend_epi32(p0, p1, 0xC0));
    store32<Stream>(d + 32, _mm256_blend_epi32(p1, p2, 0xF0));
    store32<Stream>(d + 64, _mm256_blend_epi32(p2, p3, 0xFC));
}

// `all` keeps the AND of every block's bytes.
ZK_AVX2_STEP void andInto(__m256i& all, const Block32& b) {
    all = _mm256_and_si256(
        all, _mm256_and_si256(_mm256_and_si256(b.v[0], b.v[1]), _mm256_and_si256(b.v[2], b.v[3])));
}

// The 32 alpha bytes of a block, in order: gathered as in the SSSE3 step within
// each lane, then one permutation puts the lanes' dwords in order.
ZK_AVX2_STEP __m256i alphas32(const Block32& b) {
    const __m256i alphas =
        _mm256_setr_epi8(3, 7, 11, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 3, 7, 11, 15,
                         -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    __m256i v[4];
    for (int k = 0; k < 4; ++k) v[k] = _mm256_shuffle_epi8(b.v[k], alphas);
    // Lane 0: pixels 0-3, 8-11, 16-19, 24-27; lane 1: 4-7, 12-15, 20-23, 28-31.
    const __m256i lanes =
        _mm256_unpacklo_epi64(_mm256_unpacklo_epi32(v[0], v[1]), _mm256_unpacklo_epi32(v[2], v[3]));
    return _mm256_permutevar8x32_epi32(lanes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

// Packs 32 pixels of s into 96 bytes at d, their alpha bytes into 32 at a when
// Alpha.
template <bool Stream, bool Alpha>
ZK_AVX2_STEP void packStep32(const uint8_t* s, uint8_t* d, uint8_t* a, __m256i& all) {
    // The two cache lines eight steps ahead: a few per cent faster at every
    // frame size measured than the hardware prefetch alone.
    _mm_prefetch((const char*)(s + 1024), _MM_HINT_T0);
    _mm_prefetch((const char*)(s + 1088), _MM_HINT_T0);
    const Block32 b = load32(s);
    andInto(all, b);
    if constexpr (Alpha) _mm256_storeu_si256((__m256i*)a, alphas32(b));
    storeColours32<Stream>(b, d);
}

ZK_AVX2_STEP void alphaStep32(const uint8_t* s, uint8_t* a) {
    _mm256_storeu_si256((__m256i*)a, alphas32(load32(s)));
}

// Two 12-byte groups of pixels, one per lane, from s + first and s + second.
ZK_AVX2_STEP __m256i loadLanes(const uint8_t* first, const uint8_t* second) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128((const __m128i*)first)),
                                   _mm_loadu_si128((const __m128i*)second), 1);
}

// Eight alpha bytes at a as the top bytes of eight pixels.
ZK_AVX2_STEP __m256i alphaOf(const uint8_t* a) {
    return _mm256_slli_epi32(_mm256_cvtepu8_epi32(_mm_loadl_epi64((const __m128i*)a)), 24);
}

// Widens 32 pixels (96 bytes at s) into 128 bytes at d, the alpha bytes from a
// when Plane, else 255. Vector k holds pixels 8k .. 8k + 7, four per lane; the
// last lane is loaded from 4 bytes earlier so that no byte past the 96 is read.
template <bool Plane, bool Stream>
ZK_AVX2_STEP void unpackStep32(const uint8_t* s, const uint8_t* a, uint8_t* d) {
    // Eight steps ahead, downwards as the steps go (see packStep32).
    _mm_prefetch((const char*)(s - 768), _MM_HINT_T0);
    _mm_prefetch((const char*)(s - 704), _MM_HINT_T0);
    const __m256i widen = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,  //
                                           0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m256i widenLast =
        _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,  //
                         4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
    __m256i p0 = _mm256_shuffle_epi8(loadLanes(s + 0, s + 12), widen);
    __m256i p1 = _mm256_shuffle_epi8(loadLanes(s + 24, s + 36), widen);
    __m256i p2 = _mm256_shuffle_epi8(loadLanes(s + 48, s + 60), widen);
    __m256i p3 = _mm256_shuffle_epi8(loadLanes(s + 72, s + 80), widenLast);
    if constexpr (Plane) {
        p0 = _mm256_or_si256(p0, alphaOf(a));
        p1 = _mm256_or_si256(p1, alphaOf(a + 8));
        p2 = _mm256_or_si256(p2, alphaOf(a + 16));
        p3 = _mm256_or_si256(p3, alphaOf(a + 24));
    } else {
        const __m256i opaque = _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u));
        p0 = _mm256_or_si256(p0, opaque);
        p1 = _mm256_or_si256(p1, opaque);
        p2 = _mm256_or_si256(p2, opaque);
        p3 = _mm256_or_si256(p3, opaque);
    }
    store32<Stream>(d + 0, p0);
    store32<Stream>(d + 32, p1);
    store32<Stream>(d + 64, p2);
    store32<Stream>(d + 96, p3);
}

// The alpha plane is written from the same loads as the colours, so that the
// pack may run in place.
template <bool Alpha>
ZK_AVX2 bool packLinesAvx2(const uint8_t* bgra, FrameView bgr, uint8_t* alpha) {
    const bool stream = streamsFrames(bgr.width, bgr.height);
    const int32_t w = bgr.width;
    const int32_t wide = w / kStep32 * kStep32;
    const int32_t narrow = w / kStep16 * kStep16;  // one 16-pixel step after the wide ones, or none
    __m256i all = _mm256_set1_epi8(-1);
    __m128i allNarrow = _mm_set1_epi8(-1);
    uint8_t allEnds = 0xFF;
    for (int32_t t = 0; t < bgr.height; ++t) {
        const uint8_t* src = bgra + pitchOf(w) * t;
        uint8_t* dst = bgr.row(bgr.height - 1 - t);
        uint8_t* a = Alpha ? alpha + static_cast<size_t>(w) * t : nullptr;
        if (stream && aligned32(dst))
            for (int32_t x = 0; x < wide; x += kStep32)
                packStep32<true, Alpha>(src + 4 * x, dst + 3 * x, Alpha ? a + x : nullptr, all);
        else
            for (int32_t x = 0; x < wide; x += kStep32)
                packStep32<false, Alpha>(src + 4 * x, dst + 3 * x, Alpha ? a + x : nullptr, all);
        if (narrow > wide)
            packStep16<Alpha>(src + 4 * wide, dst + 3 * wide, Alpha ? a + wide : nullptr,
                              allNarrow);
        allEnds &= packPixels<Alpha>(src, dst, a, narrow, w);
    }
    if (stream) _mm_sfence();
    allNarrow = _mm_and_si128(
        allNarrow, _mm_and_si128(_mm256_castsi256_si128(all), _mm256_extracti128_si256(all, 1)));
    return allEnds == 0xFF && alphaBytesOpaque(allNarrow);
}

bool packAvx2(const uint8_t* bgra, FrameView bgr) {
    return packLinesAvx2<false>(bgra, bgr, nullptr);
}

bool packWithAlphaAvx2(const uint8_t* bgra, FrameView bgr, uint8_t* alpha) {
    return packLinesAvx2<true>(bgra, bgr, alpha);
}

ZK_AVX2 void copyAlphaAvx2(const uint8_t* bgra, int32_t width, int32_t height, uint8_t* alpha) {
    const int32_t wide = width / kStep32 * kStep32;
    const int32_t narrow = width / kStep16 * kStep16;
    for (int32_t t = 0; t < height; ++t) {
        const uint8_t* src = bgra + pitchOf(width) * t;
        uint8_t* a = alpha + static_cast<size_t>(width) * t;
        for (int32_t x = 0; x < wide; x += kStep32) alphaStep32(src + 4 * x, a + x);
        if (narrow > wide) alphaStep16(src + 4 * wide, a + wide);
        alphaPixels(src, a, narrow, width);
    }
}

// Lines from the bottom of the picture up, each from its end, as the SSSE3
// kernel: a top-down 24-bit frame at the start of the BGRA buffer is widened
// in place.
template <bool Plane>
ZK_AVX2 void unpackLinesAvx2(ConstFrameView bgr, const uint8_t* alpha, uint8_t* bgra) {
    const bool stream = streamsFrames(bgr.width, bgr.height);
    const int32_t w = bgr.width;
    const int32_t wide = w / kStep32 * kStep32;
    const int32_t narrow = w / kStep16 * kStep16;
    for (int32_t t = bgr.height - 1; t >= 0; --t) {
        const uint8_t* src = bgr.row(bgr.height - 1 - t);
        const uint8_t* a = Plane ? alpha + static_cast<size_t>(w) * t : nullptr;
        uint8_t* dst = bgra + pitchOf(w) * t;
        unpackPixels(src, a, dst, narrow, w);
        if (narrow > wide)
            unpackStep16<Plane>(src + 3 * wide, Plane ? a + wide : nullptr, dst + 4 * wide);
        if (stream && aligned32(dst))
            for (int32_t x = wide - kStep32; x >= 0; x -= kStep32)
                unpackStep32<Plane, true>(src + 3 * x, Plane ? a + x : nullptr, dst + 4 * x);
        else
            for (int32_t x = wide - kStep32; x >= 0; x -= kStep32)
                unpackStep32<Plane, false>(src + 3 * x, Plane ? a + x : nullptr, dst + 4 * x);
    }
    if (stream) _mm_sfence();
}

void unpackAvx2(ConstFrameView bgr, const uint8_t* alpha, uint8_t* bgra) {
    if (alpha)
        unpackLinesAvx2<true>(bgr, alpha, bgra);
    else
        unpackLinesAvx2<false>(bgr, alpha, bgra);
}

}  // namespace

BgraKernels avx2BgraKernels() {
    return {packAvx2, packWithAlphaAvx2, copyAlphaAvx2, unpackAvx2};
}

}  // namespace zk::frei0r

#endif
