#include "hosts/frei0r/bgra_frames.h"

#include "core/cpu_features.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZK_BGRA_SSSE3 1
#endif

namespace zk::frei0r {
namespace {

size_t pitchOf(int32_t width) {
    return static_cast<size_t>(width) * 4;
}

// Pixels from .. to - 1 of one line; the AND of their alpha bytes.
inline uint8_t packLine(const uint8_t* src, uint8_t* dst, int32_t from, int32_t to) {
    uint8_t all = 0xFF;
    for (int32_t x = from; x < to; ++x) {
        dst[3 * x + 0] = src[4 * x + 0];
        dst[3 * x + 1] = src[4 * x + 1];
        dst[3 * x + 2] = src[4 * x + 2];
        all &= src[4 * x + 3];
    }
    return all;
}

inline void alphaLine(const uint8_t* src, uint8_t* alpha, int32_t from, int32_t to) {
    for (int32_t x = from; x < to; ++x) alpha[x] = src[4 * x + 3];
}

// Pixels to - 1 down to from, the last first.
inline void unpackLine(const uint8_t* src, const uint8_t* alpha, uint8_t* dst, int32_t from,
                       int32_t to) {
    for (int32_t x = to - 1; x >= from; --x) {
        const uint8_t b = src[3 * x], g = src[3 * x + 1], r = src[3 * x + 2];
        dst[4 * x + 0] = b;
        dst[4 * x + 1] = g;
        dst[4 * x + 2] = r;
        dst[4 * x + 3] = alpha ? alpha[x] : 0xFF;
    }
}

#ifdef ZK_BGRA_SSSE3

// 16 pixels per step: four 16-byte vectors of BGRA against three of BGR and one
// of alpha bytes.
constexpr int32_t kBlock = 16;

__attribute__((target("ssse3"))) bool packBgraSsse3(const uint8_t* bgra, FrameView bgr) {
    const __m128i colours = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const int32_t w = bgr.width;
    const int32_t blocks = w / kBlock * kBlock;
    __m128i all = _mm_set1_epi8(-1);
    uint8_t allTail = 0xFF;
    for (int32_t t = 0; t < bgr.height; ++t) {
        const uint8_t* src = bgra + pitchOf(w) * t;
        uint8_t* dst = bgr.row(bgr.height - 1 - t);
        for (int32_t x = 0; x < blocks; x += kBlock) {
            const uint8_t* s = src + 4 * x;
            const __m128i v0 = _mm_loadu_si128((const __m128i*)(s + 0));
            const __m128i v1 = _mm_loadu_si128((const __m128i*)(s + 16));
            const __m128i v2 = _mm_loadu_si128((const __m128i*)(s + 32));
            const __m128i v3 = _mm_loadu_si128((const __m128i*)(s + 48));
            const __m128i c0 = _mm_shuffle_epi8(v0, colours);
            const __m128i c1 = _mm_shuffle_epi8(v1, colours);
            const __m128i c2 = _mm_shuffle_epi8(v2, colours);
            const __m128i c3 = _mm_shuffle_epi8(v3, colours);
            uint8_t* d = dst + 3 * x;
            _mm_storeu_si128((__m128i*)(d + 0), _mm_or_si128(c0, _mm_slli_si128(c1, 12)));
            _mm_storeu_si128((__m128i*)(d + 16),
                             _mm_or_si128(_mm_srli_si128(c1, 4), _mm_slli_si128(c2, 8)));
            _mm_storeu_si128((__m128i*)(d + 32),
                             _mm_or_si128(_mm_srli_si128(c2, 8), _mm_slli_si128(c3, 4)));
            all = _mm_and_si128(all, _mm_and_si128(_mm_and_si128(v0, v1), _mm_and_si128(v2, v3)));
        }
        allTail &= packLine(src, dst, blocks, w);
    }
    const int alphaLanes = 0x8888;  // byte 3 of every pixel
    const int opaque = _mm_movemask_epi8(_mm_cmpeq_epi8(all, _mm_set1_epi8(-1)));
    return allTail == 0xFF && (opaque & alphaLanes) == alphaLanes;
}

__attribute__((target("ssse3"))) void copyAlphaSsse3(const uint8_t* bgra, int32_t width,
                                                     int32_t height, uint8_t* alpha) {
    const __m128i alphas =
        _mm_setr_epi8(3, 7, 11, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const int32_t blocks = width / kBlock * kBlock;
    for (int32_t t = 0; t < height; ++t) {
        const uint8_t* src = bgra + pitchOf(width) * t;
        uint8_t* a = alpha + static_cast<size_t>(width) * t;
        for (int32_t x = 0; x < blocks; x += kBlock) {
            const uint8_t* s = src + 4 * x;
            __m128i v[4];
            for (int k = 0; k < 4; ++k)
                v[k] = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i*)(s + 16 * k)), alphas);
            const __m128i a16 =
                _mm_unpacklo_epi64(_mm_unpacklo_epi32(v[0], v[1]), _mm_unpacklo_epi32(v[2], v[3]));
            _mm_storeu_si128((__m128i*)(a + x), a16);
        }
        alphaLine(src, a, blocks, width);
    }
}

// One line's whole steps, with the alpha plane or opaque.
template <bool Plane>
__attribute__((target("ssse3"), always_inline)) inline void unpackBlocksSsse3(const uint8_t* src,
                                                                              const uint8_t* a,
                                                                              uint8_t* dst,
                                                                              int32_t blocks) {
    const __m128i widen = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i opaque = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
    for (int32_t x = blocks - kBlock; x >= 0; x -= kBlock) {
        const uint8_t* s = src + 3 * x;
        const __m128i v0 = _mm_loadu_si128((const __m128i*)(s + 0));
        const __m128i v1 = _mm_loadu_si128((const __m128i*)(s + 16));
        const __m128i v2 = _mm_loadu_si128((const __m128i*)(s + 32));
        __m128i p0 = _mm_shuffle_epi8(v0, widen);
        __m128i p1 = _mm_shuffle_epi8(_mm_alignr_epi8(v1, v0, 12), widen);
        __m128i p2 = _mm_shuffle_epi8(_mm_alignr_epi8(v2, v1, 8), widen);
        __m128i p3 = _mm_shuffle_epi8(_mm_srli_si128(v2, 4), widen);
        if constexpr (Plane) {
            // Alpha bytes 4k .. 4k + 3 of the step to the top byte of pixels 0 .. 3.
            const __m128i a16 = _mm_loadu_si128((const __m128i*)(a + x));
            const __m128i lo = _mm_unpacklo_epi8(_mm_setzero_si128(), a16);
            const __m128i hi = _mm_unpackhi_epi8(_mm_setzero_si128(), a16);
            p0 = _mm_or_si128(p0, _mm_unpacklo_epi16(_mm_setzero_si128(), lo));
            p1 = _mm_or_si128(p1, _mm_unpackhi_epi16(_mm_setzero_si128(), lo));
            p2 = _mm_or_si128(p2, _mm_unpacklo_epi16(_mm_setzero_si128(), hi));
            p3 = _mm_or_si128(p3, _mm_unpackhi_epi16(_mm_setzero_si128(), hi));
        } else {
            p0 = _mm_or_si128(p0, opaque);
            p1 = _mm_or_si128(p1, opaque);
            p2 = _mm_or_si128(p2, opaque);
            p3 = _mm_or_si128(p3, opaque);
        }
        uint8_t* d = dst + 4 * x;
        _mm_storeu_si128((__m128i*)(d + 0), p0);
        _mm_storeu_si128((__m128i*)(d + 16), p1);
        _mm_storeu_si128((__m128i*)(d + 32), p2);
        _mm_storeu_si128((__m128i*)(d + 48), p3);
    }
}

__attribute__((target("ssse3"))) void unpackToBgraSsse3(ConstFrameView bgr, const uint8_t* alpha,
                                                        uint8_t* bgra) {
    const int32_t w = bgr.width;
    const int32_t blocks = w / kBlock * kBlock;
    for (int32_t t = bgr.height - 1; t >= 0; --t) {
        const uint8_t* src = bgr.row(bgr.height - 1 - t);
        const uint8_t* a = alpha ? alpha + static_cast<size_t>(w) * t : nullptr;
        uint8_t* dst = bgra + pitchOf(w) * t;
        unpackLine(src, a, dst, blocks, w);
        if (a)
            unpackBlocksSsse3<true>(src, a, dst, blocks);
        else
            unpackBlocksSsse3<false>(src, a, dst, blocks);
    }
}

#endif

}  // namespace

bool packBgraPlain(const uint8_t* bgra, FrameView bgr) {
    uint8_t all = 0xFF;
    for (int32_t t = 0; t < bgr.height; ++t)
        all &= packLine(bgra + pitchOf(bgr.width) * t, bgr.row(bgr.height - 1 - t), 0, bgr.width);
    return all == 0xFF;
}

void copyAlphaPlain(const uint8_t* bgra, int32_t width, int32_t height, uint8_t* alpha) {
    for (int32_t t = 0; t < height; ++t)
        alphaLine(bgra + pitchOf(width) * t, alpha + static_cast<size_t>(width) * t, 0, width);
}

void unpackToBgraPlain(ConstFrameView bgr, const uint8_t* alpha, uint8_t* bgra) {
    for (int32_t t = bgr.height - 1; t >= 0; --t)
        unpackLine(bgr.row(bgr.height - 1 - t),
                   alpha ? alpha + static_cast<size_t>(bgr.width) * t : nullptr,
                   bgra + pitchOf(bgr.width) * t, 0, bgr.width);
}

// The SSSE3 kernels run from the SSE4.1 level of the CPU-feature mask on (which
// includes SSSE3). Wider vectors measured no faster: the passes are bound by
// memory traffic.
bool packBgra(const uint8_t* bgra, FrameView bgr) {
#ifdef ZK_BGRA_SSSE3
    if (cpuFeatures() & kCpuSse41) return packBgraSsse3(bgra, bgr);
#endif
    return packBgraPlain(bgra, bgr);
}

void copyAlpha(const uint8_t* bgra, int32_t width, int32_t height, uint8_t* alpha) {
#ifdef ZK_BGRA_SSSE3
    if (cpuFeatures() & kCpuSse41) return copyAlphaSsse3(bgra, width, height, alpha);
#endif
    copyAlphaPlain(bgra, width, height, alpha);
}

void unpackToBgra(ConstFrameView bgr, const uint8_t* alpha, uint8_t* bgra) {
#ifdef ZK_BGRA_SSSE3
    if (cpuFeatures() & kCpuSse41) return unpackToBgraSsse3(bgr, alpha, bgra);
#endif
    unpackToBgraPlain(bgr, alpha, bgra);
}

}  // namespace zk::frei0r
