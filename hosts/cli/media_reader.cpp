#include "hosts/cli/media_reader.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string_view>
#include <vector>

#include "hosts/cli/colour_convert.h"
#include "hosts/cli/errors.h"
#include "hosts/cli/ffmpeg_util.h"
#include "hosts/cli/pixel_limit.h"

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/log.h>
}

namespace zk::cli {
namespace {

// Demuxers that read a still picture (or a numbered sequence of them).
bool isImageDemuxer(const AVInputFormat* format) {
    const std::string_view name = format->name;
    return name == "image2" || (name.size() > 5 && name.substr(name.size() - 5) == "_pipe");
}

// The size of the last frame FFmpeg refused for the pixel limit on this thread.
// FFmpeg reports it only in a log line ("Picture size WxH exceeds specified max
// pixel count"), so every log line passes by here on its way to the usual output.
thread_local int64_t tRefusedWidth = 0, tRefusedHeight = 0;

void watchLog(void* context, int level, const char* format, va_list args) {
    if (std::string_view(format).find("exceeds specified max pixel count") !=
        std::string_view::npos) {
        va_list copy;
        va_copy(copy, args);
        char line[256];
        std::vsnprintf(line, sizeof line, format, copy);
        va_end(copy);
        unsigned w = 0, h = 0;
        if (std::sscanf(line, "Picture size %ux%u", &w, &h) == 2) {
            tRefusedWidth = w;
            tRefusedHeight = h;
        }
    }
    av_log_default_callback(context, level, format, args);
}

class MediaFile : public FrameSource {
  public:
    MediaFile(const std::string& path, const ReadOptions& options)
        : path_(path), limit_(options.frames) {
        static std::once_flag watching;
        std::call_once(watching, [] { av_log_set_callback(watchLog); });
        tRefusedWidth = tRefusedHeight = 0;
        AVDictionary* opts = nullptr;
        // Only local files: a container that names other resources may not reach
        // out to the network or run other protocols.
        av_dict_set(&opts, "protocol_whitelist", "file", 0);
        AVFormatContext* opened = nullptr;
        const int rc = avformat_open_input(&opened, localUrl(path).c_str(), nullptr, &opts);
        av_dict_free(&opts);
        if (rc < 0) fail("cannot open", rc);
        input_.reset(opened);
        format_ = opened;
        // The decoders that probe the streams refuse frames above the pixel limit,
        // so a picture that names a huge frame is never allocated.
        const std::string maxPixels = std::to_string(std::min<int64_t>(pixelLimit(), INT_MAX));
        std::vector<AVDictionary*> probeOptions(format_->nb_streams, nullptr);
        for (AVDictionary*& o : probeOptions) av_dict_set(&o, "max_pixels", maxPixels.c_str(), 0);
        const int probed = avformat_find_stream_info(format_, probeOptions.data());
        for (AVDictionary*& o : probeOptions) av_dict_free(&o);
        if (probed < 0) fail("cannot read", probed);
        const AVCodec* decoder = nullptr;
        stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
        if (stream_ < 0 || !decoder) throw Failure(path_ + ": no video stream that can be decoded");
        AVStream* st = format_->streams[stream_];
        requireWithinPixelLimit(st->codecpar->width, st->codecpar->height, path_, false);
        decoder_.reset(avcodec_alloc_context3(decoder));
        if (!decoder_) throw Failure("out of memory");
        if (const int e = avcodec_parameters_to_context(decoder_.get(), st->codecpar); e < 0)
            fail("cannot decode", e);
        decoder_->pkt_timebase = st->time_base;
#if defined(__SANITIZE_THREAD__)
        // FFmpeg's decoder threads synchronise in code the thread sanitizer does not
        // see; the sanitizer build decodes on one thread so its reports are ours.
        decoder_->thread_count = 1;
#else
        decoder_->thread_count = 0;
#endif
        decoder_->max_pixels = decoderPixelLimit(st->codecpar->width, st->codecpar->height);
        if (const int e = avcodec_open2(decoder_.get(), decoder, nullptr); e < 0)
            fail("cannot decode", e);
        still_ = isImageDemuxer(format_->iformat);

        packet_.reset(av_packet_alloc());
        decoded_.reset(av_frame_alloc());
        if (!packet_ || !decoded_) throw Failure("out of memory");
        if (!decodeNext()) {
            requireRefusedWithinPixelLimit();
            throw Failure(path_ + ": no video frame could be decoded");
        }
        requireWithinPixelLimit(decoded_->width, decoded_->height, path_, false);

        info_.width = options.size ? options.size->first : decoded_->width;
        info_.height = options.size ? options.size->second : decoded_->height;
        const AVRational rate = av_guess_frame_rate(format_, st, nullptr);
        if (rate.num > 0 && rate.den > 0) info_.frameRate = rate;
        if (still_ && st->nb_frames <= 1)
            info_.frameCount = limit_.value_or(1);
        else if (st->nb_frames > 0)
            info_.frameCount = limit_ ? std::min(*limit_, st->nb_frames) : st->nb_frames;
        else
            info_.frameCount = limit_.value_or(-1);
        const auto format = static_cast<AVPixelFormat>(decoded_->format);
        info_.chroma = chromaOf(format);
        info_.colour = describeClip(*decoded_, decoder->id);
        info_.depth = depthOf(format);
        info_.alpha = hasAlpha(format);
        bgr_ = allocBgrFrame(info_.width, info_.height);
        pending_ = true;
    }

    const ClipInfo& info() const override {
        return info_;
    }

    const AVFrame* next() override {
        if (limit_ && delivered_ >= *limit_) return nullptr;
        if (pending_) {
            pending_ = false;
            toBgr_.convert(decoded_.get(), bgr_.get());
        } else if (decodeNext()) {
            toBgr_.convert(decoded_.get(), bgr_.get());
        } else if (!(still_ && decodedCount_ == 1 && limit_)) {
            return nullptr;
        }
        // A single picture repeats the frame it converted first.
        ++delivered_;
        return bgr_.get();
    }

    bool readInto(AVFrame* into) override {
        // A single picture repeats the frame it converted first.
        if (still_) return FrameSource::readInto(into);
        if (limit_ && delivered_ >= *limit_) return false;
        if (pending_)
            pending_ = false;
        else if (!decodeNext())
            return false;
        toBgr_.convert(decoded_.get(), into);
        ++delivered_;
        return true;
    }

  private:
    [[noreturn]] void fail(const char* what, int code) const {
        throw Failure(std::string(what) + " " + path_ + ": " + avError(code));
    }

    // A frame above the pixel limit is refused by the decoder before it is
    // allocated: say so rather than FFmpeg's "invalid argument".
    [[noreturn]] void failDecoding(int code) const {
        requireRefusedWithinPixelLimit();
        fail("cannot decode", code);
    }

    // A decoder refused a frame for FFmpeg's pixel limit, which it checks
    // against its padded rows: the picture's own size is what the user is told.
    void requireRefusedWithinPixelLimit() const {
        if (!tRefusedWidth) return;
        if (decoder_->width > 0 && decoder_->height > 0)
            requireWithinPixelLimit(decoder_->width, decoder_->height, path_, false);
        else
            requireWithinPixelLimit(tRefusedWidth, tRefusedHeight, path_, false);
    }

    // Decodes the next frame into decoded_; false at the end of the stream.
    bool decodeNext() {
        for (;;) {
            const int got = avcodec_receive_frame(decoder_.get(), decoded_.get());
            if (got == 0) {
                ++decodedCount_;
                return true;
            }
            if (got == AVERROR_EOF) return false;
            if (got != AVERROR(EAGAIN)) failDecoding(got);
            if (flushed_) return false;
            const int rc = av_read_frame(format_, packet_.get());
            if (rc == AVERROR_EOF) {
                flushed_ = true;
                avcodec_send_packet(decoder_.get(), nullptr);
                continue;
            }
            if (rc < 0) fail("cannot read", rc);
            if (packet_->stream_index == stream_) {
                const int sent = avcodec_send_packet(decoder_.get(), packet_.get());
                av_packet_unref(packet_.get());
                if (sent < 0 && sent != AVERROR(EAGAIN)) failDecoding(sent);
            } else {
                av_packet_unref(packet_.get());
            }
        }
    }

    std::string path_;
    std::optional<int64_t> limit_;
    struct InputClose {
        void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
    };
    std::unique_ptr<AVFormatContext, InputClose> input_;
    AVFormatContext* format_ = nullptr;
    int stream_ = -1;
    CodecContextPtr decoder_;
    PacketPtr packet_;
    FramePtr decoded_;
    FramePtr bgr_;
    PictureToBgr toBgr_;
    ClipInfo info_;
    bool still_ = false;
    bool pending_ = false;
    bool flushed_ = false;
    int64_t decodedCount_ = 0;
    int64_t delivered_ = 0;
};

}  // namespace

std::unique_ptr<FrameSource> openMediaFile(const std::string& path, const ReadOptions& options) {
    return std::make_unique<MediaFile>(path, options);
}

}  // namespace zk::cli
