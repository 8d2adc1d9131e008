#pragma once
// What the run blends of every instruction set share: the chunk of 16 pixels a
// blend step takes, the rows it blends, and the walk over the map that calls a
// blend of one set (maze_run_walk.h). Internal to the Maze kernels.

#if defined(__x86_64__)

#include <cstddef>
#include <cstdint>
#include <vector>

#include "effects/maze/maze_kernels.h"

namespace zk::maze {

constexpr int32_t kChunk = 16;  // pixels per blend step: 48 bytes, three 16-byte lanes
constexpr int32_t kTailPixels = kChunk;
constexpr int32_t kBytesPerPixel = 3;
constexpr int32_t kChunkBytes = kChunk * kBytesPerPixel;
constexpr int32_t kRunsForm = 2;  // MazeMap::Key::form of the run map

// The three 16-byte parts of 16 copies of one pixel.
struct Repeat {
    alignas(16) int8_t byte[3][16];
};
constexpr Repeat kRepeat = [] {
    Repeat repeat{};
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 16; ++k) repeat.byte[c][k] = static_cast<int8_t>((16 * c + k) % 3);
    return repeat;
}();

struct ChunkRow {
    const uint8_t* src;  // the row's first pixel
    uint8_t* dst;
    const uint32_t* weights;
    const double* columnDx;
    double dy;
};

struct RunRow {
    ChunkRow chunk;
    const uint8_t* base;  // input buffer row 0: sample offsets count from here
    ptrdiff_t readBegin;  // offset of the input buffer's first byte
    ptrdiff_t readEnd;    // offset one past its last byte
    int32_t width;
    const std::vector<MazeMap::Run>* runs;
    const int32_t* tailOffsets;  // of the last min(width, 16) pixels
};

// Byte positions of the three parts of a chunk.
struct PartPositions {
    alignas(16) int8_t byte[3][16];
};
constexpr PartPositions kPartPositions = [] {
    PartPositions positions{};
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 16; ++k) positions.byte[c][k] = static_cast<int8_t>(16 * c + k);
    return positions;
}();

// Blends one row of the run map.
using RunRowFn = void (*)(const RunRow& row);

// The whole-frame and effect-area kernels of the run map, each row blended by
// `blendRow`: the map is built and kept as for every run variant.
void wholeFrameRuns(RunRowFn blendRow, ConstFrameView in, FrameView out, int32_t x0, int32_t x1,
                    int32_t y0, int32_t y1, MazeParams params, MazeContext& context);
void effectAreaRuns(RunRowFn blendRow, ConstFrameView in, FrameView out, AreaRect area,
                    MazeParams params, MazeContext& context);

}  // namespace zk::maze

#endif
