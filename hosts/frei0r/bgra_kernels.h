#pragma once
// The BGRA conversions as a table of kernels per instruction-set level: the
// plain loops first, then SSSE3 (from the SSE4.1 level on) and AVX2. The
// conversions in bgra_frames.h run the last one the machine and the CPU mask
// allow; tests and benchmarks walk the whole list.

#include <cstdint>

#include "core/frame.h"
#include "core/kernel_variants.h"

namespace zk::frei0r {

struct BgraKernels {
    bool (*pack)(const uint8_t* bgra, FrameView bgr);
    bool (*packWithAlpha)(const uint8_t* bgra, FrameView bgr, uint8_t* alpha);
    void (*copyAlpha)(const uint8_t* bgra, int32_t width, int32_t height, uint8_t* alpha);
    void (*unpack)(ConstFrameView bgr, const uint8_t* alpha, uint8_t* bgra);
};

const KernelVariants<BgraKernels>& bgraKernelVariants();

// Whether the AVX2 kernels write frames of this size with non-temporal
// stores. An update touches three frames (BGRA in and out, the filter's 24-bit
// output: 11 bytes per pixel); from 1 600 000 pixels (over 17 MB, more than
// the caches keep of them) streaming stores measured faster, the pair of
// conversions at 1920 x 1080 about a third; at 1280 x 720 they are slower.
inline constexpr int64_t kStreamingPixels = 1'600'000;
constexpr bool streamsFrames(int32_t width, int32_t height) {
    return int64_t{width} * height >= kStreamingPixels;
}

// The vectorised tables (x86 only).
BgraKernels ssse3BgraKernels();
BgraKernels avx2BgraKernels();

}  // namespace zk::frei0r
