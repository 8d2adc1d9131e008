/*
 * Makes test pictures and reads media files back through FFmpeg. Both readers go through
 * decodeAll, which hands each decoded frame to a callback: readPicture converts and keeps the
 * first, probeVideo counts them all. The frame is reused for the next one, so a callback must copy
 * what it needs. FFmpeg failures that are checked become exceptions.
 */
#include "media_files.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace zk::test {
namespace {

// FFmpeg reports errors as negative numbers, so zero and positive results, such as a stream index,
// pass.
void check(int rc, const char* what) {
    if (rc < 0) throw std::runtime_error(std::string(what) + " failed: " + std::to_string(rc));
}

// Decodes every frame of the first video stream of `path`, calling `onFrame`.
template <typename OnFrame>
void decodeAll(const std::string& path, OnFrame onFrame) {
    AVFormatContext* format = nullptr;
    check(avformat_open_input(&format, path.c_str(), nullptr, nullptr), "open");
    check(avformat_find_stream_info(format, nullptr), "stream info");
    const AVCodec* codec = nullptr;
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    check(stream, "video stream");
    AVCodecContext* decoder = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(decoder, format->streams[stream]->codecpar);
    check(avcodec_open2(decoder, codec, nullptr), "decoder");
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // One packet can yield no frame or several. Taking all that are ready makes room in the
    // decoder for the next packet.
    const auto drain = [&] {
        while (avcodec_receive_frame(decoder, frame) == 0) onFrame(frame);
    };
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == stream) {
            check(avcodec_send_packet(decoder, packet), "decode");
            drain();
        }
        // Each read gives the packet a new reference, which must be dropped for packets of other
        // streams too.
        av_packet_unref(packet);
    }
    // A null packet tells the decoder that the input has ended, so it releases frames it held back
    // for reordering. Without this the last frames could be missing from the count.
    avcodec_send_packet(decoder, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
}

}  // namespace

Picture randomPicture(int width, int height, uint32_t seed) {
    Picture p{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
    for (uint8_t& byte : p.rgb) {
        // Unsigned arithmetic wraps, so a seed gives the same bytes everywhere. Seed 5 becomes
        // 1222621274, and its bits 16 to 23 give a first byte of 223.
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(seed >> 16);
    }
    return p;
}

void writePng(const std::string& path, const Picture& picture) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PNG);
    AVCodecContext* encoder = avcodec_alloc_context3(codec);
    encoder->width = picture.width;
    encoder->height = picture.height;
    encoder->pix_fmt = AV_PIX_FMT_RGB24;
    encoder->time_base = {1, 25};
    check(avcodec_open2(encoder, codec, nullptr), "png encoder");
    AVFrame* frame = av_frame_alloc();
    frame->width = picture.width;
    frame->height = picture.height;
    frame->format = AV_PIX_FMT_RGB24;
    // The buffer is sized from the width, height and format, so these must be set first.
    check(av_frame_get_buffer(frame, 0), "frame");
    // The frame's rows may be padded while the picture's are packed, so each row is copied to its
    // own offset.
    for (int y = 0; y < picture.height; ++y)
        std::copy_n(picture.at(0, y), picture.width * 3, frame->data[0] + y * frame->linesize[0]);
    AVPacket* packet = av_packet_alloc();
    check(avcodec_send_frame(encoder, frame), "encode");
    // PNG encoding holds nothing back, so one frame gives its packet at once, without a flush.
    check(avcodec_receive_packet(encoder, packet), "encode");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(packet->data), packet->size);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&encoder);
}

Picture readPicture(const std::string& path) {
    Picture picture;
    decodeAll(path, [&](const AVFrame* frame) {
        // decodeAll has no early stop, so later frames are decoded but ignored.
        if (!picture.rgb.empty()) return;
        picture.width = frame->width;
        picture.height = frame->height;
        picture.rgb.resize(static_cast<size_t>(frame->width) * frame->height * 3);
        // The size is the same on both sides, so only the pixel format is converted.
        SwsContext* sws = sws_getContext(
            frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width,
            frame->height, AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr, nullptr);
        uint8_t* planes[4] = {picture.rgb.data()};
        int lines[4] = {frame->width * 3};
        sws_scale(sws, frame->data, frame->linesize, 0, frame->height, planes, lines);
        sws_freeContext(sws);
    });
    if (picture.rgb.empty()) throw std::runtime_error("no frame in " + path);
    return picture;
}

VideoFacts probeVideo(const std::string& path) {
    VideoFacts facts;
    // The count is of frames actually decoded, not a number from the file's header. The other
    // fields keep the values of the last frame.
    decodeAll(path, [&](const AVFrame* frame) {
        facts.width = frame->width;
        facts.height = frame->height;
        facts.pixelFormat = av_get_pix_fmt_name(static_cast<AVPixelFormat>(frame->format));
        ++facts.frames;
    });
    return facts;
}

}  // namespace zk::test
