#include "hosts/studio/jpeg_encoder.h"

#include <turbojpeg.h>

#include <stdexcept>

namespace zk::studio {

JpegEncoder::JpegEncoder(int quality) : handle_(tjInitCompress()), quality_(quality) {
    if (!handle_) throw std::runtime_error("cannot start the JPEG encoder");
}

JpegEncoder::~JpegEncoder() {
    tjDestroy(static_cast<tjhandle>(handle_));
}

std::string JpegEncoder::encode(ConstFrameView frame) {
    // libjpeg-turbo walks rows with a positive pitch from a start row: a
    // bottom-up buffer starts at buffer row 0 with TJFLAG_BOTTOMUP, a top-down
    // one (negative stride) at the top line without it.
    const bool bottomUp = frame.stride > 0;
    const unsigned char* start = bottomUp ? frame.base : frame.row(frame.height - 1);
    const int pitch = static_cast<int>(bottomUp ? frame.stride : -frame.stride);
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    const int failed = tjCompress2(static_cast<tjhandle>(handle_), start, frame.width, pitch,
                                   frame.height, TJPF_BGR, &jpeg, &size, TJSAMP_420, quality_,
                                   TJFLAG_FASTDCT | (bottomUp ? TJFLAG_BOTTOMUP : 0));
    if (failed) {
        tjFree(jpeg);
        throw std::runtime_error(std::string("JPEG encoding failed: ") +
                                 tjGetErrorStr2(static_cast<tjhandle>(handle_)));
    }
    std::string bytes(reinterpret_cast<const char*>(jpeg), size);
    tjFree(jpeg);
    return bytes;
}

}  // namespace zk::studio
