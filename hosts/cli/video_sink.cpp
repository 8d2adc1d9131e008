// Video output: the frames encoded (H.264 where the container takes it) and muxed
// into a temporary file, which is renamed to the output name when the stream is
// complete.

#include <algorithm>
#include <map>
#include <string_view>
#include <vector>

#include "hosts/cli/alpha_plane.h"
#include "hosts/cli/colour_convert.h"
#include "hosts/cli/descriptor_io.h"
#include "hosts/cli/errors.h"
#include "hosts/cli/ffmpeg_util.h"
#include "hosts/cli/output_file.h"
#include "hosts/cli/sinks.h"
#include "hosts/cli/stream_copy.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace zk::cli {
namespace {

struct CodecChoice {
    const AVCodec* codec = nullptr;
    AVPixelFormat format = AV_PIX_FMT_NONE;
};

bool containerTakes(const AVOutputFormat* format, AVCodecID id) {
    return avformat_query_codec(format, id, FF_COMPLIANCE_NORMAL) == 1;
}

bool supports(const AVCodec* codec, AVPixelFormat format) {
    if (!codec->pix_fmts) return true;
    for (const AVPixelFormat* f = codec->pix_fmts; *f != AV_PIX_FMT_NONE; ++f)
        if (*f == format) return true;
    return false;
}

// H.264 (libx264) first, then MPEG-4 Visual, lossless FFV1 and the container's
// own codec. The chroma sampling `wanted` (the user's or the input's) is kept,
// at the input's depth, where the codec takes it and both sides are even;
// otherwise H.264 and Y4M take 4:4:4, which fits any size, and 4:2:0 is the
// default for even sizes.
CodecChoice chooseCodec(const AVOutputFormat* format, int width, int height, Chroma wanted,
                        int depth) {
    const bool even = width % 2 == 0 && height % 2 == 0;
    const AVPixelFormat keep = even ? planarYuvOf(wanted, depth) : AV_PIX_FMT_NONE;
    if (std::string_view(format->name) == "yuv4mpegpipe") {
        if (const AVCodec* c = avcodec_find_encoder(format->video_codec))
            return {c, keep != AV_PIX_FMT_NONE ? keep : AV_PIX_FMT_YUV444P};
    }
    if (containerTakes(format, AV_CODEC_ID_H264)) {
        if (const AVCodec* c = avcodec_find_encoder_by_name("libx264")) {
            if (keep != AV_PIX_FMT_NONE && supports(c, keep)) return {c, keep};
            return {c, even ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUV444P};
        }
    }
    if (containerTakes(format, AV_CODEC_ID_MPEG4)) {
        if (const AVCodec* c = avcodec_find_encoder(AV_CODEC_ID_MPEG4))
            return {c, AV_PIX_FMT_YUV420P};
    }
    if (containerTakes(format, AV_CODEC_ID_FFV1)) {
        if (const AVCodec* c = avcodec_find_encoder(AV_CODEC_ID_FFV1)) {
            if (keep != AV_PIX_FMT_NONE && supports(c, keep)) return {c, keep};
            return {c, AV_PIX_FMT_BGR0};
        }
    }
    // Any other codec: the planar YUV formats players expect, where it has them.
    if (const AVCodec* c = avcodec_find_encoder(format->video_codec)) {
        if (!c->pix_fmts) return {c, AV_PIX_FMT_BGR24};
        if (keep != AV_PIX_FMT_NONE && supports(c, keep)) return {c, keep};
        if (even && supports(c, AV_PIX_FMT_YUV420P)) return {c, AV_PIX_FMT_YUV420P};
        if (supports(c, AV_PIX_FMT_YUV444P)) return {c, AV_PIX_FMT_YUV444P};
        int loss = 0;
        return {c, avcodec_find_best_pix_fmt_of_list(c->pix_fmts, AV_PIX_FMT_BGR24, 0, &loss)};
    }
    return {};
}

// The full-range (JPEG) form of an 8-bit planar YUV format, or none.
AVPixelFormat fullRangeTwin(AVPixelFormat format) {
    switch (format) {
        case AV_PIX_FMT_YUV420P:
            return AV_PIX_FMT_YUVJ420P;
        case AV_PIX_FMT_YUV422P:
            return AV_PIX_FMT_YUVJ422P;
        case AV_PIX_FMT_YUV444P:
            return AV_PIX_FMT_YUVJ444P;
        default:
            return AV_PIX_FMT_NONE;
    }
}

// The pixel format for an encoder the user named: the one asked for, else the
// input's chroma sampling, else 4:2:0 for even sizes, 4:4:4, or the nearest
// to BGR24 the encoder takes.
CodecChoice chooseNamed(const AVCodec* codec, int width, int height, Chroma wanted, int depth,
                        const std::optional<std::string>& pixFmt) {
    if (pixFmt) {
        const AVPixelFormat asked = requirePixelFormat(*pixFmt);
        if (!supports(codec, asked))
            throw UsageError(std::string("the ") + codec->name +
                             " encoder does not take --pix-fmt " + *pixFmt);
        return {codec, asked};
    }
    const bool even = width % 2 == 0 && height % 2 == 0;
    const AVPixelFormat keep = even ? planarYuvOf(wanted, depth) : AV_PIX_FMT_NONE;
    if (!codec->pix_fmts) return {codec, AV_PIX_FMT_BGR24};
    if (codec->id == AV_CODEC_ID_FFV1 && keep == AV_PIX_FMT_NONE &&
        supports(codec, AV_PIX_FMT_BGR0))
        return {codec, AV_PIX_FMT_BGR0};
    for (const AVPixelFormat format :
         {keep, even ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_NONE, AV_PIX_FMT_YUV444P}) {
        if (format == AV_PIX_FMT_NONE) continue;
        // Encoders that list the full-range formats first (Motion JPEG) take
        // the limited ones only with a lower compliance: the full-range twin.
        const AVPixelFormat twin = fullRangeTwin(format);
        if (twin != AV_PIX_FMT_NONE && codec->pix_fmts[0] == twin) return {codec, twin};
        if (supports(codec, format)) return {codec, format};
    }
    // The nearest the encoder takes to the input's sampling and depth, as ffmpeg
    // picks it (ProRes: 4:2:2 10-bit from 4:2:0).
    const AVPixelFormat from =
        planarYuvOf(wanted != Chroma::Unknown ? wanted : Chroma::C444, depth);
    int loss = 0;
    return {codec, avcodec_find_best_pix_fmt_of_list(codec->pix_fmts, from, 0, &loss)};
}

// Muxers that write each frame's own time. Others (Y4M, AVI, raw streams) hold
// a constant rate, given by the time base, so frames are counted at the rate.
bool keepsFrameTimes(const AVOutputFormat* format) {
    static constexpr std::string_view kTimed[] = {"mp4",      "mov",  "ipod",   "3gp", "3g2",
                                                  "ismv",     "f4v",  "psp",    "nut", "flv",
                                                  "matroska", "webm", "mpegts", "ogg"};
    for (const std::string_view name : kTimed)
        if (name == format->name) return true;
    return false;
}

// Encoders of the MPEG family that refuse time base denominators above 65535.
bool shortTimeBase(AVCodecID id) {
    return id == AV_CODEC_ID_MPEG4 || id == AV_CODEC_ID_H263 || id == AV_CODEC_ID_H263P ||
           id == AV_CODEC_ID_MPEG1VIDEO || id == AV_CODEC_ID_MPEG2VIDEO ||
           id == AV_CODEC_ID_MSMPEG4V2 || id == AV_CODEC_ID_MSMPEG4V3;
}

// The codec's time base: one tick per frame. MPEG-4 and others refuse
// denominators above 65535, so the rate is reduced to fit.
AVRational frameTick(AVRational rate) {
    int num = 0, den = 0;
    av_reduce(&num, &den, rate.den, rate.num, 65535);
    if (num <= 0 || den <= 0) return {1, 25};
    return {num, den};
}

class VideoSink : public OutputSink {
  public:
    VideoSink(const OutputTarget& target, const ClipInfo& clip, StreamCopy* streams)
        : file_(target.path), streams_(streams) {
        const Chroma wanted = target.chroma != Chroma::Unknown ? target.chroma : clip.chroma;
        const EncoderOptions& options = target.encoder;
        CodecChoice choice;
        if (options.codec) {
            choice = chooseNamed(requireVideoEncoder(*options.codec), clip.width, clip.height,
                                 wanted, clip.depth, options.pixFmt);
            if (avformat_query_codec(target.format, choice.codec->id, FF_COMPLIANCE_NORMAL) == 0)
                throw UsageError("output " + target.path + " cannot hold " +
                                 avcodec_get_name(choice.codec->id) + " video");
        } else {
            choice = chooseCodec(target.format, clip.width, clip.height, wanted, clip.depth);
            if (choice.codec && options.pixFmt)
                choice = chooseNamed(choice.codec, clip.width, clip.height, wanted, clip.depth,
                                     options.pixFmt);
        }
        if (!choice.codec) throw Failure("no video encoder for " + target.path);
        if (clip.alpha) keepAlpha(choice, clip, target.path, options.pixFmt.has_value());
        AVFormatContext* muxer = nullptr;
        if (const int rc =
                avformat_alloc_output_context2(&muxer, target.format, nullptr, target.path.c_str());
            rc < 0)
            fail(rc);
        muxerOwner_.reset(muxer);
        muxer_ = muxer;
        // Y4M takes samples deeper than 8 bits as an extension of FFmpeg's own.
        if (std::string_view(target.format->name) == "yuv4mpegpipe")
            muxer_->strict_std_compliance = FF_COMPLIANCE_UNOFFICIAL;

        encoder_.reset(avcodec_alloc_context3(choice.codec));
        if (!encoder_) throw Failure("out of memory");
        encoder_->width = clip.width;
        encoder_->height = clip.height;
        encoder_->pix_fmt = choice.format;
        // Each frame keeps its own time where the muxer writes it: the input's
        // time base, so that no time is rounded.
        ownTimes_ = clip.timeBase.num > 0 && keepsFrameTimes(target.format) &&
                    !(shortTimeBase(choice.codec->id) && clip.timeBase.den > 65535);
        encoder_->time_base = ownTimes_ ? clip.timeBase : frameTick(clip.frameRate);
        encoder_->framerate = clip.frameRate;
        if (!ownTimes_) encoder_->framerate = av_inv_q(encoder_->time_base);
        encoder_->sample_aspect_ratio = {1, 1};
        // YUV is written in the input's colours (BT.601 limited range for RGB
        // inputs), and says so.
        const bool yuv = std::string_view(av_get_pix_fmt_name(choice.format)).starts_with("yuv");
        if (yuv) tagColour(*encoder_, clip.colour);
        if (muxer_->oformat->flags & AVFMT_GLOBALHEADER)
            encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        // CRF 18 for libx264 unless a rate was asked for.
        openEncoder(encoder_.get(), options,
                    std::string_view(choice.codec->name) == "libx264" ? "18" : nullptr);

        stream_ = avformat_new_stream(muxer_, nullptr);
        if (!stream_) throw Failure("out of memory");
        if (const int rc = avcodec_parameters_from_context(stream_->codecpar, encoder_.get());
            rc < 0)
            fail(rc);
        stream_->time_base = encoder_->time_base;
        stream_->avg_frame_rate = encoder_->framerate;
        stream_->sample_aspect_ratio = encoder_->sample_aspect_ratio;
        if (streams_) {
            streams_->describeVideo(stream_);
            streams_->addStreams(muxer_);
        }

        // The muxer writes the temporary through its descriptor: no name, no protocol.
        io_ = openDescriptorIo(file_.descriptor());
        muxer_->pb = io_.get();
        muxer_->flags |= AVFMT_FLAG_CUSTOM_IO;
        if (const int rc = avformat_write_header(muxer_, nullptr); rc < 0) fail(rc);

        converted_ = allocFrame(clip.width, clip.height, choice.format);
        if (yuv) tagColour(*converted_, clip.colour);
        packet_.reset(av_packet_alloc());
        if (!packet_) throw Failure("out of memory");
    }

    void write(const AVFrame* frame) override {
        if (const int rc = av_frame_make_writable(converted_.get()); rc < 0) fail(rc);
        const AVFrame* picture = frame;
        if (withAlpha_) {
            mergeAlpha(frame, withAlpha_.get());
            picture = withAlpha_.get();
        }
        convertFrame(sws_, picture, converted_.get());
        int64_t pts = least_, duration = 1;
        if (ownTimes_) {
            // A frame without a time follows the one before; times that do not
            // rise (a damaged input) are moved on, as encoders take no other.
            duration = frame->pkt_duration > 0 ? frame->pkt_duration : 1;
            pts = std::max(frame->pts != AV_NOPTS_VALUE ? frame->pts : following_, least_);
            following_ = pts + duration;
        }
        least_ = pts + 1;
        converted_->pts = pts;
        durations_[pts] = duration;
        send(converted_.get());
        if (streams_) streams_->writeUntil(muxer_, {pts + duration, encoder_->time_base});
    }

    void finish() override {
        send(nullptr);
        if (streams_) streams_->writeRest(muxer_);
        if (const int rc = av_write_trailer(muxer_); rc < 0) fail(rc);
        avio_flush(io_.get());
        if (io_->error < 0) fail(io_->error);
    }
    std::vector<PendingFile*> files() override { return {&file_}; }

  private:
    // The input's alpha goes into the variant of the format that holds alpha,
    // where the encoder takes it; otherwise it is dropped, and a note says so.
    // A pixel format the user asked for stays as asked.
    void keepAlpha(CodecChoice& choice, const ClipInfo& clip, const std::string& path, bool asked) {
        const AVPixelFormat withAlpha =
            asked ? (hasAlpha(choice.format) ? choice.format : AV_PIX_FMT_NONE)
                  : withAlphaOf(choice.format);
        if (withAlpha == AV_PIX_FMT_NONE || !supports(choice.codec, withAlpha)) {
            noteAlphaDropped(path);
            return;
        }
        choice.format = withAlpha;
        withAlpha_ = allocFrame(clip.width, clip.height, AV_PIX_FMT_BGRA);
    }

    [[noreturn]] void fail(int code) const {
        throw Failure("cannot write " + file_.finalPath() + ": " + avError(code));
    }

    // Sends a frame (null: the end) and muxes every packet the encoder gives back.
    void send(const AVFrame* frame) {
        if (const int rc = avcodec_send_frame(encoder_.get(), frame); rc < 0) fail(rc);
        for (;;) {
            const int rc = avcodec_receive_packet(encoder_.get(), packet_.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
            if (rc < 0) fail(rc);
            // Each packet gets its frame's duration: libx264 leaves it 0, which
            // would drop the last frame of an MP4 and shorten a variable rate.
            if (const auto it = durations_.find(packet_->pts); it != durations_.end()) {
                packet_->duration = it->second;
                durations_.erase(it);
            }
            if (packet_->duration == 0) packet_->duration = 1;
            av_packet_rescale_ts(packet_.get(), encoder_->time_base, stream_->time_base);
            packet_->stream_index = stream_->index;
            if (const int w = av_interleaved_write_frame(muxer_, packet_.get()); w < 0) fail(w);
        }
    }

    struct MuxerFree {
        void operator()(AVFormatContext* m) const { avformat_free_context(m); }
    };

    PendingFile file_;
    DescriptorIoPtr io_;  // outlives the muxer, which borrows it
    std::unique_ptr<AVFormatContext, MuxerFree> muxerOwner_;
    AVFormatContext* muxer_ = nullptr;
    CodecContextPtr encoder_;
    AVStream* stream_ = nullptr;
    FramePtr withAlpha_;  // a frame and its alpha, where the output keeps alpha
    FramePtr converted_;
    PacketPtr packet_;
    SwsPtr sws_;
    StreamCopy* streams_;  // the input's other streams, or null
    bool ownTimes_ = false;
    int64_t least_ = 0;                     // the least time the next frame may have
    int64_t following_ = 0;                 // where the frame before ends
    std::map<int64_t, int64_t> durations_;  // of the frames in the encoder, by time
};

}  // namespace

std::unique_ptr<OutputSink> openVideoSink(const OutputTarget& target, const ClipInfo& clip,
                                          StreamCopy* streams) {
    return std::make_unique<VideoSink>(target, clip, streams);
}

}  // namespace zk::cli
