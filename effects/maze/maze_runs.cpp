#include "effects/maze/maze_runs.h"

#include <atomic>
#include <cmath>
#include <limits>

#include "core/cpu_features.h"
#include "core/frame_slices.h"
#include "core/target_attributes.h"
#include "effects/maze/maze_blend.h"
#include "effects/maze/maze_row_runs.h"
#include "effects/maze/maze_run_blend.h"
#include "effects/maze/maze_wedge.h"
#include "effects/maze/maze_wedge_finder.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace zk::maze {

namespace {

constexpr double kWeightScale = 4194304.0;  // 2^22
constexpr int32_t kWeightOne = 1 << 22;

}  // namespace

bool pairWeightFits(double r) {
    return r >= 0.0 && r <= 1.0 + 0x1p-23;
}

namespace {

// The pair form of W = round(r × 2^22), `kept` saying keepsEqualBytes(r).
uint32_t pairWeightFrom(int32_t W, bool kept) {
    int32_t lo = W & 127;
    if (kept)
        lo += 1 << 14;
    else if (W == kWeightOne)
        lo = 128;                      // keeps hi inside 16 bits
    const int32_t hi = (W - lo) >> 7;  // exact: W − lo is a multiple of 2^7
    return static_cast<uint32_t>(static_cast<uint16_t>(lo)) |
           static_cast<uint32_t>(static_cast<uint16_t>(hi)) << 16;
}

}  // namespace

uint32_t pairWeightOf(double r) {
    // W ≤ 2^22 for r ≤ 1 + 2^−23 (a tie at 2^22 + 1/2 rounds to the even 2^22).
    return pairWeightFrom(static_cast<int32_t>(std::nearbyint(r * kWeightScale)),
                          keepsEqualBytes(r));
}

#if defined(__x86_64__)

namespace {

// Offsets are 32-bit: frames whose bytes do not fit go to the reference.
bool offsetsFit(ConstFrameView in) {
    const int64_t span = static_cast<int64_t>(in.height) * (in.stride < 0 ? -in.stride : in.stride);
    return span < std::numeric_limits<int32_t>::max();
}

// Offset from buffer row 0 one past the last byte of the input buffer.
ptrdiff_t readEnd(ConstFrameView in) {
    const ptrdiff_t lastRow = in.stride > 0 ? static_cast<ptrdiff_t>(in.height - 1) * in.stride : 0;
    return lastRow + static_cast<ptrdiff_t>(in.rowBytes());
}

// The pair weights of columns 0 .. count − 1 of a row, r = sqrt(dx × dx + dy × dy)
// with dx = columnDx[i], four at a time, as pairWeightOf gives them: the same
// IEEE square roots, and round(r × 2^22) in the current mode, as nearbyint. False,
// with the row unfinished, when a weight does not fit the pair form.
ZK_AVX2 bool pairWeightsOfRow(const double* columnDx, double dy, int32_t count, uint32_t* out) {
    const __m256d dy2 = _mm256_set1_pd(dy * dy);
    int32_t x = 0;
    for (; x + 4 <= count; x += 4) {
        const __m256d dx = _mm256_loadu_pd(columnDx + x);
        const __m256d r = _mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(dx, dx), dy2));
        const __m256d fits =
            _mm256_and_pd(_mm256_cmp_pd(r, _mm256_setzero_pd(), _CMP_GE_OQ),
                          _mm256_cmp_pd(r, _mm256_set1_pd(1.0 + 0x1p-23), _CMP_LE_OQ));
        if (_mm256_movemask_pd(fits) != 0xF) return false;
        // keepsEqualBytes, here where r lies in [0, 1 + 2^−23].
        const __m256d one = _mm256_set1_pd(1.0);
        const __m256d rounded = _mm256_add_pd(_mm256_sub_pd(_mm256_sub_pd(one, r), one), r);
        const __m256d kept =
            _mm256_and_pd(_mm256_cmp_pd(r, one, _CMP_LE_OQ),
                          _mm256_or_pd(_mm256_cmp_pd(r, _mm256_set1_pd(0.5), _CMP_GE_OQ),
                                       _mm256_cmp_pd(rounded, _mm256_setzero_pd(), _CMP_GE_OQ)));
        const int keptLanes = _mm256_movemask_pd(kept);
        // pairWeightFrom, lane by lane.
        const __m128i W = _mm256_cvtpd_epi32(_mm256_round_pd(
            _mm256_mul_pd(r, _mm256_set1_pd(kWeightScale)), _MM_FROUND_CUR_DIRECTION));
        const __m128i keptMask =
            _mm_cmpgt_epi32(_mm_and_si128(_mm_set1_epi32(keptLanes), _mm_setr_epi32(1, 2, 4, 8)),
                            _mm_setzero_si128());
        const __m128i low = _mm_and_si128(W, _mm_set1_epi32(127));
        const __m128i whole = _mm_cmpeq_epi32(W, _mm_set1_epi32(kWeightOne));
        __m128i lo = _mm_blendv_epi8(low, _mm_set1_epi32(128), whole);
        lo = _mm_blendv_epi8(lo, _mm_add_epi32(low, _mm_set1_epi32(1 << 14)), keptMask);
        const __m128i hi = _mm_srai_epi32(_mm_sub_epi32(W, lo), 7);
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(out + x),
            _mm_or_si128(_mm_and_si128(lo, _mm_set1_epi32(0xFFFF)), _mm_slli_epi32(hi, 16)));
    }
    for (; x < count; ++x) {
        const double r = WedgeGeometry::weightOf(columnDx[x], dy);
        if (!pairWeightFits(r)) return false;
        out[x] = pairWeightOf(r);
    }
    return true;
}

// Runs, last offsets and pair weights of the rectangle; the weights are left
// empty when one does not fit the pair form.
void buildRunMap(ConstFrameView in, const WedgeRect& rect, MazeParams params, MazeMap& map,
                 SliceExecutor& slices) {
    const int32_t w = rect.xEnd - rect.xBegin;
    const int32_t h = rect.yEnd - rect.yBegin;
    const int32_t tail = std::min(w, kTailPixels);
    const WedgeGeometry geometry(rect, params);
    const WedgeFinder finder(geometry, params.divisions);
    map.sampleOffset = {};
    map.weight = {};
    map.fixedWeight = {};
    map.rowRuns.resize(static_cast<size_t>(h));
    map.tailOffsets.resize(static_cast<size_t>(h) * tail);
    const MazeMap::WeightsKey weightsKey{w, h, kRunsForm};
    const bool keepWeights = map.weightsKey == weightsKey;
    map.weightsKey = {};
    if (!keepWeights)
        map.pairWeights.resize(static_cast<size_t>(w) * static_cast<size_t>(h / 2 + 1));
    map.columnDx.resize(static_cast<size_t>(w));
    map.rowDy.resize(static_cast<size_t>(h));
    for (int32_t x = rect.xBegin; x < rect.xEnd; ++x)
        map.columnDx[x - rect.xBegin] = geometry.columnOffset(x);
    for (int32_t j = 0; j < h; ++j) map.rowDy[j] = geometry.rowOffset(rect.yBegin + j);
    std::atomic<bool> weightsFit = true;
    // Offsets count from buffer row 0 (negative for a negative stride).
    const SamplePlace place{in.pixel(rect.originX, rect.originY) - in.base, in.stride};
    slices.run(h, [&](int32_t begin, int32_t end) {
        int32_t rowWedge = 0;  // of the first pixel of the row before
        for (int32_t j = begin; j < end; ++j) {
            const int32_t y = rect.yBegin + j;
            const double dy = geometry.rowOffset(y);
            std::vector<MazeMap::Run>& runs = map.rowRuns[j];
            rowRuns(finder, rect, place, y, dy, rowWedge, runs);
            int32_t* tailOffsets = map.tailOffsets.data() + static_cast<ptrdiff_t>(j) * tail;
            for (int32_t x = w - tail; x < w; ++x) tailOffsets[x - (w - tail)] = offsetAt(runs, x);
            // Rows j and h − j, and columns x and their mirrors, have equal weights
            // (maze_mapped.cpp): weights are kept for rows 0 .. h / 2.
            if (j > h / 2 || keepWeights) continue;
            // Column x > w / 2 has the weight of column w − x.
            uint32_t* weights = map.pairWeights.data() + static_cast<size_t>(j) * w;
            if (!pairWeightsOfRow(map.columnDx.data(), dy, w / 2 + 1, weights)) {
                weightsFit = false;
                continue;
            }
            for (int32_t x = w / 2 + 1; x < w; ++x) weights[x] = weights[w - x];
        }
    });
    if (!weightsFit) map.pairWeights = {};
    map.weightsKey = weightsKey;
}

// Which vector lane holds which byte's weight. The 16 bytes of chunk part c are
// widened to 16-bit lanes (bytes 0 .. 7 in the low 128 bits, 8 .. 15 in the high)
// and interleaved into 32-bit lanes, unpacklo taking bytes 0 .. 3 and 8 .. 11,
// unpackhi 4 .. 7 and 12 .. 15. Part c reads the weights of pixels 4c .. 4c + 7.
struct LaneIndex {
    alignas(32) int32_t pixel[3][2][8];
};
constexpr LaneIndex kLaneIndex = [] {
    LaneIndex index{};
    for (int c = 0; c < 3; ++c)
        for (int half = 0; half < 2; ++half)
            for (int k = 0; k < 8; ++k) {
                const int byte = (half != 0 ? 4 : 0) + (k < 4 ? k : k + 4);
                index.pixel[c][half][k] = (16 * c + byte) / kBytesPerPixel - 4 * c;
            }
    return index;
}();

// One 16-byte part of a chunk: d = P − Q per byte in 32-bit lanes as (d, d × 2^7)
// (d = 0 as (1, 0)); one multiply-add with the pair weights gives T = d × W, and
// the byte is Q + floor(T / 2^22) unless the fraction of T is unsure.
//
// Why this is the reference's byte: X = Q + d × r is the exact blend, and the
// reference's v = fl(fl(P × r) + fl(Q × fl(1 − r))) lies within 10^−13 of it
// (maze_blend.cpp). |W − r × 2^22| ≤ 1/2, so |T − d × r × 2^22| ≤ 127.5. When the
// fraction of T (mod 2^22) lies in [256, 2^22 − 256), d × r lies more than 128 ×
// 2^−22 from any integer and floor(d × r) = floor(T / 2^22); X and v then lie in
// the same open unit interval (Q + floor(d × r), + 1), which lies in [0, 256)
// because X is a blend of two bytes (or, for r up to 1 + 2^−23, within 2^−15 of
// one, which the margin covers): trunc(v) = Q + floor(T / 2^22). For d = 0 the
// lane holds lo: at least 2^14 (sure, 0 added) where the weight keeps equal bytes,
// below 256 (unsure) where it may not.
struct PartProducts {
    __m256i q;       // the pixel bytes in 16-bit lanes
    __m256i t0, t1;  // T of bytes 0 .. 3 and 8 .. 11, of 4 .. 7 and 12 .. 15
};

ZK_AVX2 inline PartProducts partProducts(__m128i samples, const uint8_t* pixels, __m256i weights,
                                         int part) {
    const __m256i p = _mm256_cvtepu8_epi16(samples);
    const __m256i q =
        _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels)));
    const __m256i d = _mm256_sub_epi16(p, q);
    const __m256i lo = _mm256_sub_epi16(d, _mm256_cmpeq_epi16(d, _mm256_setzero_si256()));
    const __m256i hi = _mm256_slli_epi16(d, 7);
    const auto* index = reinterpret_cast<const __m256i*>(kLaneIndex.pixel[part]);
    return {q,
            _mm256_madd_epi16(_mm256_unpacklo_epi16(lo, hi),
                              _mm256_permutevar8x32_epi32(weights, _mm256_load_si256(index))),
            _mm256_madd_epi16(_mm256_unpackhi_epi16(lo, hi),
                              _mm256_permutevar8x32_epi32(weights, _mm256_load_si256(index + 1)))};
}

// T + 2^8 with the fraction bits that decide it: zero where the fraction is unsure.
ZK_AVX2 inline __m256i decidingBits(__m256i t) {
    return _mm256_and_si256(_mm256_add_epi32(t, _mm256_set1_epi32(256)),
                            _mm256_set1_epi32((1 << 22) - 512));
}

// The part's 16 bytes in 16-bit lanes; `sure` falls to 0 in a lane that is unsure.
ZK_AVX2 inline __m256i blendPart(__m128i samples, const uint8_t* pixels, __m256i weights, int part,
                                 __m256i& sure) {
    const PartProducts t = partProducts(samples, pixels, weights, part);
    sure = _mm256_min_epu32(sure, decidingBits(t.t0));
    sure = _mm256_min_epu32(sure, decidingBits(t.t1));
    const __m256i n = _mm256_packs_epi32(_mm256_srai_epi32(t.t0, 22), _mm256_srai_epi32(t.t1, 22));
    return _mm256_add_epi16(t.q, n);
}

const __m256i* weightsAt(const uint32_t* weights) {
    return reinterpret_cast<const __m256i*>(weights);
}

// Four bytes of a chunk as doubles.
ZK_AVX2 inline __m256d fourBytes(const uint8_t* at) {
    int32_t bytes;
    __builtin_memcpy(&bytes, at, 4);
    return _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(bytes)));
}

// Bytes 4v .. 4v + 3 of a chunk blended as blendPixel does, r and s = 1 − r
// holding the weights of the four pixels 4g .. 4g + 3 that those bytes lie in
// (g = v / 3: a group of four pixels is twelve bytes, three groups of four
// bytes); `lanes` picks each byte's pixel.
template <int lanes>
ZK_AVX2 inline __m128i blendFourBytes(const uint8_t* samples, const uint8_t* pixels, __m256d r,
                                      __m256d s) {
    const __m256d P = fourBytes(samples);
    const __m256d Q = fourBytes(pixels);
    return _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(P, _mm256_permute4x64_pd(r, lanes)),
                                             _mm256_mul_pd(Q, _mm256_permute4x64_pd(s, lanes))));
}

// A chunk with an unsure byte, every byte by the exact blend: the weights are
// sqrt(dx × dx + dy × dy), and each byte is trunc(P × r + Q × fl(1 − r)) with the
// same IEEE operations as blendPixel, four bytes a step. The values lie in
// [0, 256) (r ≤ 1 + 2^−23), so the saturating packs keep them as they are.
ZK_AVX2 __attribute__((noinline)) void blendChunkExact(const uint8_t* samples, const ChunkRow& row,
                                                       int32_t x) {
    const __m256d dy2 = _mm256_set1_pd(row.dy * row.dy);
    const uint8_t* pixels = row.src + kBytesPerPixel * x;
    __m128i bytes[12];  // bytes 4v .. 4v + 3 as 32-bit lanes
    for (int g = 0; g < 4; ++g) {
        const __m256d dx = _mm256_loadu_pd(row.columnDx + x + 4 * g);
        const __m256d r = _mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(dx, dx), dy2));
        const __m256d s = _mm256_sub_pd(_mm256_set1_pd(1.0), r);
        const uint8_t* p = samples + 12 * g;
        const uint8_t* q = pixels + 12 * g;
        // Bytes 0 .. 3 lie in pixels 0, 0, 0, 1; 4 .. 7 in 1, 1, 2, 2; 8 .. 11 in 2, 3, 3, 3.
        bytes[3 * g] = blendFourBytes<0x40>(p, q, r, s);
        bytes[3 * g + 1] = blendFourBytes<0xA5>(p + 4, q + 4, r, s);
        bytes[3 * g + 2] = blendFourBytes<0xFE>(p + 8, q + 8, r, s);
    }
    uint8_t* dst = row.dst + kBytesPerPixel * x;
    for (int c = 0; c < 3; ++c)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16 * c),
                         _mm_packus_epi16(_mm_packus_epi32(bytes[4 * c], bytes[4 * c + 1]),
                                          _mm_packus_epi32(bytes[4 * c + 2], bytes[4 * c + 3])));
}

// Pixels x .. x + 15 of the row from the 48 sample bytes at `samples`.
ZK_AVX2 inline void blendChunkFrom(const uint8_t* samples, const ChunkRow& row, int32_t x) {
    const auto* parts = reinterpret_cast<const __m128i*>(samples);
    const __m128i s0 = _mm_loadu_si128(parts);
    const __m128i s1 = _mm_loadu_si128(parts + 1);
    const __m128i s2 = _mm_loadu_si128(parts + 2);
    const uint8_t* pixels = row.src + kBytesPerPixel * x;
    const uint32_t* weights = row.weights + x;
    __m256i sure = _mm256_set1_epi32(-1);
    const __m256i o0 = blendPart(s0, pixels, _mm256_loadu_si256(weightsAt(weights)), 0, sure);
    const __m256i o1 =
        blendPart(s1, pixels + 16, _mm256_loadu_si256(weightsAt(weights + 4)), 1, sure);
    const __m256i o2 =
        blendPart(s2, pixels + 32, _mm256_loadu_si256(weightsAt(weights + 8)), 2, sure);
    uint8_t* dst = row.dst + kBytesPerPixel * x;
    // packus interleaves the 128-bit halves; the permute puts the bytes in order.
    const __m256i first = _mm256_permute4x64_epi64(_mm256_packus_epi16(o0, o1), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), first);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 32),
                     _mm_packus_epi16(_mm256_castsi256_si128(o2), _mm256_extracti128_si256(o2, 1)));
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(sure, _mm256_setzero_si256())) != 0)
        blendChunkExact(samples, row, x);
}

// The same from samples in three 16-byte parts, through memory: the slow path then
// reads them again instead of the fast one keeping them in registers.
ZK_AVX2 inline void blendChunk(__m128i s0, __m128i s1, __m128i s2, const ChunkRow& row, int32_t x) {
    alignas(16) uint8_t samples[kChunkBytes];
    _mm_store_si128(reinterpret_cast<__m128i*>(samples), s0);
    _mm_store_si128(reinterpret_cast<__m128i*>(samples + 16), s1);
    _mm_store_si128(reinterpret_cast<__m128i*>(samples + 32), s2);
    blendChunkFrom(samples, row, x);
}

}  // namespace
}  // namespace zk::maze

#define ZK_MAZE_WALK ZK_AVX2
#include "effects/maze/maze_run_walk.h"
#undef ZK_MAZE_WALK

namespace zk::maze {
namespace {

// False, with nothing written, when a weight does not fit the pair form (never for
// weights inside the rectangle, which are at most 1 and a rounding).
// An effect area moved without changing size samples the same area-local
// positions with the same weights: only the offsets move, all by the offset
// between the two areas' first pixels, and stay inside the buffer.
bool shiftsMovedArea(MazeMap& map, const MazeMap::Key& key) {
    MazeMap::Key moved = map.key;
    moved.x0 = key.x0;
    moved.y0 = key.y0;
    if (!map.valid || !key.area || !(moved == key)) return false;
    const auto delta = static_cast<int32_t>((int64_t{key.y0} - map.key.y0) * key.stride +
                                            (int64_t{key.x0} - map.key.x0) * kBytesPerPixel);
    for (std::vector<MazeMap::Run>& runs : map.rowRuns)
        for (MazeMap::Run& run : runs) run.sample += delta;
    for (int32_t& offset : map.tailOffsets) offset += delta;
    map.key = key;
    return true;
}

bool transformRuns(RunRowFn blendRow, ConstFrameView in, FrameView out, const WedgeRect& rect,
                   MazeMap::Key key, MazeParams params, MazeContext& context) {
    MazeMap& map = context.map;
    key.form = kRunsForm;
    if (!(map.valid && map.key == key) && !shiftsMovedArea(map, key)) {
        map.valid = false;
        buildRunMap(in, rect, params, map, context.slices);
        map.key = key;
        map.valid = true;
    }
    if (map.pairWeights.empty()) return false;
    const int32_t w = rect.xEnd - rect.xBegin;
    const int32_t h = rect.yEnd - rect.yBegin;
    const int32_t tail = std::min(w, kTailPixels);
    const ptrdiff_t end = readEnd(in);
    const ptrdiff_t firstByte =
        in.stride < 0 ? static_cast<ptrdiff_t>(in.height - 1) * in.stride : 0;
    context.slices.run(h, [&](int32_t begin, int32_t last) {
        for (int32_t j = begin; j < last; ++j) {
            const int32_t y = rect.originY + rect.yBegin + j;
            const int32_t weightRow = j <= h / 2 ? j : h - j;
            const RunRow row{
                {in.pixel(rect.originX + rect.xBegin, y), out.pixel(rect.originX + rect.xBegin, y),
                 map.pairWeights.data() + static_cast<size_t>(weightRow) * w, map.columnDx.data(),
                 map.rowDy[j]},
                in.base,
                firstByte,
                end,
                w,
                &map.rowRuns[j],
                map.tailOffsets.data() + static_cast<size_t>(j) * tail};
            blendRow(row);
        }
    });
    return true;
}

}  // namespace

void wholeFrameRuns(RunRowFn blendRow, ConstFrameView in, FrameView out, int32_t x0, int32_t x1,
                    int32_t y0, int32_t y1, MazeParams params, MazeContext& context) {
    if (!offsetsFit(in))
        return mazeReferenceKernels().wholeFrame(in, out, x0, x1, y0, y1, params, context);
    if (y0 >= y1 || x0 >= x1) return;
    const MazeMap::Key key{in.width, in.height, in.stride, x0, y0,
                           x1 - x0,  y1 - y0,   false,     0,  params};
    if (!transformRuns(blendRow, in, out, wholeFrameRect(x0, x1, y0, y1, in.width, in.height), key,
                       params, context))
        mazeReferenceKernels().wholeFrame(in, out, x0, x1, y0, y1, params, context);
}

void effectAreaRuns(RunRowFn blendRow, ConstFrameView in, FrameView out, AreaRect area,
                    MazeParams params, MazeContext& context) {
    if (!offsetsFit(in)) return mazeReferenceKernels().effectArea(in, out, area, params, context);
    copyFrameSliced(in, out, context.slices);
    if (area.height < 1 || area.width <= 0) return;
    const MazeMap::Key key{in.width,   in.height,   in.stride, area.x0, area.y0,
                           area.width, area.height, true,      0,       params};
    if (!transformRuns(blendRow, in, out, areaRect(area), key, params, context))
        mazeReferenceKernels().effectArea(in, out, area, params, context);
}

void mazeWholeFrameRunsAvx2(ConstFrameView in, FrameView out, int32_t x0, int32_t x1, int32_t y0,
                            int32_t y1, MazeParams params, MazeContext& context) {
    wholeFrameRuns(&blendRunRow, in, out, x0, x1, y0, y1, params, context);
}

void mazeEffectAreaRunsAvx2(ConstFrameView in, FrameView out, AreaRect area, MazeParams params,
                            MazeContext& context) {
    effectAreaRuns(&blendRunRow, in, out, area, params, context);
}

void blendRunChunkAvx2(const uint8_t* samples, const uint8_t* pixels, const uint32_t* weights,
                       const double* columnDx, double dy, uint8_t* out) {
    blendChunkFrom(samples, {pixels, out, weights, columnDx, dy}, 0);
}

#endif

}  // namespace zk::maze
