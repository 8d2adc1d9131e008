#include "effects/lens/lens_window_program.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string_view>
#include <unordered_map>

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

// The windows that hold the 16 source bytes `need` (offsets from the rectangle's
// first input pixel), each window within [lo, hi): the lowest byte not yet held
// starts the next window, moved back where it would end past `hi`.
int splitIntoWindows(const int32_t* need, int32_t lo, int32_t hi, Window* windows) {
    bool held[kChunkBytes] = {};
    int count = 0;
    for (;;) {
        int32_t lowest = std::numeric_limits<int32_t>::max();
        for (int i = 0; i < kChunkBytes; ++i)
            if (!held[i]) lowest = std::min(lowest, need[i]);
        if (lowest == std::numeric_limits<int32_t>::max()) return count;
        Window& w = windows[count++];
        w.base = std::max(lo, std::min(lowest, hi - kChunkBytes));
        for (int i = 0; i < kChunkBytes; ++i) {
            const int32_t at = need[i] - w.base;
            if (!held[i] && at >= 0 && at < kChunkBytes) {
                held[i] = true;
                w.control[i] = static_cast<uint8_t>(at);
            } else {
                w.control[i] = kNoByte;
            }
        }
    }
}

struct ControlHash {
    size_t operator()(const ControlBytes& c) const {
        return std::hash<std::string_view>{}(
            std::string_view(reinterpret_cast<const char*>(c.data()), c.size()));
    }
};

}  // namespace

void LensWindowProgram::build(const LensSourceMap& map, int32_t width, int32_t height,
                              ptrdiff_t inputStride) {
    rows_.assign(static_cast<size_t>(height), Row{});
    segments_.clear();
    steps_.clear();
    extras_.clear();
    controls_.clear();
    // The bytes the rectangle covers in the input, from its first pixel: every
    // window lies within them, so within the input buffer.
    const int64_t lastRow = int64_t{height - 1} * inputStride;
    const int64_t lo64 = std::min<int64_t>(0, lastRow);
    const int64_t hi64 = std::max<int64_t>(0, lastRow) + int64_t{width} * 3;
    if (hi64 - lo64 < kChunkBytes) return;
    const auto lo = static_cast<int32_t>(lo64), hi = static_cast<int32_t>(hi64);

    std::unordered_map<ControlBytes, uint16_t, ControlHash> numbers;
    // The number of a control, adding it if new; false when the table is full.
    const auto number = [&](const ControlBytes& c, uint16_t& out) {
        if (auto it = numbers.find(c); it != numbers.end()) {
            out = it->second;
            return true;
        }
        if (controls_.size() == kMaxControls) return false;
        out = static_cast<uint16_t>(controls_.size() * kChunkBytes);
        numbers.emplace(c, out);
        Control& added = controls_.emplace_back();
        std::memcpy(added.bytes, c.data(), kChunkBytes);
        return true;
    };

    Window windows[kChunkBytes];
    int32_t need[kChunkBytes];
    for (int32_t y = 0; y < height; ++y) {
        const LensSourceMap::Span span = map.span(y);
        if ((span.end - span.begin) * 3 < kChunkBytes) continue;
        const int32_t* offsets = map.offsets(y);
        if (std::any_of(offsets + span.begin, offsets + span.end,
                        [](int32_t o) { return o == LensSourceMap::kOutside; }))
            continue;
        const uint32_t chunks =
            static_cast<uint32_t>(((span.end - span.begin) * 3 + kChunkBytes - 1) / kChunkBytes);
        Row row;
        row.chunks = chunks;
        row.firstSegment = static_cast<uint32_t>(segments_.size());
        row.firstStep = static_cast<uint32_t>(steps_.size());
        row.firstExtra = static_cast<uint32_t>(extras_.size());
        bool coded = true;
        int32_t previous = 0;
        for (uint32_t k = 0; k < chunks && coded; ++k) {
            const size_t start = chunkStart(span.begin, span.end, k);
            for (int i = 0; i < kChunkBytes; ++i) {
                const size_t byte = start + static_cast<size_t>(i);
                need[i] = offsets[byte / 3] + static_cast<int32_t>(byte % 3);
            }
            const int count = splitIntoWindows(need, lo, hi, windows);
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
                    segments_.push_back({windows[first].base, k, 0});
                    previous = windows[first].base;
                }
                steps_.push_back({static_cast<int16_t>(windows[first].base - previous), control});
                ++segments_.back().chunks;
                previous = windows[first].base;
            }
            for (int w = 0; w < count; ++w) {
                if (w == first) continue;
                if (!number(windows[w].control, control)) {
                    coded = false;
                    break;
                }
                extras_.push_back({windows[w].base, control});
            }
        }
        if (!coded) {  // the row stays out of the program
            segments_.resize(row.firstSegment);
            steps_.resize(row.firstStep);
            extras_.resize(row.firstExtra);
            continue;
        }
        row.segments = static_cast<uint32_t>(segments_.size()) - row.firstSegment;
        row.extras = static_cast<uint32_t>(extras_.size()) - row.firstExtra;
        rows_[static_cast<size_t>(y)] = row;
    }
    segments_.shrink_to_fit();
    steps_.shrink_to_fit();
    extras_.shrink_to_fit();
}

}  // namespace zk
