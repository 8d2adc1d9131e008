#include "effects/lens/lens_window_program.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <vector>

#include "effects/lens/lens_source_map.h"

namespace zk {
namespace {

constexpr int32_t kChunkBytes = static_cast<int32_t>(LensWindowProgram::kChunk);
constexpr uint8_t kNoByte = 0x80;  // a shuffle control byte that yields 0
// Controls are named by their byte offset in the table, in 16 bits.
constexpr size_t kMaxControls = (size_t{std::numeric_limits<uint16_t>::max()} + 1) / 16;

using ControlBytes = std::array<uint8_t, LensWindowProgram::kChunk>;

struct Window {
    int32_t base;
    ControlBytes control;
};

// A window's control from its bytes, written as two 8-byte words: the control
// is read back as words (to number it) right away, which byte stores would stall.
void setControl(Window& w, const uint8_t* bytes) {
    uint64_t half[2] = {0, 0};
    for (int i = 0; i < 8; ++i) {
        half[0] |= uint64_t{bytes[i]} << (8 * i);
        half[1] |= uint64_t{bytes[i + 8]} << (8 * i);
    }
    std::memcpy(w.control.data(), half, sizeof half);
}

// The windows that hold the 16 source bytes `need` (offsets from the rectangle's
// first input pixel; the least is `lowest`, the greatest `highest`), each window
// within [lo, hi): the lowest byte not yet held starts the next window, moved
// back where it would end past `hi`. `need` is used up. Plain loops over scalars:
// vector reads of the values just stored one by one would wait for the stores.
static_assert(kChunkBytes == 16);
int splitIntoWindows(int32_t* need, int32_t lowest, int32_t highest, int32_t lo, int32_t hi,
                     Window* windows) {
    // Most chunks: every byte within 16 of the lowest, one window.
    const int32_t base = std::max(lo, std::min(lowest, hi - kChunkBytes));
    if (base <= lowest && highest < base + kChunkBytes) {
        uint8_t control[kChunkBytes];
        for (int i = 0; i < kChunkBytes; ++i) control[i] = static_cast<uint8_t>(need[i] - base);
        setControl(windows[0], control);
        windows[0].base = base;
        return 1;
    }
    // The bytes no window holds yet keep their offsets, the others kHeld.
    constexpr int32_t kHeld = std::numeric_limits<int32_t>::max();
    int count = 0;
    while (lowest != kHeld) {
        Window& w = windows[count++];
        w.base = std::max(lo, std::min(lowest, hi - kChunkBytes));
        uint8_t control[kChunkBytes];
        int32_t next = kHeld;
        for (int i = 0; i < kChunkBytes; ++i) {
            // Unsigned: a held byte's distance is at least 16, as every window
            // starts at least 16 below kHeld.
            const uint32_t at = static_cast<uint32_t>(need[i]) - static_cast<uint32_t>(w.base);
            const bool take = at < static_cast<uint32_t>(kChunkBytes);
            control[i] = take ? static_cast<uint8_t>(at) : kNoByte;
            need[i] = take ? kHeld : need[i];
            next = std::min(next, need[i]);
        }
        setControl(w, control);
        lowest = next;
    }
    return count;
}

// Numbers controls in the order they are first added to `list`, up to
// kMaxControls: an open-addressed table of twice that many slots (a standard hash
// map spends most of the coding time hashing and allocating), kept in `slots`
// (kSlots entries, kEmpty where free) so that numbering can go on later.
constexpr int kSlotBits = 13;
constexpr size_t kSlots = size_t{1} << kSlotBits;
static_assert(kSlots >= 2 * kMaxControls);
constexpr uint16_t kEmpty = 0xffff;

const uint8_t* bytesOf(const ControlBytes& c) {
    return c.data();
}
const uint8_t* bytesOf(const LensWindowProgram::ControlEntry& c) {
    return c.bytes;
}
void append(std::vector<ControlBytes>& list, const ControlBytes& c) {
    list.push_back(c);
}
void append(std::vector<LensWindowProgram::ControlEntry>& list, const ControlBytes& c) {
    list.emplace_back();
    std::memcpy(list.back().bytes, c.data(), kChunkBytes);
}

template <class List>
class ControlNumbers {
  public:
    ControlNumbers(List& list, uint16_t* slots) : list_(list), slots_(slots) {}
    // The number of `c` (its index times 16), adding it if new; false when full.
    bool number(const ControlBytes& c, uint16_t& out) {
        uint64_t halves[2];
        std::memcpy(halves, c.data(), sizeof halves);
        size_t slot = static_cast<size_t>(((halves[0] * 0x9E3779B97F4A7C15u) ^ halves[1]) *
                                              0xC2B2AE3D27D4EB4Fu >>
                                          (64 - kSlotBits));
        for (;; slot = (slot + 1) & (kSlots - 1)) {
            const uint16_t index = slots_[slot];
            if (index == kEmpty) break;
            if (std::memcmp(bytesOf(list_[index]), c.data(), kChunkBytes) == 0) {
                out = static_cast<uint16_t>(index * kChunkBytes);
                return true;
            }
        }
        if (list_.size() == kMaxControls) return false;
        slots_[slot] = static_cast<uint16_t>(list_.size());
        out = static_cast<uint16_t>(list_.size() * kChunkBytes);
        append(list_, c);
        return true;
    }

  private:
    List& list_;
    uint16_t* slots_;
};

}  // namespace

// The program of a block of consecutive rows, coded on its own (its indices and
// control numbers count within the block) and then merged into the whole.
struct LensWindowProgram::Block {
    int32_t firstRow = 0, endRow = 0;
    std::vector<Row> rows;
    std::vector<Segment> segments;
    std::vector<Step> steps;
    std::vector<Extra> extras;
    std::vector<ControlBytes> controls;
    std::vector<uint16_t> slots;  // the numbering of `controls`
    // Where the block's entries start in the whole program.
    size_t segmentAt = 0, stepAt = 0, extraAt = 0;
    // The whole program's number of each of the block's controls, kNoControl where
    // the table is full.
    std::vector<uint16_t> merged;
};

namespace {

constexpr uint16_t kNoControl = 0xffff;  // not a multiple of 16: no control's number

// The least and the greatest source byte of a chunk.
struct Extent {
    int32_t lowest, highest;
};
// The source bytes of a chunk that starts at byte `phase` of pixel `pixels[0]`:
// byte i is byte (phase + i) % 3 of pixel (phase + i) / 3, so the chunk covers
// pixels 0 to 5, the first from byte `phase`, the last up to byte (phase + 15) % 3.
template <int phase>
Extent chunkBytes(const int32_t* pixels, int32_t* need) {
    for (int i = 0; i < kChunkBytes; ++i) need[i] = pixels[(phase + i) / 3] + (phase + i) % 3;
    Extent e{pixels[0] + phase, pixels[5] + (phase + kChunkBytes - 1) % 3};
    for (int p = 1; p < 6; ++p) e.lowest = std::min(e.lowest, pixels[p]);
    for (int p = 0; p < 5; ++p) e.highest = std::max(e.highest, pixels[p] + 2);
    return e;
}

}  // namespace

void LensWindowProgram::codeBlock(const LensSourceMap& map, int32_t lo, int32_t hi, Block& b) {
    // The block's numbers, up to a whole table's worth (the merged table could
    // not hold more).
    b.slots.assign(kSlots, kEmpty);
    ControlNumbers numbers(b.controls, b.slots.data());
    const auto number = [&](const ControlBytes& c, uint16_t& out) {
        return numbers.number(c, out);
    };

    Window windows[kChunkBytes];
    int32_t need[kChunkBytes];
    b.rows.assign(static_cast<size_t>(b.endRow - b.firstRow), Row{});
    for (int32_t y = b.firstRow; y < b.endRow; ++y) {
        const LensSourceMap::Span span = map.span(y);
        if ((span.end - span.begin) * 3 < kChunkBytes) continue;
        const int32_t* offsets = map.offsets(y);
        const uint32_t chunks =
            static_cast<uint32_t>(((span.end - span.begin) * 3 + kChunkBytes - 1) / kChunkBytes);
        Row row;
        row.chunks = chunks;
        row.firstSegment = static_cast<uint32_t>(b.segments.size());
        row.firstStep = static_cast<uint32_t>(b.steps.size());
        row.firstExtra = static_cast<uint32_t>(b.extras.size());
        bool coded = true;
        int32_t previous = 0;
        for (uint32_t k = 0; k < chunks && coded; ++k) {
            const size_t start = chunkStart(span.begin, span.end, k);
            const int32_t* pixels = offsets + start / 3;
            const Extent extent = start % 3 == 0   ? chunkBytes<0>(pixels, need)
                                  : start % 3 == 1 ? chunkBytes<1>(pixels, need)
                                                   : chunkBytes<2>(pixels, need);
            const int count =
                splitIntoWindows(need, extent.lowest, extent.highest, lo, hi, windows);
            // The window nearest the previous chunk's goes in the step list.
            int first = 0;
            for (int w = 1; w < count; ++w)
                if (std::abs(int64_t{windows[w].base} - previous) <
                    std::abs(int64_t{windows[first].base} - previous))
                    first = w;
            uint16_t control = 0;
            if (!number(windows[first].control, control)) {
                coded = false;
                break;
            }
            // Controls lie 16 bytes apart: the low 4 bits count the chunk's further windows.
            control |= static_cast<uint16_t>(count - 1);
            const int64_t delta = int64_t{windows[first].base} - previous;
            if (k + 1 == chunks) {
                row.lastBase = windows[first].base;
                row.lastControl = control;
            } else {
                if (k == 0 || delta < std::numeric_limits<int16_t>::min() ||
                    delta > std::numeric_limits<int16_t>::max()) {
                    // The row's first chunk, or a leap too far for a step (near the
                    // rim the source row changes fast): a new segment starts here.
                    b.segments.push_back({windows[first].base, k, 0});
                    previous = windows[first].base;
                }
                b.steps.push_back({static_cast<int16_t>(windows[first].base - previous), control});
                ++b.segments.back().chunks;
                previous = windows[first].base;
            }
            for (int w = 0; w < count; ++w) {
                if (w == first) continue;
                if (!number(windows[w].control, control)) {
                    coded = false;
                    break;
                }
                b.extras.push_back({windows[w].base, control});
            }
        }
        if (!coded) {  // the row stays out of the program
            b.segments.resize(row.firstSegment);
            b.steps.resize(row.firstStep);
            b.extras.resize(row.firstExtra);
            continue;
        }
        row.segments = static_cast<uint32_t>(b.segments.size()) - row.firstSegment;
        row.extras = static_cast<uint32_t>(b.extras.size()) - row.firstExtra;
        b.rows[static_cast<size_t>(y - b.firstRow)] = row;
    }
}

void LensWindowProgram::placeBlock(Block& b) {
    const auto mapped = [&](uint16_t control) {
        return b.merged[control / kChunkBytes] != kNoControl;
    };
    // A control number with its low 4 bits (the further-window count) kept.
    const auto remap = [&](uint16_t control) {
        return static_cast<uint16_t>(b.merged[control / kChunkBytes] | (control & 15u));
    };
    for (size_t i = 0; i < b.segments.size(); ++i) segments_[b.segmentAt + i] = b.segments[i];
    for (size_t i = 0; i < b.steps.size(); ++i)
        steps_[b.stepAt + i] = {b.steps[i].delta, remap(b.steps[i].control)};
    for (size_t i = 0; i < b.extras.size(); ++i)
        extras_[b.extraAt + i] = {b.extras[i].base, remap(b.extras[i].control)};
    for (size_t r = 0; r < b.rows.size(); ++r) {
        Row row = b.rows[r];
        if (row.chunks == 0) continue;
        // A row using a control the full table could not take stays out.
        bool complete = mapped(row.lastControl);
        for (uint32_t k = 0; k + 1 < row.chunks && complete; ++k)
            complete = mapped(b.steps[row.firstStep + k].control);
        for (uint32_t k = 0; k < row.extras && complete; ++k)
            complete = mapped(b.extras[row.firstExtra + k].control);
        if (!complete) continue;
        row.firstSegment += static_cast<uint32_t>(b.segmentAt);
        row.firstStep += static_cast<uint32_t>(b.stepAt);
        row.firstExtra += static_cast<uint32_t>(b.extraAt);
        row.lastControl = remap(row.lastControl);
        rows_[static_cast<size_t>(b.firstRow) + r] = row;
    }
}

void LensWindowProgram::start(int32_t width, int32_t height, ptrdiff_t inputStride) {
    rows_.assign(static_cast<size_t>(height), Row{});
    segments_.clear();
    steps_.clear();
    extras_.clear();
    controls_.clear();
    controlSlots_.assign(kSlots, kEmpty);
    nextRow_ = 0;
    // The bytes the rectangle covers in the input, from its first pixel: every
    // window lies within them, so within the input buffer.
    const int64_t lastRow = int64_t{height - 1} * inputStride;
    const int64_t lo64 = std::min<int64_t>(0, lastRow);
    const int64_t hi64 = std::max<int64_t>(0, lastRow) + int64_t{width} * 3;
    if (hi64 - lo64 < kChunkBytes) nextRow_ = height;  // no row holds a window
    lo_ = static_cast<int32_t>(std::max<int64_t>(lo64, std::numeric_limits<int32_t>::min()));
    hi_ = static_cast<int32_t>(std::min<int64_t>(hi64, std::numeric_limits<int32_t>::max()));
}

bool LensWindowProgram::codeMore(const LensSourceMap& map, SliceExecutor& slices, size_t pixels) {
    const int32_t height = static_cast<int32_t>(rows_.size());
    if (nextRow_ >= height) return true;
    // The next rows, about `pixels` of lens span.
    const int32_t firstRow = nextRow_;
    int32_t endRow = firstRow;
    for (size_t taken = 0; endRow < height && taken < pixels; ++endRow) {
        const LensSourceMap::Span span = map.span(endRow);
        taken += static_cast<size_t>(span.end - span.begin) + 1;
    }
    // Blocks of rows are coded in slices, a few per thread so that the rim's short
    // rows and the middle's long ones even out.
    const int32_t rows = endRow - firstRow;
    const int32_t blockCount = std::min(rows, std::max(1, slices.threadCount() * 4));
    std::vector<Block> blocks(static_cast<size_t>(blockCount));
    for (int32_t i = 0; i < blockCount; ++i) {
        blocks[i].firstRow = firstRow + static_cast<int32_t>(int64_t{rows} * i / blockCount);
        blocks[i].endRow = firstRow + static_cast<int32_t>(int64_t{rows} * (i + 1) / blockCount);
    }
    slices.run(blockCount, [&](int32_t begin, int32_t end) {
        for (int32_t i = begin; i < end; ++i) codeBlock(map, lo_, hi_, blocks[i]);
    });

    // One table of controls, numbered in the order the rows first use them; the
    // blocks' entries go after those of the rows coded before.
    ControlNumbers numbers(controls_, controlSlots_.data());
    size_t segments = segments_.size(), steps = steps_.size(), extras = extras_.size();
    for (Block& b : blocks) {
        b.merged.resize(b.controls.size());
        for (size_t i = 0; i < b.controls.size(); ++i)
            if (!numbers.number(b.controls[i], b.merged[i])) b.merged[i] = kNoControl;
        b.segmentAt = segments;
        b.stepAt = steps;
        b.extraAt = extras;
        segments += b.segments.size();
        steps += b.steps.size();
        extras += b.extras.size();
    }
    segments_.resize(segments);
    steps_.resize(steps);
    extras_.resize(extras);
    slices.run(blockCount, [&](int32_t begin, int32_t end) {
        for (int32_t i = begin; i < end; ++i) placeBlock(blocks[i]);
    });
    nextRow_ = endRow;
    if (nextRow_ < height) return false;
    // Done: the lists keep only what they hold.
    segments_.shrink_to_fit();
    steps_.shrink_to_fit();
    extras_.shrink_to_fit();
    controls_.shrink_to_fit();
    controlSlots_ = {};
    return true;
}

void LensWindowProgram::build(const LensSourceMap& map, int32_t width, int32_t height,
                              ptrdiff_t inputStride, SliceExecutor& slices) {
    start(width, height, inputStride);
    codeMore(map, slices, std::numeric_limits<size_t>::max());
}

}  // namespace zk
