#pragma once
// The attributes that build one function for an instruction set the build does
// not assume for the whole program. A kernel built with one runs only where
// cpuFeatures() (core/cpu_features.h) offers its set; the kernel tables and
// their callers choose by those features.

#define ZK_SSSE3_STEP __attribute__((target("ssse3"), always_inline)) inline
#define ZK_SSE41 __attribute__((target("sse4.1")))
#define ZK_AVX2 __attribute__((target("avx2")))
// A step of an AVX2 kernel, inlined into it.
#define ZK_AVX2_STEP __attribute__((target("avx2"), always_inline)) inline
// The kCpuAvx512 level: F, BW, DQ and VL, with AVX2, BMI1 and BMI2 beneath them.
#define ZK_AVX512_TARGET "avx512f,avx512bw,avx512dq,avx512vl,avx2,bmi,bmi2"
#define ZK_AVX512 __attribute__((target(ZK_AVX512_TARGET)))
#define ZK_AVX512_STEP __attribute__((target(ZK_AVX512_TARGET), always_inline)) inline
// The kCpuAvx512Vbmi level: the same with the whole-vector byte permutes.
#define ZK_AVX512_VBMI __attribute__((target(ZK_AVX512_TARGET ",avx512vbmi")))
#define ZK_AVX512_VBMI_STEP \
    __attribute__((target(ZK_AVX512_TARGET ",avx512vbmi"), always_inline)) inline
// The kCpuAvx512Vnni feature: the kCpuAvx512 level with the 16-bit dot products.
#define ZK_AVX512_VNNI __attribute__((target(ZK_AVX512_TARGET ",avx512vnni")))
