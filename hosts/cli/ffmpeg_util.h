#pragma once
// Owning handles and small helpers for the FFmpeg objects the command uses.

#include <memory>
#include <string>

#include "hosts/cli/frame_source.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace zk::cli {

struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct CodecContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct SwsFree {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};

using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;
using SwsPtr = std::unique_ptr<SwsContext, SwsFree>;

// FFmpeg's text for an error code.
std::string avError(int code);

// A frame of `format` with its own buffer, every byte zero (fill bytes after the
// pixels stay zero, so what the effects read there is defined).
FramePtr allocFrame(int width, int height, AVPixelFormat format);

// A BGR24 frame whose rows are at least the packed 24-bit stride long, so that
// the effects may read and write rowBytes() per row.
FramePtr allocBgrFrame(int width, int height);

// A BGR24 frame over a packed bottom-up buffer, the filters' own layout: its
// top line comes last in memory and its linesize is negative, so the view of
// it that the filters take is the buffer itself and the host layer hands it
// over without a copy.
FramePtr allocPackedBgrFrame(int width, int height);

// Converts `src` into `dst` (both allocated, any sizes and formats) through the
// cached context `sws`: a decoded YUV `src` in its matrix and range (guessed
// where it says nothing), a YUV `dst` in the ones it is tagged with (BT.601
// untagged). Defined in colour_convert.cpp.
void convertFrame(SwsPtr& sws, const AVFrame* src, AVFrame* dst);

// The chroma sampling of a YUV format; Unknown for RGB and other formats.
Chroma chromaOf(AVPixelFormat format);
// The 8-bit planar YUV format of a chroma sampling.
AVPixelFormat planarYuvOf(Chroma chroma);

// The name FFmpeg opens for a local file: the file protocol spelled out, so that
// a name with a colon is never taken for another protocol.
std::string localUrl(const std::string& path);

}  // namespace zk::cli
