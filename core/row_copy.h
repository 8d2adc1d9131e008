#pragma once
// Copies of parts of rows. The C library's copy takes `rep movsb` for sizes from
// about 2 KiB up, which some x86-64 machines run at a fraction of their memory
// speed; rows are copied here with plain 16-byte moves instead, and everywhere
// else with the library.

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace zk {

inline void copyRowBytes(uint8_t* dst, const uint8_t* src, size_t bytes) {
#if defined(__x86_64__)
    size_t i = 0;
    for (; i + 64 <= bytes; i += 64) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 32));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 48));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 16), b);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 32), c);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 48), d);
    }
    std::memcpy(dst + i, src + i, bytes - i);  // under 64 bytes
#else
    std::memcpy(dst, src, bytes);
#endif
}

}  // namespace zk
