/*
 * Turns a frame size into a checked memory layout, wraps raw buffers in views, and copies whole
 * frames or just their fill bytes between views. Row 0 of a view is the picture's bottom line
 * whichever way the buffer is stored: bottom-up memory gets a positive stride, top-down memory a
 * negative one with the base at its last row. The copies take their row count and pixel size from
 * the input view, so the output must be at least as large.
 */
#include "core/frame.h"

#include <cstring>
#include <limits>

#include "core/row_copy.h"

namespace zk {

LayoutResult makeFrameLayout(int64_t width, int64_t height, int bitsPerPixel) {
    if (width <= 0 || height <= 0)
        return {std::nullopt, "frame size " + std::to_string(width) + "x" + std::to_string(height) +
                                  " is not positive"};
    // Checked ahead of the narrowing casts below, which would otherwise silently change the size.
    if (width > std::numeric_limits<int32_t>::max() || height > std::numeric_limits<int32_t>::max())
        return {std::nullopt, "frame size " + std::to_string(width) + "x" + std::to_string(height) +
                                  " does not fit in 32 bits"};
    const int64_t stride = bitmapStride(width, bitsPerPixel);
    const int64_t limit = std::numeric_limits<ptrdiff_t>::max();
    // Dividing the limit avoids the overflow that multiplying first could cause, and guarantees
    // that stride * height below fits. At 1920 x 1080 and 24 bits that product is 5760 * 1080 =
    // 6220800 bytes.
    if (stride > limit / height)
        return {std::nullopt, "frame of " + std::to_string(width) + "x" + std::to_string(height) +
                                  " pixels is larger than this process can hold"};
    FrameLayout layout;
    layout.width = static_cast<int32_t>(width);
    layout.height = static_cast<int32_t>(height);
    layout.bitsPerPixel = bitsPerPixel;
    layout.stride = static_cast<size_t>(stride);
    layout.bytes = static_cast<size_t>(stride * height);
    return {layout, {}};
}

FrameView viewPacked(uint8_t* data, const FrameLayout& layout) {
    return {data, layout.width, layout.height, static_cast<ptrdiff_t>(layout.stride),
            layout.bitsPerPixel / 8};
}

ConstFrameView viewPacked(const uint8_t* data, const FrameLayout& layout) {
    return {data, layout.width, layout.height, static_cast<ptrdiff_t>(layout.stride),
            layout.bitsPerPixel / 8};
}

FrameView viewPacked(uint8_t* data, const FrameLayout& layout, RowOrder order) {
    if (order == RowOrder::BottomUp) return viewPacked(data, layout);
    return viewTopDown(data, layout.width, layout.height, static_cast<ptrdiff_t>(layout.stride),
                       layout.bitsPerPixel / 8);
}

ConstFrameView viewPacked(const uint8_t* data, const FrameLayout& layout, RowOrder order) {
    if (order == RowOrder::BottomUp) return viewPacked(data, layout);
    return viewTopDown(data, layout.width, layout.height, static_cast<ptrdiff_t>(layout.stride),
                       layout.bitsPerPixel / 8);
}

// The sign of the stride carries the row order, so a view with the right size but the opposite
// order does not match. A null base never matches.
bool isPacked(ConstFrameView view, const FrameLayout& layout, RowOrder order) {
    const auto stride = static_cast<ptrdiff_t>(layout.stride);
    return view.base && view.width == layout.width && view.height == layout.height &&
           view.bytesPerPixel * 8 == layout.bitsPerPixel &&
           view.stride == (order == RowOrder::BottomUp ? stride : -stride);
}

// With 3 rows of 8 bytes the base is data + 16 and the stride -8, so rows 0, 1 and 2 start at
// offsets 16, 8 and 0. The height must be at least 1, as 0 would put the base before the buffer.
FrameView viewTopDown(uint8_t* data, int32_t width, int32_t height, ptrdiff_t linesize,
                      int bytesPerPixel) {
    return {data + static_cast<ptrdiff_t>(height - 1) * linesize, width, height, -linesize,
            bytesPerPixel};
}

ConstFrameView viewTopDown(const uint8_t* data, int32_t width, int32_t height, ptrdiff_t linesize,
                           int bytesPerPixel) {
    return {data + static_cast<ptrdiff_t>(height - 1) * linesize, width, height, -linesize,
            bytesPerPixel};
}

namespace {

// The bytes of a row both views hold: the row with its fill bytes, or only the
// pixels where either buffer packs its rows tighter than a bitmap does (a host
// buffer of a width whose rows are not a multiple of four bytes), so that no row
// reaches into the next one or past the buffer.
size_t sharedRowBytes(ConstFrameView in, ConstFrameView out) {
    const size_t withFill = in.rowBytes();
    const auto room = [](ptrdiff_t stride) {
        return static_cast<size_t>(stride < 0 ? -stride : stride);
    };
    // Strides are compared by magnitude because top-down views have negative ones. A row of 5
    // pixels at 3 bytes has 15 pixel bytes and 16 with fill; if either buffer has a stride of 15,
    // only 15 are shared.
    if (room(in.stride) >= withFill && room(out.stride) >= withFill) return withFill;
    return static_cast<size_t>(in.width) * static_cast<size_t>(in.bytesPerPixel);
}

}  // namespace

void copyFrame(ConstFrameView in, FrameView out) {
    const size_t rowBytes = sharedRowBytes(in, out);
    const auto packed = static_cast<ptrdiff_t>(rowBytes);
    // Rows packed the same way in both buffers (either order) are one block.
    const bool contiguous =
        in.stride == out.stride && (in.stride == packed || in.stride == -packed) && in.height > 0;
    if (contiguous) {
        std::memcpy(out.memoryStart(), in.memoryStart(), rowBytes * static_cast<size_t>(in.height));
        return;
    }
    // Reached when the strides differ, in size or only in sign, or when rows have extra room after
    // them. Opposite signs mean the lines lie in reverse order in memory, so a single block copy
    // would flip the picture.
    for (int32_t y = 0; y < in.height; ++y) copyRowBytes(out.row(y), in.row(y), rowBytes);
}

// Copies what follows the pixels in each row and leaves the pixels alone. The subtraction cannot
// wrap, since the shared size is never below the pixel bytes; it gives 0 when rows need no fill or
// one buffer has no room for it.
void copyFillBytes(ConstFrameView in, FrameView out) {
    const size_t pixelBytes = static_cast<size_t>(in.width) * static_cast<size_t>(in.bytesPerPixel);
    const size_t fill = sharedRowBytes(in, out) - pixelBytes;
    if (fill == 0) return;
    for (int32_t y = 0; y < in.height; ++y)
        std::memcpy(out.row(y) + pixelBytes, in.row(y) + pixelBytes, fill);
}

}  // namespace zk
