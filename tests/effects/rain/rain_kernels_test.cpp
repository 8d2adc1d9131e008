// The selected kernels against the reference, byte for byte, on random grids, maps,
// frames and bounds, and through the effect on random settings over many frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "effects/rain/rain_effect.h"
#include "tests/support/test_frames.h"
#include "tests/support/variant_executors.h"

namespace zk {
namespace {

using test::TestFrame;

struct OwnedGrids {
    explicit OwnedGrids(int32_t columns, int32_t rows)
        : cells(size_t(columns) * rows), heights(3 * cells), map(2 * cells) {
        grids = {columns, rows, heights.data(), heights.data() + cells, heights.data() + 2 * cells};
    }
    std::vector<int32_t> grid(const int32_t* first) const {
        return std::vector<int32_t>(first, first + cells);
    }
    bool onBorder(int32_t gx, int32_t gy) const {
        return gx == 0 || gy == 0 || gx == grids.columns - 1 || gy == grids.rows - 1;
    }
    // Zeroes every grid's first and last row and column, as the grids keep them.
    void zeroBorders() {
        for (int g = 0; g < 3; ++g)
            for (int32_t gy = 0; gy < grids.rows; ++gy)
                for (int32_t gx = 0; gx < grids.columns; ++gx)
                    if (onBorder(gx, gy)) heights[g * cells + grids.index(gx, gy)] = 0;
    }
    // Every grid's first and last row and column are zero.
    bool bordersZero() const {
        for (int g = 0; g < 3; ++g)
            for (int32_t gy = 0; gy < grids.rows; ++gy)
                for (int32_t gx = 0; gx < grids.columns; ++gx)
                    if (onBorder(gx, gy) && heights[g * cells + grids.index(gx, gy)] != 0)
                        return false;
        return true;
    }
    size_t cells;
    std::vector<int32_t> heights;
    std::vector<int8_t> map;
    RainGrids grids;
};

// Every sliced kernel set on 1, 2 and 8 threads.
using RainKernelVariants = test::VariantsOnExecutors<RainKernels, &rainKernelVariants>;

TEST_F(RainKernelVariants, MatchTheReference) {
    const RainKernels& ref = rainReferenceKernels();
    SliceExecutor& serial = serialExecutor();
    int32_t squares[256];
    for (int32_t j = 0; j < 256; ++j) squares[j] = j < 128 ? j * j : -((256 - j) * (256 - j));
    std::mt19937 rng(20240601);
    for (int round = 0; round < 200; ++round) {
        // Grids up to a few hundred cells wide, so that rows hold many vector groups.
        const int32_t columns = 5 + int32_t(rng() % (round % 4 == 0 ? 300 : 40));
        const int32_t rows = 5 + int32_t(rng() % 40);
        OwnedGrids a(columns, rows);
        // Heights of every size: full range (wrapping) or drop-sized.
        const bool full = round % 2 == 0;
        for (int32_t& h : a.heights)
            h = full ? int32_t(rng()) : int32_t(rng() % (40 << 16)) - (20 << 16);
        a.zeroBorders();
        const std::vector<int32_t> start = a.heights;
        for (int step = 0; step < 3; ++step) ref.waveStep(a.grids, serial);
        ref.displacementMap(a.grids, squares, {columns, rows, a.map.data()}, serial);

        // Rendering of any map (displacements -128 .. 127) into frames of
        // 2 × (cells - 1) or one pixel less, within random bounds.
        // Every other round the water is mostly still: runs of zero cells between a
        // few moved ones.
        std::vector<int8_t> anyMap(a.map.size());
        for (int8_t& m : anyMap) m = round % 2 || rng() % 16 == 0 ? int8_t(rng()) : int8_t{0};
        const int32_t W = 2 * (columns - 1) - int32_t(rng() % 2);
        const int32_t H = 2 * (rows - 1) - int32_t(rng() % 2);
        TestFrame in(W, H), expected(W, H);
        in.fillRandom(uint32_t(round));
        expected.fill(0x5A);
        BlockBounds bounds{0, INT64_MAX, 0, INT64_MAX};
        if (round % 3 != 0)
            bounds = {int64_t(rng() % (W + 4)) - 2, int64_t(rng() % (W + 4)) - 2,
                      int64_t(rng() % (H + 4)) - 2, int64_t(rng() % (H + 4)) - 2};
        ref.render(in.view(), expected.view(), {columns, rows, anyMap.data()}, bounds, serial);

        for (const Variant& v : variants()) {
            SCOPED_TRACE(::testing::Message()
                         << "round " << round << " " << columns << "x" << rows << " " << v.name
                         << " on " << v.slices.threadCount() << " threads");
            OwnedGrids b(columns, rows);
            b.heights = start;
            for (int step = 0; step < 3; ++step) v.kernels.waveStep(b.grids, v.slices);
            // Kernels may place the grids in other thirds of the block: the heights
            // of the current and the previous grid are what counts.
            ASSERT_EQ(a.grid(a.grids.current), b.grid(b.grids.current));
            ASSERT_EQ(a.grid(a.grids.previous), b.grid(b.grids.previous));
            ASSERT_TRUE(b.bordersZero());
            v.kernels.displacementMap(b.grids, squares, {columns, rows, b.map.data()}, v.slices);
            ASSERT_EQ(a.map, b.map);
            // The steps and the map in fewer passes give the same grids and map.
            OwnedGrids c(columns, rows);
            c.heights = start;
            v.kernels.waveStepsAndMap(c.grids, 3, squares, {columns, rows, c.map.data()}, v.slices);
            ASSERT_EQ(a.grid(a.grids.current), c.grid(c.grids.current));
            ASSERT_EQ(a.grid(a.grids.previous), c.grid(c.grids.previous));
            ASSERT_TRUE(c.bordersZero());
            ASSERT_EQ(a.map, c.map);
            TestFrame out(W, H);
            out.fill(0x5A);
            v.kernels.render(in.view(), out.view(), {columns, rows, anyMap.data()}, bounds,
                             v.slices);
            ASSERT_TRUE(out.guardsIntact());
            ASSERT_EQ(test::firstDifference(expected, out), -1);
        }
    }
}

// Maps made of runs of cells with one displacement (as a wave's flank or a calm
// swell gives), small and large, near every edge: the runs that are straight
// copies of the input and the ones a clamp or a differing row below breaks.
TEST_F(RainKernelVariants, RenderUniformRunsLikeTheReference) {
    std::mt19937 rng(29);
    for (int round = 0; round < 60; ++round) {
        const int32_t W = 8 + int32_t(rng() % 120), H = 8 + int32_t(rng() % 30);
        const int32_t columns = W / 2 + 1, rows = H / 2 + 1;
        std::vector<int8_t> cells(2 * size_t(columns) * rows);
        for (size_t i = 0; i < cells.size();) {
            const size_t run = 2 * (1 + rng() % 24);
            const int8_t dx = int8_t(rng() % 4 ? int32_t(rng() % 7) - 3 : int32_t(rng() % 256));
            const int8_t dy = int8_t(rng() % 4 ? int32_t(rng() % 7) - 3 : int32_t(rng() % 256));
            for (size_t k = 0; k < run && i < cells.size(); k += 2, i += 2) {
                cells[i] = dx;
                cells[i + 1] = rng() % 40 ? dy : int8_t(dy + 1);
            }
        }
        TestFrame in(W, H), expected(W, H);
        in.fillRandom(uint32_t(round));
        expected.fill(0x5A);
        const RainMap map{columns, rows, cells.data()};
        const BlockBounds all{0, INT64_MAX, 0, INT64_MAX};
        rainReferenceKernels().render(in.view(), expected.view(), map, all, serialExecutor());
        for (const Variant& v : variants()) {
            TestFrame out(W, H);
            out.fill(0x5A);
            v.kernels.render(in.view(), out.view(), map, all, v.slices);
            ASSERT_TRUE(out.guardsIntact());
            ASSERT_EQ(test::firstDifference(expected, out), -1)
                << v.name << " " << W << "x" << H << " round " << round;
        }
    }
}

// Ripples: displacements of -1, 0 and 1 only (what gentle waves give), with now and
// then a larger one that sends its group another way (rarely, or in about a third
// of the blocks, as stormy water gives); frames of every size from the smallest,
// so that groups and stretches meet every edge, bottom-up and top-down.
TEST_F(RainKernelVariants, RenderRipplesLikeTheReference) {
    std::mt19937 rng(31);
    for (int round = 0; round < 90; ++round) {
        const int32_t W = 8 + int32_t(rng() % (round % 2 ? 150 : 300)), H = 8 + int32_t(rng() % 30);
        const int32_t columns = W / 2 + 1, rows = H / 2 + 1;
        std::vector<int8_t> cells(2 * size_t(columns) * rows);
        const uint32_t larger =
            std::array<uint32_t, 3>{200, 5000, 12}[round % 3];  // one cell in this many
        for (int8_t& c : cells)
            // Larger ones of any size, or within 12 (samples up to ten pixels away
            // and just beyond), every other round.
            c = rng() % larger != 0 ? int8_t(int32_t(rng() % 3) - 1)
                : round % 2         ? int8_t(rng())
                                    : int8_t(int32_t(rng() % 25) - 12);
        TestFrame in(W, H), expected(W, H);
        in.fillRandom(uint32_t(round));
        const ptrdiff_t line = stride24(W);
        const bool topDown = round % 3 == 0;
        const auto view = [&](TestFrame& f) {
            return topDown ? viewTopDown(f.data(), W, H, line) : f.view();
        };
        expected.fill(0x5A);
        const RainMap map{columns, rows, cells.data()};
        const BlockBounds all{0, INT64_MAX, 0, INT64_MAX};
        rainReferenceKernels().render(view(in), view(expected), map, all, serialExecutor());
        for (const Variant& v : variants()) {
            TestFrame out(W, H);
            out.fill(0x5A);
            v.kernels.render(view(in), view(out), map, all, v.slices);
            ASSERT_TRUE(out.guardsIntact());
            ASSERT_EQ(test::firstDifference(expected, out), -1)
                << v.name << " " << W << "x" << H << " round " << round;
        }
    }
}

TEST_F(RainKernelVariants, MapThroughAnyTableMatchesTheReference) {
    // A table other than the signed squares is looked up, not computed.
    int32_t table[256];
    std::mt19937 rng(5);
    for (int32_t& t : table) t = int32_t(rng());
    OwnedGrids a(37, 9), b(37, 9);
    for (int32_t& h : a.heights) h = int32_t(rng());
    b.heights = a.heights;
    rainReferenceKernels().displacementMap(a.grids, table, {37, 9, a.map.data()}, serialExecutor());
    for (const Variant& v : variants()) {
        std::fill(b.map.begin(), b.map.end(), int8_t{0});
        v.kernels.displacementMap(b.grids, table, {37, 9, b.map.data()}, v.slices);
        ASSERT_EQ(a.map, b.map) << v.name << " on " << v.slices.threadCount() << " threads";
    }
    // Through the last wave step too.
    OwnedGrids c(37, 9);
    c.heights = a.heights;
    c.zeroBorders();
    const std::vector<int32_t> start = c.heights;
    rainReferenceKernels().waveStepsAndMap(c.grids, 1, table, {37, 9, c.map.data()},
                                           serialExecutor());
    for (const Variant& v : variants()) {
        OwnedGrids d(37, 9);
        d.heights = start;
        v.kernels.waveStepsAndMap(d.grids, 1, table, {37, 9, d.map.data()}, v.slices);
        ASSERT_EQ(c.map, d.map) << v.name << " on " << v.slices.threadCount() << " threads";
    }
}

TEST_F(RainKernelVariants, RenderTopDownFramesLikeTheReference) {
    // Frames seen through a negative stride, as decoded images are: offsets from
    // buffer row 0 run downwards in memory.
    std::mt19937 rng(11);
    const int32_t W = 97, H = 31, columns = W / 2 + 1, rows = H / 2 + 1;
    std::vector<int8_t> cells(2 * size_t(columns) * rows);
    for (int8_t& c : cells) c = rng() % 3 ? int8_t(rng()) : int8_t{0};
    const RainMap map{columns, rows, cells.data()};
    TestFrame in(W, H), expected(W, H);
    in.fillRandom(5);
    expected.fill(0x5A);
    const ptrdiff_t line = stride24(W);
    const auto topDown = [&](TestFrame& f) { return viewTopDown(f.data(), W, H, line); };
    const BlockBounds all{0, INT64_MAX, 0, INT64_MAX};
    rainReferenceKernels().render(topDown(in), topDown(expected), map, all, serialExecutor());
    for (const Variant& v : variants()) {
        TestFrame out(W, H);
        out.fill(0x5A);
        v.kernels.render(topDown(in), topDown(out), map, all, v.slices);
        ASSERT_TRUE(out.guardsIntact());
        ASSERT_EQ(test::firstDifference(expected, out), -1)
            << v.name << " on " << v.slices.threadCount() << " threads";
    }
}

TEST(RainKernels, RenderReadsNothingPastAFrameAllocatedToTheByte) {
    // Widths of whole 4-byte words: rows have no fill bytes, so the last pixel of the
    // last row ends the buffer. Displacements of +127 send every sample there; those
    // of -1 or +1 let the widest stretches reach the rows' last pixels. The address
    // sanitizer sees any read beyond the buffer.
    for (const auto& [width, shift] : {std::pair{16, 127}, std::pair{68, -1}, std::pair{68, 1}}) {
        // An odd height: the widest stretches read the last row too.
        const auto layout = *makeFrameLayout(width, 9, 24).layout;
        std::vector<uint8_t> in(layout.bytes), a(layout.bytes), b(layout.bytes);
        for (size_t i = 0; i < in.size(); ++i) in[i] = uint8_t(i * 13);
        const int32_t columns = width / 2 + 1;
        std::vector<int8_t> cells(2 * size_t(columns) * 5, int8_t(shift));
        const RainMap map{columns, 5, cells.data()};
        const BlockBounds all{0, INT64_MAX, 0, INT64_MAX};
        rainReferenceKernels().render(viewPacked(in.data(), layout), viewPacked(a.data(), layout),
                                      map, all, serialExecutor());
        rainKernelVariants().all().back().table.render(viewPacked(in.data(), layout),
                                                       viewPacked(b.data(), layout), map, all,
                                                       serialExecutor());
        EXPECT_EQ(a, b) << width << " wide, displacements " << shift;
    }
}

// The state evolves over the frames: several hundred of them, through every phase
// change a run of random settings reaches, on 1, 2 and 8 threads at once.
TEST_F(RainKernelVariants, EffectMatchesTheReferenceOverHundredsOfFrames) {
    std::mt19937 rng(7);
    for (int run = 0; run < 8; ++run) {
        const int32_t W = 8 + int32_t(rng() % (run % 2 ? 60 : 200));
        const int32_t H = 8 + int32_t(rng() % 50);
        SCOPED_TRACE(::testing::Message() << "run " << run << " " << W << "x" << H);
        RainEffect ref(rainReferenceKernels());
        std::vector<std::unique_ptr<RainEffect>> fast;
        for (const Variant& v : variants()) {
            fast.push_back(std::make_unique<RainEffect>(v.kernels));
            fast.back()->setSliceExecutor(&v.slices);
        }
        std::vector<RainEffect*> all{&ref};
        for (auto& f : fast) all.push_back(f.get());
        for (RainEffect* r : all) {
            r->seedGenerator(uint32_t(run));
            r->connectInput(W, H);
            r->startStreaming();
        }
        TestFrame in(W, H), a(W, H), b(W, H);
        for (int f = 0; f < 400; ++f) {
            if (f % 50 == 0) {  // new random settings, puts as an application makes them
                const int32_t values[] = {int32_t(rng() % 2),       int32_t(rng() % 12),
                                          int32_t(rng() % 110),     int32_t(rng() % W),
                                          int32_t(rng() % H),       int32_t(rng() % (W + 1)),
                                          int32_t(rng() % (H + 1)), int32_t(rng() % 3)};
                for (RainEffect* r : all) {
                    r->put(kRainRandomRain, values[0]);
                    r->put(kRainWaveSpeed, values[1]);
                    r->put(kRainDensity, values[2]);
                    r->put(kRainRight, values[5]);
                    r->put(kRainBottom, values[6]);
                    r->put(kRainLeft, values[3]);
                    r->put(kRainTop, values[4]);
                    r->put(kRainEffectAreaEnabled, values[7] == 0);
                }
            }
            in.fillRandom(uint32_t(run * 1000 + f));
            ref.transform24(in.view(), a.view());
            for (size_t k = 0; k < fast.size(); ++k) {
                fast[k]->transform24(in.view(), b.view());
                ASSERT_EQ(test::firstDifference(a, b), -1) << "frame " << f << " variant " << k;
            }
        }
    }
}

}  // namespace
}  // namespace zk
