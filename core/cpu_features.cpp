/*
 * Combines two values on each query: the features the processor reports, detected once and then
 * kept, and a process-wide mask that can only take features away. The mask gets its starting value
 * from ZKEFX_CPU_MASK the first time it is read or set, and later calls replace it. It is an
 * atomic with relaxed ordering, so threads may read it while another sets it, but it orders no
 * other memory.
 */
#include "core/cpu_features.h"

#include <atomic>
#include <charconv>
#include <cstdlib>

namespace zk {
namespace {

CpuFeatures detect() {
    CpuFeatures f = 0;
#if defined(__x86_64__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("sse4.1")) f |= kCpuSse41;
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
        __builtin_cpu_supports("bmi2"))
        f |= kCpuAvx2;
    // Tested after AVX2 and only if that bit is set, so a mask or level never meets AVX-512
    // without AVX2 beneath it.
    if ((f & kCpuAvx2) && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl"))
        f |= kCpuAvx512;
    if ((f & kCpuAvx512) && __builtin_cpu_supports("avx512vbmi")) f |= kCpuAvx512Vbmi;
    if ((f & kCpuAvx512) && __builtin_cpu_supports("avx512vnni")) f |= kCpuAvx512Vnni;
#endif
    return f;
}

constexpr CpuLevel kLevels[] = {
    {"portable", 0},
    {"sse4.1", kCpuSse41},
    {"avx2", kCpuSse41 | kCpuAvx2},
    {"avx512", kCpuSse41 | kCpuAvx2 | kCpuAvx512},
    {"avx512vbmi", kCpuSse41 | kCpuAvx2 | kCpuAvx512 | kCpuAvx512Vbmi},
    {"avx512vnni", kCpuSse41 | kCpuAvx2 | kCpuAvx512 | kCpuAvx512Vbmi | kCpuAvx512Vnni},
};

CpuFeatures initialMask() {
    CpuFeatures mask = kCpuAllFeatures;
    // Text that does not parse leaves the mask untouched, so every feature stays allowed.
    if (const char* text = std::getenv("ZKEFX_CPU_MASK")) parseCpuMask(text, mask);
    return mask;
}

std::atomic<CpuFeatures>& mask() {
    static std::atomic<CpuFeatures> m{initialMask()};
    return m;
}

}  // namespace

CpuFeatures detectedCpuFeatures() {
    static const CpuFeatures detected = detect();
    return detected;
}

CpuFeatures cpuFeatures() {
    return detectedCpuFeatures() & cpuFeatureMask();
}

CpuFeatures cpuFeatureMask() {
    return mask().load(std::memory_order_relaxed);
}

void setCpuFeatureMask(CpuFeatures m) {
    mask().store(m, std::memory_order_relaxed);
}

std::span<const CpuLevel> cpuLevels() {
    return kLevels;
}

bool parseCpuMask(std::string_view text, CpuFeatures& out) {
    for (const CpuLevel& level : kLevels)
        if (text == level.name) {
            out = level.features;
            return true;
        }
    int base = 10;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
        base = 16;
    }
    CpuFeatures value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // The number must use up the whole text: "0x7" gives the first three feature bits, while "7x"
    // and a bare "0x" are refused and leave the output as it was.
    if (error != std::errc{} || end != text.data() + text.size() || text.empty()) return false;
    out = value;
    return true;
}

}  // namespace zk
