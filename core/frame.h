#pragma once
// The video frame model: 24-bit (blue, green, red) or 8-bit pixels, rows stored
// bottom-up. A view never owns memory; a negative stride lets a top-down buffer
// be seen bottom-up without a copy.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace zk {

// Row stride of a bitmap: width × bits rounded up to a whole 32-bit word, in bytes.
// Computed in 64 bits so that no width a caller can give wraps it.
constexpr int64_t bitmapStride(int64_t width, int bitsPerPixel) {
    return ((width * bitsPerPixel + 31) >> 3) & ~int64_t{3};
}
constexpr int64_t stride24(int64_t width) {
    return bitmapStride(width, 24);
}
constexpr int64_t stride8(int64_t width) {
    return bitmapStride(width, 8);
}

// Geometry of a packed frame: its stride and its size in bytes, or an error when
// the size cannot be held by this process.
struct FrameLayout {
    int32_t width = 0;
    int32_t height = 0;
    int bitsPerPixel = 24;
    size_t stride = 0;
    size_t bytes = 0;
};

struct LayoutResult {
    std::optional<FrameLayout> layout;
    std::string error;  // set when layout is empty
};

// Width and height must be positive; stride × height must fit in a size_t and
// in a ptrdiff_t so that every byte of the frame can be addressed.
LayoutResult makeFrameLayout(int64_t width, int64_t height, int bitsPerPixel);

template <typename Byte>
struct BasicFrameView {
    Byte* base = nullptr;  // first byte of buffer row 0 (the picture's bottom line)
    int32_t width = 0;
    int32_t height = 0;
    ptrdiff_t stride = 0;  // bytes from buffer row y to row y + 1
    int bytesPerPixel = 3;

    Byte* row(int32_t y) const { return base + static_cast<ptrdiff_t>(y) * stride; }
    Byte* pixel(int32_t x, int32_t y) const {
        return row(y) + static_cast<ptrdiff_t>(x) * bytesPerPixel;
    }
    // Bytes of one row including its fill bytes (the packed stride of the width).
    size_t rowBytes() const { return static_cast<size_t>(bitmapStride(width, bytesPerPixel * 8)); }
    // The lowest address of the view's rows: its last row when the stride is negative.
    Byte* memoryStart() const { return stride < 0 && height > 0 ? row(height - 1) : base; }

    operator BasicFrameView<const Byte>() const requires(!std::is_const_v<Byte>) {
        return {base, width, height, stride, bytesPerPixel};
    }
};

using FrameView = BasicFrameView<uint8_t>;
using ConstFrameView = BasicFrameView<const uint8_t>;

// The order of a buffer's rows in memory: the picture's bottom line first (a
// bitmap's own order) or its top line first (decoded images, GStreamer buffers,
// a bitmap with a negative height).
enum class RowOrder { BottomUp, TopDown };

// Views of a packed bottom-up buffer laid out as `layout` says.
FrameView viewPacked(uint8_t* data, const FrameLayout& layout);
ConstFrameView viewPacked(const uint8_t* data, const FrameLayout& layout);
// The same for a packed buffer whose rows are stored in `order`; a top-down
// buffer is seen bottom-up through a negative stride.
FrameView viewPacked(uint8_t* data, const FrameLayout& layout, RowOrder order);
ConstFrameView viewPacked(const uint8_t* data, const FrameLayout& layout, RowOrder order);
// Whether `view` sees a packed buffer laid out as `layout` with rows in `order`,
// so that the buffer from memoryStart() on can stand for it as it is.
bool isPacked(ConstFrameView view, const FrameLayout& layout, RowOrder order);

// Views of a top-down buffer (row 0 in memory is the picture's top line), such as a
// decoded image: the first row of the view is the last row in memory.
FrameView viewTopDown(uint8_t* data, int32_t width, int32_t height, ptrdiff_t linesize,
                      int bytesPerPixel = 3);
ConstFrameView viewTopDown(const uint8_t* data, int32_t width, int32_t height, ptrdiff_t linesize,
                           int bytesPerPixel = 3);

// Copies every row of `in` to `out`, fill bytes included (rowBytes() per row)
// where both buffers have room for them, else the pixels alone. Both views have
// the same width, height and bytes per pixel.
void copyFrame(ConstFrameView in, FrameView out);

// Copies only the fill bytes after the last pixel of every row, for routines that
// write pixels only.
void copyFillBytes(ConstFrameView in, FrameView out);

}  // namespace zk
