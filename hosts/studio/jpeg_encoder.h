#pragma once
// JPEG pictures of 24-bit frames for the preview, by libjpeg-turbo. Bottom-up
// frames are encoded as they lie (no flipped copy).

#include <string>

#include "core/frame.h"

namespace zk::studio {

class JpegEncoder {
  public:
    explicit JpegEncoder(int quality = 80);
    ~JpegEncoder();
    JpegEncoder(const JpegEncoder&) = delete;
    JpegEncoder& operator=(const JpegEncoder&) = delete;

    // The frame (any stride; a negative one is a top-down buffer) as a baseline
    // 4:2:0 JPEG. Throws std::runtime_error when the encoder fails.
    std::string encode(ConstFrameView frame);

  private:
    void* handle_;
    int quality_;
};

}  // namespace zk::studio
