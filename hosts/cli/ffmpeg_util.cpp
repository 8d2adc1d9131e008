#include "hosts/cli/ffmpeg_util.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/frame.h"
#include "hosts/cli/errors.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace zk::cli {

// av_strerror writes a generic message even for a code it does not know, so its result needs no
// check.
std::string avError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

FramePtr allocFrame(int width, int height, AVPixelFormat format) {
    FramePtr frame(av_frame_alloc());
    if (!frame) throw Failure("out of memory");
    frame->width = width;
    frame->height = height;
    frame->format = format;
    if (const int rc = av_frame_get_buffer(frame.get(), 0); rc < 0)
        throw Failure("cannot allocate a " + std::to_string(width) + "x" + std::to_string(height) +
                      " frame: " + avError(rc));
    // Clears whole buffers rather than visible rows, so the padding at the end of each row is
    // zeroed too. The used entries of buf come first, so the first null one ends the loop.
    for (int plane = 0; plane < AV_NUM_DATA_POINTERS && frame->buf[plane]; ++plane)
        std::memset(frame->buf[plane]->data, 0, frame->buf[plane]->size);
    return frame;
}

namespace {

constexpr size_t kBufferAlign = 64;  // as av_malloc aligns

void freeZeroedBuffer(void* block, uint8_t*) {
    std::free(block);
}

// A zeroed buffer whose pages become resident only once written: calloc hands
// out a freshly mapped block (8 MB and more in the command, see main.cpp)
// without clearing it, as mapped pages are zero already. A 4K render's frames
// in flight then cost no pass over 100 MB before the first frame, and those a
// short render never fills take no memory.
AVBufferRef* allocZeroedBuffer(size_t bytes) {
    void* block = std::calloc(1, bytes + kBufferAlign);
    if (!block) return nullptr;
    const auto start =
        (reinterpret_cast<uintptr_t>(block) + kBufferAlign - 1) & ~(kBufferAlign - 1);
    AVBufferRef* buffer =
        av_buffer_create(reinterpret_cast<uint8_t*>(start), bytes, freeZeroedBuffer, block, 0);
    if (!buffer) std::free(block);
    return buffer;
}

}  // namespace

FramePtr allocPackedBgrFrame(int width, int height) {
    const LayoutResult result = makeFrameLayout(width, height, 24);
    if (!result.layout) throw Failure(result.error);
    const FrameLayout& layout = *result.layout;
    if (layout.bytes > static_cast<size_t>(INT_MAX)) throw Failure("frame too large for FFmpeg");
    FramePtr frame(av_frame_alloc());
    if (!frame) throw Failure("out of memory");
    frame->buf[0] = allocZeroedBuffer(layout.bytes);
    if (!frame->buf[0]) throw Failure("out of memory");
    frame->width = width;
    frame->height = height;
    frame->format = AV_PIX_FMT_BGR24;
    const auto stride = static_cast<ptrdiff_t>(layout.stride);
    frame->data[0] = frame->buf[0]->data + (height - 1) * stride;  // the picture's top line
    frame->linesize[0] = static_cast<int>(-stride);
    return frame;
}

FramePtr allocBgrFrame(int width, int height) {
    FramePtr frame = allocFrame(width, height, AV_PIX_FMT_BGR24);
    // FFmpeg chooses the row length by its own alignment, so the length is checked here rather
    // than assumed.
    if (frame->linesize[0] < stride24(width))
        throw Failure("FFmpeg gave a BGR24 row shorter than the packed stride");
    return frame;
}

bool FrameSource::readInto(AVFrame* into) {
    const AVFrame* frame = next();
    if (!frame) return false;
    if (const int rc = av_frame_copy(into, frame); rc < 0)
        throw Failure("cannot copy a frame: " + avError(rc));
    // The alpha that goes round the effects beside the picture (alpha_plane.h).
    if (const int rc = av_buffer_replace(&into->opaque_ref, frame->opaque_ref); rc < 0)
        throw Failure("cannot copy a frame: " + avError(rc));
    into->pts = frame->pts;
    into->pkt_duration = frame->pkt_duration;
    return true;
}

// The shifts are powers of two: 1 means chroma is halved in that direction, 0 means it is full
// size. Only the sampling counts, so NV12 and 10-bit 4:2:0 also give C420. Grey formats have fewer
// than three components and give Unknown.
Chroma chromaOf(AVPixelFormat format) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    if (!d || (d->flags & AV_PIX_FMT_FLAG_RGB) || d->nb_components < 3) return Chroma::Unknown;
    if (d->log2_chroma_w == 1 && d->log2_chroma_h == 1) return Chroma::C420;
    if (d->log2_chroma_w == 1 && d->log2_chroma_h == 0) return Chroma::C422;
    if (d->log2_chroma_w == 0 && d->log2_chroma_h == 0) return Chroma::C444;
    return Chroma::Unknown;
}

// Unknown gives AV_PIX_FMT_NONE, which callers must handle before allocating a frame.
AVPixelFormat planarYuvOf(Chroma chroma) {
    switch (chroma) {
        case Chroma::C420:
            return AV_PIX_FMT_YUV420P;
        case Chroma::C422:
            return AV_PIX_FMT_YUV422P;
        case Chroma::C444:
            return AV_PIX_FMT_YUV444P;
        case Chroma::Unknown:
            break;
    }
    return AV_PIX_FMT_NONE;
}

std::string localUrl(const std::string& path) {
    return "file:" + path;
}

}  // namespace zk::cli
