#pragma once
// The source map of a lens rectangle recoded for byte shuffles: each row's lens
// span is cut into 16-byte output chunks (the last one ending at the span's end,
// overlapping the one before it), and each chunk is made of the 16-byte input
// windows that hold its source bytes, with one shuffle control per window saying
// which window byte goes to which output byte (0x80: none, the byte comes from
// another window of the chunk). Most chunks need one window; it is stored as a
// 16-bit step from the previous chunk's window and a 16-bit control number, so
// the per-frame pass reads 4 bytes per 16 output bytes instead of 4 per pixel.
// The further windows of a chunk (another source row, or sources spread over
// more than 16 bytes) are listed apart, in chunk order, and ORed in.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/slice_executor.h"

namespace zk {

class LensSourceMap;

class LensWindowProgram {
  public:
    static constexpr size_t kChunk = 16;  // bytes of output per chunk and of input per window

    // The first window of one chunk: its start, as a step from the first window
    // of the chunk before, and its control as a byte offset into controls(); the
    // offsets are multiples of 16, so the low 4 bits hold the number of the
    // chunk's further windows (at most 15: a chunk has 16 bytes).
    struct Step {
        int16_t delta;
        uint16_t control;
    };
    // Chunks whose steps follow each other; a segment starts where a step would
    // be too long for 16 bits.
    struct Segment {
        int32_t base;         // the first chunk's window, from the rectangle's first input pixel
        uint32_t firstChunk;  // of the row
        uint32_t chunks;
    };
    // A further window of a chunk, ORed into its first window's bytes.
    struct Extra {
        int32_t base;  // start of the window, from the rectangle's first input pixel
        uint16_t control;
    };
    // One row of the rectangle. A row without chunks is not in the program: its
    // span is shorter than a chunk, or its controls did not fit in the table; the
    // kernel copies it pixel by pixel from the map. The segments hold every chunk
    // but the last, whose first window is given here.
    struct Row {
        uint32_t chunks = 0;
        uint32_t firstSegment = 0, segments = 0;
        uint32_t firstStep = 0;
        uint32_t firstExtra = 0, extras = 0;
        int32_t lastBase = 0;
        uint16_t lastControl = 0;
    };

    // Codes every row of the map, whose rectangle is width × height pixels of an
    // input with this row stride. Windows are kept inside the rectangle's bytes,
    // so they can be read wherever the rectangle lies in the frame.
    // Blocks of rows are coded in slices on `slices`.
    void build(const LensSourceMap& map, int32_t width, int32_t height, ptrdiff_t inputStride,
               SliceExecutor& slices);
    // The same in steps: start() leaves every row uncoded, each codeMore() codes
    // the next rows, about `pixels` pixels of their lens spans (at least one row),
    // and says whether every row is now done. Rows not yet coded read as rows the
    // program does not hold.
    void start(int32_t width, int32_t height, ptrdiff_t inputStride);
    bool codeMore(const LensSourceMap& map, SliceExecutor& slices, size_t pixels);
    bool complete() const { return nextRow_ >= static_cast<int32_t>(rows_.size()); }

    const Row& row(int32_t y) const { return rows_[static_cast<size_t>(y)]; }
    const Segment* segments() const { return segments_.data(); }
    const Step* steps() const { return steps_.data(); }
    const Extra* extras() const { return extras_.data(); }
    // The controls, 16 bytes each, 16-byte aligned.
    const uint8_t* controls() const {
        return controls_.empty() ? nullptr : controls_.front().bytes;
    }

    size_t heldBytes() const {
        return rows_.capacity() * sizeof(Row) + segments_.capacity() * sizeof(Segment) +
               steps_.capacity() * sizeof(Step) + extras_.capacity() * sizeof(Extra) +
               controls_.capacity() * sizeof(ControlEntry) +
               controlSlots_.capacity() * sizeof(uint16_t);
    }
    size_t controlCount() const { return controls_.size(); }

    // Where chunk k of a span [begin, end) of pixels starts, in bytes from the row's
    // first pixel: every 16 bytes, the last one ending with the span.
    static size_t chunkStart(int32_t begin, int32_t end, uint32_t k) {
        const size_t regular = static_cast<size_t>(begin) * 3 + kChunk * k;
        const size_t last = static_cast<size_t>(end) * 3 - kChunk;
        return regular < last ? regular : last;
    }

    struct ControlEntry {
        alignas(kChunk) uint8_t bytes[kChunk];
    };

  private:
    struct Block;
    static void codeBlock(const LensSourceMap& map, int32_t lo, int32_t hi, Block& block);
    void placeBlock(Block& block);

    std::vector<Row> rows_;
    std::vector<Segment> segments_;
    std::vector<Step> steps_;
    std::vector<Extra> extras_;
    std::vector<ControlEntry> controls_;
    // Coding state: the numbering of controls_ (an open-addressed table), the
    // first row not yet coded, the input bytes windows may cover.
    std::vector<uint16_t> controlSlots_;
    int32_t nextRow_ = 0;
    int32_t lo_ = 0, hi_ = 0;
};

}  // namespace zk
