// No kernel hands its caller vector registers whose upper halves are in use: SSE
// code that runs next (the host's, or the thread pool's) would pay for every
// instruction until they are cleared. The processor reports which of its state
// components are in use through XGETBV with ECX = 1; the test reads it right
// after each frame and after each slice, for every variant of every effect this
// machine runs, and is skipped where the processor does not report it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/slice_executor.h"
#include "effects/effect_variants.h"
#include "tests/support/kernel_variants.h"
#include "tests/support/test_frames.h"

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace zk {
namespace {

#if defined(__x86_64__)

// The upper 128 bits of YMM0..15 and the upper 256 of ZMM0..15: what SSE code pays
// for. (ZMM16..31, which the C library's own copies use, cost SSE code nothing.)
constexpr uint64_t kUpperState = (1u << 2) | (1u << 6);

uint64_t stateInUse() {
    uint32_t lo, hi;
    asm volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(1));
    return (uint64_t{hi} << 32) | lo;
}

// Before each frame and slice, so that each reading is of that frame or slice alone.
void clearUpperState() {
    asm volatile("vzeroupper" ::
                     : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8",
                       "xmm9", "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15");
}

// True when the processor has XGETBV 1 and its report follows a dirtying AVX
// instruction and a VZEROUPPER.
bool reportsUpperState() {
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d) || (c & bit_OSXSAVE) == 0 || (c & bit_AVX) == 0)
        return false;
    if (__get_cpuid_max(0, nullptr) < 0xD) return false;
    __cpuid_count(0xD, 1, a, b, c, d);
    if ((a & (1u << 2)) == 0) return false;
    asm volatile("vpcmpeqb %%ymm1, %%ymm1, %%ymm1" ::: "xmm1");
    const bool dirty = (stateInUse() & kUpperState) != 0;
    asm volatile("vzeroupper" ::
                     : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8",
                       "xmm9", "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15");
    const bool clean = (stateInUse() & kUpperState) == 0;
    return dirty && clean;
}

// Runs slices on the calling thread, in a few parts as a pool would, and notes
// whether any returned with the upper state in use.
class CheckingExecutor final : public SliceExecutor {
  public:
    int threadCount() const override { return 3; }
    void run(int32_t count, SliceBody body) override {
        for (int32_t p = 0; p < 3; ++p) {
            const int32_t begin = count * p / 3, end = count * (p + 1) / 3;
            if (begin == end) continue;
            clearUpperState();
            body(begin, end);
            dirty |= (stateInUse() & kUpperState) != 0;
        }
    }
    bool dirty = false;
};

TEST(UpperState, NoVariantReturnsWithUpperHalvesInUse) {
    if (!reportsUpperState()) GTEST_SKIP() << "the processor does not report its state in use";
    std::vector<std::string> dirty;
    for (const EffectVariants& entry : effectVariants()) {
        const auto variants = entry.variants();
        for (size_t v = 0; v < variants.size(); ++v) {
            if (!machineRuns(variants[v])) continue;
            for (const bool area : {false, true}) {
                const std::string name = std::string(entry.descriptor.hostName) + "/" +
                                         std::string(variants[v].name) + (area ? "/area" : "");
                const int32_t w = 203, h = 77;
                auto effect = entry.make(v);
                CheckingExecutor slices;
                effect->setSliceExecutor(&slices);
                effect->connectInput(w, h);
                const FilterDescriptor& d = entry.descriptor;
                if (area) {
                    effect->put(d.findProperty("EffectAreaEnabled"), 1);
                    effect->put(d.findProperty("Left"), 17);
                    effect->put(d.findProperty("Right"), 180);
                }
                effect->startStreaming();
                test::TestFrame in(w, h), out(w, h);
                in.fillRandom(7);
                bool frameDirty = false;
                for (int frame = 0; frame < 4; ++frame) {
                    clearUpperState();
                    effect->transform24(in.view(), out.view());
                    frameDirty |= (stateInUse() & kUpperState) != 0;
                }
                effect->stopStreaming();
                if (frameDirty) dirty.push_back(name + " (frame)");
                if (slices.dirty) dirty.push_back(name + " (slice)");
            }
        }
    }
    std::string list;
    for (const std::string& n : dirty) list += " " + n;
    EXPECT_TRUE(dirty.empty()) << "upper halves in use after:" << list;
}

#endif

}  // namespace
}  // namespace zk
