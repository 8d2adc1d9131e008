// The frame-level steps around the kernels: placing the map over the frame and
// walking the rows of a rectangle with three rolling rows of heights, either in
// order on one thread or in parallel slices.

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "effects/bumpmap/bumpmap_kernels.h"

namespace zk {

BumpPlacement placeBumpMapAt(int32_t mapWidth, int32_t mapHeight, int32_t xOffset, int32_t yOffset,
                             int32_t width, int32_t height) {
    // 64-bit: a restored offset may be any 32-bit value.
    BumpPlacement p;
    p.columns = mapWidth;
    p.rows = mapHeight;
    p.dstColumn = xOffset;
    p.dstRow = yOffset;
    if (xOffset < 0) {
        p.srcColumn = -int64_t{xOffset};
        p.columns += xOffset;
        p.dstColumn = 0;
    }
    if (yOffset < 0) {
        p.srcRow = -int64_t{yOffset};
        p.rows += yOffset;
        p.dstRow = 0;
    }
    p.rows = std::min<int64_t>(height - p.dstRow, p.rows);
    p.columns = std::min<int64_t>(width - p.dstColumn, p.columns);
    return p;
}

void placeBumpMap(ConstFrameView map, int32_t xOffset, int32_t yOffset, FrameView bump) {
    // Flat white: the highest height wherever the map does not reach.
    for (int32_t y = 0; y < bump.height; ++y) std::memset(bump.row(y), 255, bump.rowBytes());
    const BumpPlacement p =
        placeBumpMapAt(map.width, map.height, xOffset, yOffset, bump.width, bump.height);
    if (p.empty()) return;
    for (int64_t i = 0; i < p.rows; ++i)
        std::memcpy(
            bump.pixel(static_cast<int32_t>(p.dstColumn), static_cast<int32_t>(p.dstRow + i)),
            map.pixel(static_cast<int32_t>(p.srcColumn), static_cast<int32_t>(p.srcRow + i)),
            static_cast<size_t>(p.columns) * 3);
}

void shadeBumpRect(ConstFrameView in, FrameView out, ConstFrameView bump, AreaRect rect,
                   const BumpLighting& light, int32_t ambient, const BumpMapKernels& kernels,
                   uint8_t* workRows) {
    const int32_t w = rect.width, h = rect.height;
    if (w < 1 || h < 1) return;
    const auto loadRow = [&](int32_t y, uint8_t* heights) {
        kernels.greyRow(bump.pixel(rect.x0, rect.y0 + y), w, light.heights.data(), heights);
    };
    // The first row's previous row is the last one, the last row's next row the first.
    uint8_t* previous = workRows;
    uint8_t* current = workRows + w;
    uint8_t* next = workRows + 2 * static_cast<ptrdiff_t>(w);
    loadRow(h - 1, previous);
    loadRow(0, current);
    loadRow(1 % h, next);
    for (int32_t y = 0; y < h; ++y) {
        kernels.shadeRow(in.pixel(rect.x0, rect.y0 + y), out.pixel(rect.x0, rect.y0 + y), w,
                         previous, current, next, light, ambient);
        if (y + 1 == h) break;
        std::swap(previous, current);  // previous takes current's place,
        std::swap(current, next);      // current takes next's, next reuses the oldest row
        loadRow((y + 2) % h, next);
    }
}

bool BumpWork::reserve(std::unique_ptr<uint8_t[]>& block, size_t& held, size_t bytes) {
    if (bytes <= held) return true;
    block.reset(new (std::nothrow) uint8_t[bytes]);
    held = block ? bytes : 0;
    return block != nullptr;
}

bool shadeBumpFramePlaced(const BumpFrame& f, const BumpMapKernels& kernels,
                          SliceExecutor& /*slices*/, BumpWork& work) {
    const LayoutResult made = makeFrameLayout(f.in.width, f.in.height, 24);
    if (!made.layout || !work.reserveBump(made.layout->bytes) ||
        !work.reserveRows(3 * static_cast<size_t>(std::max(f.rect.width, 1))))
        return false;
    const FrameView bump{work.bump(), f.in.width, f.in.height,
                         static_cast<ptrdiff_t>(made.layout->stride), 3};
    copyFrame(f.in, f.out);
    placeBumpMap(f.map, f.xOffset, f.yOffset, bump);
    shadeBumpRect(f.in, f.out, bump, f.rect, f.light, f.ambient, kernels, work.rows());
    return true;
}

namespace {

// Slices per thread, so that rows of uneven cost still balance, and the fewest rows
// a slice takes: each slice converts two rows more than it shades.
constexpr int32_t kSlicesPerThread = 4;
constexpr int32_t kMinRowsPerSlice = 4;

int32_t sliceCount(int threads, int32_t rows) {
    if (threads <= 1) return 1;
    return std::clamp<int32_t>(rows / kMinRowsPerSlice, 1, threads * kSlicesPerThread);
}

// Slices copying the rows above and below the rectangle: copying is cheap, so they
// take more rows each.
constexpr int32_t kMinCopyRowsPerSlice = 32;

int32_t copySliceCount(int threads, int32_t rows) {
    if (rows < 1) return 0;
    if (threads <= 1) return 1;
    return std::clamp<int32_t>(rows / kMinCopyRowsPerSlice, 1, threads * kSlicesPerThread);
}

// The heights of one row of the rectangle, converted from the map source where the
// placed map covers it and flat white elsewhere, as the placed bump source would hold.
class SourceRows {
  public:
    SourceRows(const BumpFrame& f, const BumpMapKernels& kernels)
        : f_(f),
          greyRow_(kernels.greyRow),
          p_(placeBumpMapAt(f.map.width, f.map.height, f.xOffset, f.yOffset, f.in.width,
                            f.in.height)) {
        static constexpr uint8_t kWhite[3] = {255, 255, 255};
        greyRow_(kWhite, 1, f.light.heights.data(), &white_);
    }

    void load(int32_t y, uint8_t* heights) const {
        const int64_t row = int64_t{f_.rect.y0} + y;
        const int64_t x0 = f_.rect.x0, x1 = x0 + f_.rect.width;
        int64_t a = x1, b = x1;  // the columns the map covers in this row
        if (!p_.empty() && row >= p_.dstRow && row < p_.dstRow + p_.rows) {
            a = std::max(x0, p_.dstColumn);
            b = std::min(x1, p_.dstColumn + p_.columns);
        }
        if (a >= b) {
            std::memset(heights, white_, static_cast<size_t>(x1 - x0));
            return;
        }
        std::memset(heights, white_, static_cast<size_t>(a - x0));
        greyRow_(f_.map.pixel(static_cast<int32_t>(p_.srcColumn + (a - p_.dstColumn)),
                              static_cast<int32_t>(p_.srcRow + (row - p_.dstRow))),
                 static_cast<int32_t>(b - a), f_.light.heights.data(), heights + (a - x0));
        std::memset(heights + (b - x0), white_, static_cast<size_t>(x1 - b));
    }

  private:
    const BumpFrame& f_;
    BumpGreyRowKernel greyRow_;
    BumpPlacement p_;
    uint8_t white_ = 0;
};

// Copies the bytes of frame row y left and right of the rectangle, fill bytes included.
void copyBeside(const BumpFrame& f, int32_t y) {
    const size_t rowBytes = f.in.rowBytes();
    const size_t left = static_cast<size_t>(f.rect.x0) * 3;
    const size_t right = (static_cast<size_t>(f.rect.x0) + static_cast<size_t>(f.rect.width)) * 3;
    std::memcpy(f.out.row(y), f.in.row(y), left);
    std::memcpy(f.out.row(y) + right, f.in.row(y) + right, rowBytes - right);
}

// Shades rows y0 .. y1 - 1 of the rectangle with three rows of its own.
void shadeRows(const BumpFrame& f, const BumpMapKernels& kernels, const SourceRows& source,
               int32_t y0, int32_t y1, uint8_t* rows) {
    if (y0 >= y1) return;
    const int32_t w = f.rect.width, h = f.rect.height;
    uint8_t* previous = rows;
    uint8_t* current = rows + w;
    uint8_t* next = rows + 2 * static_cast<ptrdiff_t>(w);
    source.load(y0 == 0 ? h - 1 : y0 - 1, previous);
    source.load(y0, current);
    source.load(y0 + 1 == h ? 0 : y0 + 1, next);
    for (int32_t y = y0; y < y1; ++y) {
        copyBeside(f, f.rect.y0 + y);
        kernels.shadeRow(f.in.pixel(f.rect.x0, f.rect.y0 + y),
                         f.out.pixel(f.rect.x0, f.rect.y0 + y), w, previous, current, next, f.light,
                         f.ambient);
        if (y + 1 == y1) break;
        std::swap(previous, current);
        std::swap(current, next);
        source.load(y + 2 >= h ? y + 2 - h : y + 2, next);
    }
}

}  // namespace

bool shadeBumpFrameSliced(const BumpFrame& f, const BumpMapKernels& kernels, SliceExecutor& slices,
                          BumpWork& work) {
    const int32_t w = f.rect.width, h = f.rect.height;
    if (w < 1 || h < 1) {
        copyFrame(f.in, f.out);
        return true;
    }
    const int threads = slices.threadCount();
    const int32_t shadeCount = sliceCount(threads, h);
    const int32_t copyCount = copySliceCount(threads, f.in.height - h);
    const size_t perSlice = 3 * static_cast<size_t>(w);
    if (!work.reserveRows(perSlice * static_cast<size_t>(shadeCount))) return false;
    const struct Job {
        const BumpFrame& f;
        const BumpMapKernels& kernels;
        SourceRows source;
        int32_t shadeCount, copyCount;
        size_t perSlice;
        uint8_t* rows;

        void run(int32_t begin, int32_t end) const {
            for (int32_t s = begin; s < end; ++s) {
                if (s < shadeCount) {
                    const int64_t h = f.rect.height;
                    shadeRows(f, kernels, source, static_cast<int32_t>(h * s / shadeCount),
                              static_cast<int32_t>(h * (s + 1) / shadeCount),
                              rows + perSlice * static_cast<size_t>(s));
                } else {
                    copyOutside(s - shadeCount);
                }
            }
        }
        // Rows of the frame above and below the rectangle, counted without it.
        void copyOutside(int32_t c) const {
            const int64_t outside = int64_t{f.in.height} - f.rect.height;
            const auto r0 = static_cast<int32_t>(outside * c / copyCount);
            const auto r1 = static_cast<int32_t>(outside * (c + 1) / copyCount);
            for (int32_t r = r0; r < r1; ++r) {
                const int32_t y = r < f.rect.y0 ? r : r + f.rect.height;
                std::memcpy(f.out.row(y), f.in.row(y), f.in.rowBytes());
            }
        }
    } job{f, kernels, SourceRows(f, kernels), shadeCount, copyCount, perSlice, work.rows()};
    // One captured reference: the slice body fits the function wrapper without an
    // allocation per frame.
    slices.run(shadeCount + copyCount, [&job](int32_t begin, int32_t end) { job.run(begin, end); });
    return true;
}

}  // namespace zk
