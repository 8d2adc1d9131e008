// Lens kernels that look the source positions up in a LensSourceMap instead of
// refracting every pixel of every frame, rows in slices. Each slice writes only its
// own output rows: the lens part from the map, the rest (input or white) beside it,
// so that every output byte is written once. The fastest kernel reads the map
// recoded as window shuffles (lens_window_program.h) rather than its 4-byte
// offsets. Same bytes as the reference.

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/row_copy.h"
#include "core/target_attributes.h"
#include "effects/lens/lens_kernels.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace zk {
namespace {

// The pixels [begin, end) of one row that lie within its lens span.
struct SpanJob {
    const uint8_t* origin;   // the rectangle's first input pixel, which offsets count from
    const int32_t* offsets;  // the map's row
    uint8_t* dst;            // the output row at the rectangle's first column
    int32_t begin, end;
    // Largest offset from `origin` at which a 4-byte read stays in the input buffer.
    int32_t readLimit;
    // The map's row as window shuffles, for the kernels that use them (else null).
    const LensWindowProgram* windows;
    int32_t row;
};
using SpanFn = void (*)(const SpanJob& job);

inline void copy4(uint8_t* to, const uint8_t* from) {
    uint32_t v;
    std::memcpy(&v, from, 4);
    std::memcpy(to, &v, 4);
}

// One pixel of a span: its source. A pixel that is not the span's last is copied
// as four bytes: the fourth belongs to the next pixel, which is written after it.
inline void spanPixel(const SpanJob& j, int32_t x) {
    const int32_t offset = j.offsets[x];
    uint8_t* d = j.dst + static_cast<size_t>(x) * 3;
    if (x + 1 < j.end && offset <= j.readLimit) {
        copy4(d, j.origin + offset);
    } else {
        std::memcpy(d, j.origin + offset, 3);
    }
}

void spanScalar(const SpanJob& j) {
    for (int32_t x = j.begin; x < j.end; ++x) spanPixel(j, x);
}

#if defined(__x86_64__)

// Eight pixels at a time: the sources are read as two 16-byte windows where they
// lie close together, else as four bytes each; packed to 24 bytes and stored as
// two 16-byte stores whose last four bytes the next group overwrites. Groups with a read near
// the buffer's end, and the last pixels of the span, go pixel by pixel.
ZK_AVX2 void spanAvx2(const SpanJob& j) {
    const __m128i pack = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m256i limit = _mm256_set1_epi32(j.readLimit);
    // Byte 3i + c of a half's packed pixels is byte rel_i + c of its window.
    const __m256i spreadRel = _mm256_setr_epi8(0, 0, 0, 4, 4, 4, 8, 8, 8, 12, 12, 12, 0, 0, 0, 0, 0,
                                               0, 0, 4, 4, 4, 8, 8, 8, 12, 12, 12, 0, 0, 0, 0);
    const __m256i steps = _mm256_setr_epi8(0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 0, 0, 0, 0, 1, 2,
                                           0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 0, 0, 0);
    const auto at = [&](const int32_t* o, int k) {
        int32_t v;
        std::memcpy(&v, j.origin + o[k], 4);
        return v;
    };
    int32_t x = j.begin;
    // The group's second store reaches four bytes past it, into pixels x + 8 and
    // x + 9, which are written later.
    for (; x + 9 < j.end; x += 8) {
        const int32_t* o = j.offsets + x;
        const __m256i offsets = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(o));
        const __m256i bad = _mm256_cmpgt_epi32(offsets, limit);
        if (!_mm256_testz_si256(bad, bad)) {
            for (int k = 0; k < 8; ++k) spanPixel(j, x + k);
            continue;
        }
        uint8_t* d = j.dst + static_cast<size_t>(x) * 3;
        // Sources of each half of four lying at most 13 bytes after the half's
        // first (most groups: the lens steps its source by 0 to 2 pixels): one
        // 16-byte window per half, shuffled straight into the packed pixels.
        const __m256i rel = _mm256_sub_epi32(offsets, _mm256_shuffle_epi32(offsets, 0));
        const int64_t first0 = o[0], first4 = o[4];
        if (_mm256_movemask_epi8(
                _mm256_cmpeq_epi32(_mm256_min_epu32(rel, _mm256_set1_epi32(13)), rel)) == -1 &&
            first0 <= int64_t{j.readLimit} - 12 && first4 <= int64_t{j.readLimit} - 12) {
            const __m256i window = _mm256_set_m128i(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(j.origin + first4)),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(j.origin + first0)));
            const __m256i control = _mm256_add_epi8(_mm256_shuffle_epi8(rel, spreadRel), steps);
            const __m256i packed = _mm256_shuffle_epi8(window, control);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm256_castsi256_si128(packed));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 12),
                             _mm256_extracti128_si256(packed, 1));
            continue;
        }
        const __m128i lo =
            _mm_shuffle_epi8(_mm_setr_epi32(at(o, 0), at(o, 1), at(o, 2), at(o, 3)), pack);
        const __m128i hi =
            _mm_shuffle_epi8(_mm_setr_epi32(at(o, 4), at(o, 5), at(o, 6), at(o, 7)), pack);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), lo);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 12), hi);
    }
    for (; x < j.end; ++x) spanPixel(j, x);
}

// How far ahead of a chunk's window its row's input is asked for: about 50
// chunks at a magnification of 2 (measured best of 256 to 1536).
constexpr ptrdiff_t kPrefetchAhead = 768;

// The window at `at` with its bytes moved as `control` says (0x80: a zero byte).
ZK_SSE41 inline __m128i shuffledWindow(const uint8_t* at, const uint8_t* control) {
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)),
                            _mm_load_si128(reinterpret_cast<const __m128i*>(control)));
}

// A row of the window program: each chunk is its first window shuffled into
// place, ORed with its further windows, and stored whole. Every shuffle yields,
// for each output byte, either its source byte or 0, and each byte gets its
// source from at least one window of its chunk, so the ORs give exactly the
// source bytes; where the last chunk overlaps the one before, both give the same
// bytes. Rows the program does not hold go through `fallback`.
template <SpanFn fallback>
ZK_SSE41 void spanWindows(const SpanJob& j) {
    const LensWindowProgram::Row& row = j.windows->row(j.row);
    if (row.chunks == 0) {
        fallback(j);
        return;
    }
    // Copies of the job's fields, which the stores below could alias.
    const uint8_t* const origin = j.origin;
    const uint8_t* const controls = j.windows->controls();
    uint8_t* const dst = j.dst;
    const LensWindowProgram::Extra* extra = j.windows->extras() + row.firstExtra;
    // A chunk: its first window, ORed with the further ones its control counts.
    const auto chunk = [&](const uint8_t* at, uint16_t control) ZK_SSE41 {
        __m128i v = shuffledWindow(at, controls + (control & ~15u));
        for (unsigned n = control & 15u; n != 0; --n, ++extra)
            v = _mm_or_si128(v, shuffledWindow(origin + extra->base, controls + extra->control));
        return v;
    };
    uint8_t* const first = dst + static_cast<size_t>(j.begin) * 3;
    uint8_t* const last = dst + static_cast<size_t>(j.end) * 3 - LensWindowProgram::kChunk;
    const LensWindowProgram::Step* const steps = j.windows->steps() + row.firstStep;
    const LensWindowProgram::Segment* segment = j.windows->segments() + row.firstSegment;
    const LensWindowProgram::Segment* const segmentsEnd = segment + row.segments;
    for (; segment != segmentsEnd; ++segment) {
        const LensWindowProgram::Step* step = steps + segment->firstChunk;
        const LensWindowProgram::Step* const stepsEnd = step + segment->chunks;
        uint8_t* d = first + LensWindowProgram::kChunk * segment->firstChunk;
        const uint8_t* at = origin + segment->base;
        for (; step != stepsEnd; ++step, d += LensWindowProgram::kChunk) {
            at += step->delta;
            // The hardware does not foresee these reads, which wander over many
            // input rows; asking for the bytes some chunks ahead hides much of
            // their latency when the frame is not in the caches.
            _mm_prefetch(reinterpret_cast<const char*>(at + kPrefetchAhead), _MM_HINT_T0);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), chunk(at, step->control));
        }
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(last),
                     chunk(origin + row.lastBase, row.lastControl));
}

#endif

// Bytes [begin, end) of an output row: the input's bytes or white.
void surroundings(uint8_t* dst, const uint8_t* src, size_t begin, size_t end, bool keep) {
    if (begin >= end) return;
    if (keep)
        copyRowBytes(dst + begin, src + begin, end - begin);
    else
        std::memset(dst + begin, 255, end - begin);
}

// Offset from the rectangle's first input pixel of the last byte at which a
// 4-byte read stays inside the input buffer, within 32 bits.
int32_t readLimitOf(ConstFrameView in, const uint8_t* origin) {
    const uint8_t* highestRow = in.stride > 0 ? in.row(in.height - 1) : in.row(0);
    const ptrdiff_t limit = highestRow + in.rowBytes() - 4 - origin;
    return static_cast<int32_t>(std::clamp<ptrdiff_t>(limit, std::numeric_limits<int32_t>::min(),
                                                      std::numeric_limits<int32_t>::max()));
}

// The output rows of the lens of `rect` from the map, every pixel of the
// rectangle written. With `fillOutside`, the rest of every frame row (fill bytes
// too) and the rows outside the rectangle get the surroundings as well.
struct MapRows {
    ConstFrameView in;
    FrameView out;
    AreaRect rect;
    bool keep, fillOutside;
    const LensSourceMap& map;
    const LensWindowProgram* windows;
    SpanFn span;
    const uint8_t* origin;  // the rectangle's first input pixel
    int32_t readLimit;

    MapRows(ConstFrameView in, FrameView out, AreaRect rect, bool keep, bool fillOutside,
            const LensSourceMap& map, const LensWindowProgram* windows, SpanFn span)
        : in(in),
          out(out),
          rect(rect),
          keep(keep),
          fillOutside(fillOutside),
          map(map),
          windows(windows),
          span(span),
          origin(in.pixel(rect.x0, rect.y0)),
          readLimit(readLimitOf(in, origin)) {}

    // The frame rows the kernel writes.
    int32_t firstRow() const { return fillOutside ? 0 : rect.y0; }
    int32_t endRow() const { return fillOutside ? in.height : rect.y0 + rect.height; }

    // Frame row y.
    void row(int32_t y) const {
        const size_t rowBytes = in.rowBytes();
        const size_t left = static_cast<size_t>(rect.x0) * 3;
        const size_t right = left + static_cast<size_t>(rect.width) * 3;
        const uint8_t* srcRow = in.row(y);
        uint8_t* dstRow = out.row(y);
        const int32_t ry = y - rect.y0;
        if (ry < 0 || ry >= rect.height) {
            surroundings(dstRow, srcRow, 0, rowBytes, keep);
            return;
        }
        if (fillOutside) {
            surroundings(dstRow, srcRow, 0, left, keep);
            surroundings(dstRow, srcRow, right, rowBytes, keep);
        }
        const uint8_t* src = srcRow + left;
        uint8_t* dst = dstRow + left;
        const LensSourceMap::Span s = map.span(ry);
        surroundings(dst, src, 0, static_cast<size_t>(s.begin) * 3, keep);
        surroundings(dst, src, static_cast<size_t>(s.end) * 3, static_cast<size_t>(rect.width) * 3,
                     keep);
        span({origin, map.offsets(ry), dst, s.begin, s.end, readLimit, windows, ry});
    }
    // Rows [begin, end) of the frame.
    void rows(int32_t begin, int32_t end) const {
        for (int32_t y = begin; y < end; ++y) row(y);
    }
};

// With `withoutWindows` given, `span` runs on the map's window program, and
// `withoutWindows` where the program could not be coded, and on the first frame
// of a map: coding the program costs several frames' worth of its savings, which
// a still picture or a setting changed every frame never pays back.
const LensWindowProgram* windowsFor(LensContext& context, bool wanted) {
    return wanted && context.map.reused() ? context.map.windowProgram(context.slices) : nullptr;
}

// The lens of `rect` through the map, made fit first. A map built for this frame
// hands each of its rows to the output as soon as it is computed (while the row
// is in the cache); the rows outside the rectangle follow. False where the map
// could not be had.
template <SpanFn span, SpanFn withoutWindows>
bool lensThroughMap(ConstFrameView in, FrameView out, AreaRect rect, bool keep, bool fillOutside,
                    int32_t refraction, LensContext& context) {
    LensSourceMap& map = context.map;
    const MapRows firstFrame(in, out, rect, keep, fillOutside, map, nullptr, withoutWindows);
    const LensSourceMap::RowSink sink{[](void* rows, int32_t y) {
                                          const MapRows& r = *static_cast<const MapRows*>(rows);
                                          r.row(r.rect.y0 + y);
                                      },
                                      const_cast<MapRows*>(&firstFrame)};
    if (!map.prepare(rect.width, rect.height, refraction, in.stride, context.slices, cpuFeatures(),
                     sink))
        return false;
    if (!map.reused()) {
        if (fillOutside) {  // the rows above and below the rectangle
            const int32_t below = rect.y0, above = in.height - rect.y0 - rect.height;
            context.slices.run(below + above, [&](int32_t begin, int32_t end) {
                for (int32_t i = begin; i < end; ++i)
                    firstFrame.row(i < below ? i : i - below + rect.y0 + rect.height);
            });
        }
        return true;
    }
    const LensWindowProgram* windows = windowsFor(context, span != withoutWindows);
    const MapRows rows(in, out, rect, keep, fillOutside, map, windows,
                       windows ? span : withoutWindows);
    context.slices.run(rows.endRow() - rows.firstRow(), [&](int32_t begin, int32_t end) {
        rows.rows(rows.firstRow() + begin, rows.firstRow() + end);
    });
    return true;
}

template <SpanFn span, SpanFn withoutWindows = span>
void lensWholeFrameMapped(ConstFrameView in, FrameView out, LensParams params,
                          LensContext& context) {
    if (!lensThroughMap<span, withoutWindows>(in, out, AreaRect{0, 0, in.width, in.height},
                                              params.keepSurroundings, false, params.refraction,
                                              context))
        lensReferenceKernels().wholeFrame(in, out, params, context);
}

template <SpanFn span, SpanFn withoutWindows = span>
void lensEffectAreaMapped(ConstFrameView in, FrameView out, AreaRect area, LensParams params,
                          LensContext& context) {
    if (area.width < 1 || area.height < 1) {
        fillLensSurroundings(in, out, params.keepSurroundings, context.slices);
        return;
    }
    if (!lensThroughMap<span, withoutWindows>(in, out, area, params.keepSurroundings, true,
                                              params.refraction, context))
        lensReferenceKernels().effectArea(in, out, area, params, context);
}

}  // namespace

const KernelVariants<LensKernels>& lensKernelVariants() {
    static const KernelVariants<LensKernels> variants = [] {
        KernelVariants<LensKernels> v(lensReferenceKernels());
        v.add("portable", 0,
              {&lensWholeFrameMapped<&spanScalar>, &lensEffectAreaMapped<&spanScalar>});
#if defined(__x86_64__)
        v.add("avx2", kCpuAvx2,
              {&lensWholeFrameMapped<&spanAvx2>, &lensEffectAreaMapped<&spanAvx2>});
        v.add("sse4.1-windows", kCpuSse41,
              {&lensWholeFrameMapped<&spanWindows<&spanScalar>, &spanScalar>,
               &lensEffectAreaMapped<&spanWindows<&spanScalar>, &spanScalar>});
        // The same with the AVX2 spans for what the program leaves to the map (the
        // first frame of every map among it).
        v.add("avx2-windows", kCpuSse41 | kCpuAvx2,
              {&lensWholeFrameMapped<&spanWindows<&spanAvx2>, &spanAvx2>,
               &lensEffectAreaMapped<&spanWindows<&spanAvx2>, &spanAvx2>});
#endif
        return v;
    }();
    return variants;
}

const LensKernels& lensKernels() {
    return lensKernelVariants().selected();
}

}  // namespace zk
