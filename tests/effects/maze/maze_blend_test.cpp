// The fixed-point row blend gives the exact blend's bytes where it is hardest to:
// weights on and next to the fractions n / d (d ≤ 255) where P × r + Q × (1 − r)
// crosses an integer, the ends 0 and 1, weights above 1, and every difference
// P − Q with several Q, P = Q for every Q included.
#include "effects/maze/maze_blend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "core/cpu_features.h"
#include "effects/maze/maze_runs.h"
#include "effects/maze/maze_wedge.h"
#include "tests/support/kernel_variants.h"

#if defined(__x86_64__)
namespace zk::maze {
namespace {

std::vector<double> hardWeights(std::mt19937& rng) {
    std::vector<double> weights = {
        0.0, 1e-300, 0.5, 1.0, std::nextafter(1.0, 0.0), std::nextafter(1.0, 2.0), 1.0 + 1e-9};
    for (const int32_t d : {1, 2, 3, 5, 7, 64, 127, 128, 129, 200, 253, 254, 255}) {
        for (int32_t n = 1; n < d; n += std::max(1, d / 3)) {
            const double r = static_cast<double>(n) / d;
            // On the fraction, a few ulps either side, and about the fixed point's step.
            for (const double e :
                 {0.0, 0x1p-52, -0x1p-52, 0x1p-33, -0x1p-33, 0x1p-30, -0x1p-30, 0x1p-25, -0x1p-25})
                weights.push_back(r + e);
            weights.push_back(std::nextafter(r, 0.0));
            weights.push_back(std::nextafter(r, 1.0));
        }
    }
    std::uniform_real_distribution<double> any(0.0, 1.0);
    for (int k = 0; k < 40; ++k) weights.push_back(any(rng));
    return weights;
}

struct Pair {
    uint8_t p, q;
};

// Every difference P − Q with four Q each, then P = Q for every Q, shuffled.
std::vector<Pair> hardPairs(std::mt19937& rng) {
    std::vector<Pair> pairs;
    for (int32_t d = -255; d <= 255; ++d)
        for (int32_t k = 0; k < 4; ++k) {
            const int32_t qLow = std::max(0, -d), qHigh = std::min(255, 255 - d);
            const int32_t q = qLow + (qHigh - qLow) * k / 3;
            pairs.push_back({static_cast<uint8_t>(q + d), static_cast<uint8_t>(q)});
        }
    for (int32_t q = 0; q < 256; ++q)
        pairs.push_back({static_cast<uint8_t>(q), static_cast<uint8_t>(q)});
    std::shuffle(pairs.begin(), pairs.end(), rng);
    return pairs;
}

TEST(MazeBlend, FixedPointRowEqualsTheExactRowOnHardWeights) {
    if ((detectedCpuFeatures() & kCpuAvx2) == 0) GTEST_SKIP() << "no AVX2";
    std::mt19937 rng(test::equalitySeed());
    // Byte 0: the hard pairs; bytes 1 and 2: random.
    const std::vector<Pair> pairs = hardPairs(rng);
    // Odd count: the last pixels take the row's tail.
    const int32_t count = static_cast<int32_t>(pairs.size()) + 5;
    // The input: one sample pixel per output pixel, then the row's own pixels.
    std::vector<uint8_t> input(static_cast<size_t>(count) * 6 + 16);
    std::vector<int32_t> offsets(count);
    for (int32_t i = 0; i < count; ++i) {
        const Pair pair = i < static_cast<int32_t>(pairs.size()) ? pairs[i] : Pair{1, 2};
        uint8_t* sample = &input[3 * static_cast<size_t>(i)];
        uint8_t* own = &input[3 * static_cast<size_t>(count + i)];
        sample[0] = pair.p;
        own[0] = pair.q;
        for (int k = 1; k < 3; ++k) {
            sample[k] = static_cast<uint8_t>(rng());
            own[k] = static_cast<uint8_t>(rng());
        }
        offsets[i] = 3 * i;
    }
    std::vector<uint8_t> expected(3 * static_cast<size_t>(count)), actual(expected.size());
    std::vector<double> exactWeights(count), columnDx(count);
    std::vector<uint32_t> fixedWeights(count);
    for (const double r : hardWeights(rng)) {
        // The exact weight is sqrt(dx × dx + dy × dy); with dy = 0 it is r itself.
        const double exact = std::sqrt(r * r + 0.0 * 0.0);
        const uint32_t fixed = fixedWeightOf(exact);
        std::fill(exactWeights.begin(), exactWeights.end(), exact);
        std::fill(columnDx.begin(), columnDx.end(), r);
        std::fill(fixedWeights.begin(), fixedWeights.end(), fixed);
        BlendRow row{input.data(),
                     offsets.data(),
                     exactWeights.data(),
                     input.data() + 3 * static_cast<size_t>(count),
                     expected.data(),
                     count,
                     static_cast<ptrdiff_t>(input.size()) - 4};
        blendRowScalar(row);
        row.weights = nullptr;
        row.dst = actual.data();
        row.fixedWeights = fixedWeights.data();
        row.columnDx = columnDx.data();
        row.dy = 0.0;
        blendRowAvx2Fixed(row);
        for (int32_t i = 0; i < 3 * count; ++i)
            ASSERT_EQ(actual[i], expected[i])
                << "r=" << r << " pixel " << i / 3 << " byte " << i % 3 << " P=" << int(input[i])
                << " Q=" << int(input[3 * count + i]);
    }
}

// Every byte of the hard pairs in every byte position of a chunk through `blend`.
template <typename ChunkBlend>
void runChunkEqualsTheExactBlend(ChunkBlend blend) {
    std::mt19937 rng(test::equalitySeed());
    const std::vector<Pair> pairs = hardPairs(rng);
    constexpr size_t kBytes = 48;
    const size_t chunks = (pairs.size() + kBytes - 1) / kBytes;
    std::vector<uint8_t> samples(chunks * kBytes), pixels(chunks * kBytes);
    for (size_t i = 0; i < samples.size(); ++i) {
        const Pair pair = i < pairs.size() ? pairs[i] : Pair{static_cast<uint8_t>(rng()), 7};
        samples[i] = pair.p;
        pixels[i] = pair.q;
    }
    for (const double r : hardWeights(rng)) {
        if (!pairWeightFits(r)) continue;
        const double exact = std::sqrt(r * r + 0.0 * 0.0);
        const std::vector<uint32_t> weights(16, pairWeightOf(exact));
        const std::vector<double> columnDx(16, r);
        for (size_t c = 0; c < chunks; ++c) {
            const uint8_t* p = samples.data() + c * kBytes;
            const uint8_t* q = pixels.data() + c * kBytes;
            uint8_t expected[kBytes], actual[kBytes];
            for (size_t k = 0; k < kBytes; k += 3) blendPixel(p + k, q + k, exact, expected + k);
            blend(p, q, weights.data(), columnDx.data(), 0.0, actual);
            for (size_t k = 0; k < kBytes; ++k)
                ASSERT_EQ(actual[k], expected[k])
                    << "r=" << r << " byte " << k << " P=" << int(p[k]) << " Q=" << int(q[k]);
        }
    }
}

// The run blends, 16 pixels at a time, on the same weights and pairs: every byte of
// the hard pairs in every byte position of a chunk, for each instruction set.
TEST(MazeBlend, RunChunkEqualsTheExactBlendOnHardWeights) {
    using ChunkBlend =
        void (*)(const uint8_t*, const uint8_t*, const uint32_t*, const double*, double, uint8_t*);
    struct Blend {
        const char* name;
        CpuFeatures needs;
        ChunkBlend blend;
    };
    const Blend blends[] = {
        {"avx2", kCpuAvx2, &blendRunChunkAvx2},
        {"avx512", kCpuAvx2 | kCpuAvx512, &blendRunChunkAvx512},
        {"avx512vnni", kCpuAvx2 | kCpuAvx512 | kCpuAvx512Vnni, &blendRunChunkAvx512Vnni}};
    for (const Blend& b : blends) {
        if ((detectedCpuFeatures() & b.needs) != b.needs) continue;
        SCOPED_TRACE(b.name);
        runChunkEqualsTheExactBlend(b.blend);
    }
}

}  // namespace
}  // namespace zk::maze
#endif
