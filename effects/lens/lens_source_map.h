#pragma once
// The source pixel of every pixel of a lens rectangle, computed once for a
// geometry and reused for every frame until the rectangle's size, the refraction
// or the input's row stride changes.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "core/cpu_features.h"
#include "core/slice_executor.h"
#include "effects/lens/lens_window_program.h"

namespace zk {

// Where a map being built sends each row it has finished (see prepare()).
struct LensMapRowSink {
    void (*row)(void* context, int32_t y) = nullptr;
    void* context = nullptr;
};

class LensSourceMap {
  public:
    // The pixels of a row that lie inside the lens are all within [begin, end).
    struct Span {
        int32_t begin = 0;
        int32_t end = 0;
    };

    // Makes the map fit a width × height rectangle with this refraction, for an input
    // whose rows are `inputStride` bytes apart; rebuilt only when one of them changed.
    // False (and the map empty) when its memory cannot be had, or when the input is
    // too large for 32-bit offsets (2 GiB).
    // The rows of a new map are computed in slices on `slices`, with the vector
    // instructions of `features` (the same map with any).
    // A build hands each row to `sink` (where given) as soon as its offsets and
    // span are written, on the slice that computed it, each row once.
    using RowSink = LensMapRowSink;
    bool prepare(int32_t width, int32_t height, int32_t refraction, ptrdiff_t inputStride,
                 SliceExecutor& slices = serialExecutor(), CpuFeatures features = cpuFeatures(),
                 RowSink sink = {});

    // For each pixel x of row y within its span: the byte offset of its source
    // pixel from the rectangle's first input pixel (the map keeps no others).
    const int32_t* offsets(int32_t y) const {
        return offsets_.get() + rowBase_[static_cast<size_t>(y)];
    }
    Span span(int32_t y) const { return spans_[static_cast<size_t>(y)]; }

    // The map recoded as window shuffles (lens_window_program.h); the map must be
    // prepared. Each call after a build codes up to kCodedPixelsPerCall pixels'
    // worth of further rows per thread of `slices` (in slices on it), so that no
    // frame pays for the whole program (8 ms on one thread at 1920x1080, some 50
    // frames' worth of its savings), and returns the program with the rows coded so far. Null when
    // there is no memory for it.
    const LensWindowProgram* windowProgram(SliceExecutor& slices = serialExecutor());
    // Coded in a little less than an unchanged frame's time on one thread (0.33 ms
    // against 0.37 to 0.43 at 1920x1080): about 25 frames code a 1920x1080 map.
    static constexpr size_t kCodedPixelsPerCall = size_t{1} << 16;

    // How often the map has been computed (it is rebuilt only on a change).
    uint64_t builds() const { return builds_; }
    // True when the last prepare() found the map already built: it serves a second
    // frame at least.
    bool reused() const { return reused_; }
    // Bytes of memory the map holds.
    size_t heldBytes() const {
        return offsetCount_ * sizeof(int32_t) + spans_.capacity() * sizeof(Span) +
               rowBase_.capacity() * sizeof(size_t) + windows_.heldBytes();
    }

  private:
    struct Key {
        int32_t width, height, refraction;
        ptrdiff_t inputStride;
        bool operator==(const Key&) const = default;
    };
    void build(const Key& key, SliceExecutor& slices, CpuFeatures features, RowSink sink);

    std::optional<Key> key_;
    // 4 bytes per pixel inside the lens, left uninitialised when allocated: the
    // build writes every one (from its slices, which also take the page faults).
    std::unique_ptr<int32_t[]> offsets_;
    size_t offsetCount_ = 0;
    std::vector<size_t> rowBase_;  // where row y's column 0 would be in offsets_
    std::vector<Span> spans_;
    uint64_t builds_ = 0;
    bool reused_ = false;
    LensWindowProgram windows_;
    bool windowsCoded_ = false;
    bool windowsFailed_ = false;
};

}  // namespace zk
