#pragma once
// The instruction sets this machine offers the kernels, detected once, and a mask
// that tests and benchmarks lower to run every level on one machine. The
// environment variable ZKEFX_CPU_MASK sets the mask when the process starts: a
// level name (portable, sse4.1, avx2, avx512, avx512vbmi, avx512vnni: that
// level and those below it) or
// a number of feature bits.

#include <cstdint>
#include <span>
#include <string_view>

namespace zk {

using CpuFeatures = uint32_t;
inline constexpr CpuFeatures kCpuSse41 = 1u << 0;
inline constexpr CpuFeatures kCpuAvx2 = 1u << 1;    // with BMI1 and BMI2
inline constexpr CpuFeatures kCpuAvx512 = 1u << 2;  // F, BW, DQ and VL
// Byte permutes across a whole vector: not in every processor with AVX-512.
inline constexpr CpuFeatures kCpuAvx512Vbmi = 1u << 3;
// The 16-bit dot products with an added sum: not in every processor with AVX-512.
inline constexpr CpuFeatures kCpuAvx512Vnni = 1u << 4;
inline constexpr CpuFeatures kCpuAllFeatures =
    kCpuSse41 | kCpuAvx2 | kCpuAvx512 | kCpuAvx512Vbmi | kCpuAvx512Vnni;

// What the processor (and the operating system's saved state) supports.
CpuFeatures detectedCpuFeatures();
// What kernels may use now: the detected features within the mask.
CpuFeatures cpuFeatures();

CpuFeatures cpuFeatureMask();
// Lowers (or raises back) the mask; kernels chosen afterwards see the new one.
// Effects keep the kernels they were made with.
void setCpuFeatureMask(CpuFeatures mask);

// The levels in rising order, each with every feature below it: "portable" (plain
// C++), "sse4.1", "avx2", "avx512", "avx512vbmi", "avx512vnni". The last two
// name features apart from the level beneath them, which a processor may have
// one without the other; a number of feature bits names any set.
struct CpuLevel {
    std::string_view name;
    CpuFeatures features;
};
std::span<const CpuLevel> cpuLevels();
// The mask a ZKEFX_CPU_MASK text stands for, or nothing for text it does not know.
bool parseCpuMask(std::string_view text, CpuFeatures& mask);

// Restores the mask when it goes out of scope, for tests and benchmarks.
class ScopedCpuMask {
  public:
    explicit ScopedCpuMask(CpuFeatures mask) : saved_(cpuFeatureMask()) { setCpuFeatureMask(mask); }
    ~ScopedCpuMask() { setCpuFeatureMask(saved_); }
    ScopedCpuMask(const ScopedCpuMask&) = delete;
    ScopedCpuMask& operator=(const ScopedCpuMask&) = delete;

  private:
    CpuFeatures saved_;
};

}  // namespace zk
