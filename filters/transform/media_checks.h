#pragma once
// The media-type rules of the effect filters' pins: which video types the input
// accepts (24-bit RGB, or 8-bit with a grey palette, in a VIDEOINFOHEADER), and
// the buffer size of one frame.

#include <cstdint>
#include <optional>

#include "core/frame.h"
#include "platform/dshow/media_type.h"

namespace zk {

// The common input check: FORMAT_VideoInfo (else E_INVALIDARG), video with a
// whole VIDEOINFOHEADER, RGB24 with 24 bits or RGB8 with 8 bits and a grey
// palette, both uncompressed (else VFW_E_TYPE_NOT_ACCEPTED).
HRESULT checkVideoInputType(const AM_MEDIA_TYPE& type);

// The grey test of an 8-bit palette: entry i holds (i × 255) / n in blue, green
// and red, n being biClrUsed or 2^biBitCount. A palette that does not lie wholly
// inside the format block fails, and nothing past the block is read.
bool hasGreyPalette(const AM_MEDIA_TYPE& type);

// The picture lines of a bitmap height: a negative height is a top-down bitmap
// of that many lines. Nothing for INT32_MIN, whose line count no int32 holds.
std::optional<int32_t> bitmapLines(int32_t height);

// A bitmap's row order: top-down when its height is negative.
inline RowOrder rowOrderOf(const BITMAPINFOHEADER& bmi) {
    return bmi.biHeight < 0 ? RowOrder::TopDown : RowOrder::BottomUp;
}

// Bytes of one frame: ((bits × width + 31) & ~31) / 8 × height, or nothing when
// the size is not positive or does not fit a 32-bit buffer size.
std::optional<int32_t> frameBufferBytes(int32_t width, int32_t height, int bitCount);

}  // namespace zk
