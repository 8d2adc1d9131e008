#pragma once
// frei0r's frames against the filters' frames: 32-bit BGRA pixels, top line
// first, pitch width × 4, on one side; 24-bit BGR frames seen bottom-up and a
// plane of alpha bytes on the other. One pass each way.
//
// In place: a pack may write into the BGRA frame it reads when the 24-bit
// frame is stored top-down from the same first byte (viewPacked with
// RowOrder::TopDown); an unpack may widen such a frame into the BGRA frame
// that holds it. Every kernel reads each pixel before it writes over it.

#include <cstdint>

#include "core/frame.h"

namespace zk::frei0r {

// Writes the picture of the top-down BGRA frame `bgra` (width and height of
// `bgr`) into `bgr`: blue, green and red, fill bytes left as they are. True
// when every alpha byte is 255, as in the frames FFmpeg hands over; otherwise
// the host keeps the alpha with copyAlpha.
bool packBgra(const uint8_t* bgra, FrameView bgr);

// packBgra that also writes the alpha bytes into `alpha` as copyAlpha does, in
// the same pass (and so in place too).
bool packBgraWithAlpha(const uint8_t* bgra, FrameView bgr, uint8_t* alpha);

// The alpha bytes of a top-down BGRA frame into a plane of width × height
// bytes, top line first.
void copyAlpha(const uint8_t* bgra, int32_t width, int32_t height, uint8_t* alpha);

// Writes the picture of `bgr` into the top-down BGRA frame `bgra` (same width
// and height), the alpha of each pixel from the plane `alpha` as copyAlpha
// wrote it, or 255 for every pixel when `alpha` is null.
void unpackToBgra(ConstFrameView bgr, const uint8_t* alpha, uint8_t* bgra);

// The plain loops, one pixel at a time: the definition of the results above,
// against which the vectorised versions are tested.
bool packBgraPlain(const uint8_t* bgra, FrameView bgr);
bool packBgraWithAlphaPlain(const uint8_t* bgra, FrameView bgr, uint8_t* alpha);
void copyAlphaPlain(const uint8_t* bgra, int32_t width, int32_t height, uint8_t* alpha);
void unpackToBgraPlain(ConstFrameView bgr, const uint8_t* alpha, uint8_t* bgra);

}  // namespace zk::frei0r
