#include "hosts/cli/media_reader.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string_view>
#include <vector>

#include "hosts/cli/alpha_plane.h"
#include "hosts/cli/colour_convert.h"
#include "hosts/cli/errors.h"
#include "hosts/cli/ffmpeg_util.h"
#include "hosts/cli/orientation.h"
#include "hosts/cli/pixel_limit.h"

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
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
        timeBase_ = st->time_base;
        std::optional<double> angle;
        if (options.autorotate) {
            orientation_ = orientationOf(st, angle);
            if (angle)
                std::fprintf(stderr,
                             "zkefx: %s is shown turned by %.0f degrees; only quarter turns are "
                             "made, so its pictures are read as stored\n",
                             path_.c_str(), *angle);
        }
        if (options.streams && !still_)
            streams_ = std::make_unique<StreamCopy>(format_, stream_, *options.streams,
                                                    options.autorotate && !angle);

        packet_.reset(av_packet_alloc());
        decoded_.reset(av_frame_alloc());
        if (!packet_ || !decoded_) throw Failure("out of memory");
        // Cut times count from the input's first time, as ffmpeg's -ss and -t do.
        cutOrigin_ = options.start.value_or(0) +
                     (format_->start_time != AV_NOPTS_VALUE ? format_->start_time : 0);
        if (options.start) seekToCut();
        if (options.duration) {
            // The end is counted from the start asked for, in the input's times.
            end_ = StreamTime{cutOrigin_ + *options.duration, AV_TIME_BASE_Q};
            if (streams_) streams_->setEnd(*end_);
        }
        if (!decodeShown()) {
            requireRefusedWithinPixelLimit();
            if (options.start || options.duration)
                throw Failure(path_ + ": no video frame in the part --start and --duration cut");
            throw Failure(path_ + ": no video frame could be decoded");
        }
        requireWithinPixelLimit(decoded_->width, decoded_->height, path_, false);
        // Output times count from the first picture's time after a cut, else
        // from the input's first time (a transport stream often starts late),
        // as ffmpeg counts them.
        if (options.start && frameTime(decoded_.get()) != AV_NOPTS_VALUE)
            shift_ = frameTime(decoded_.get());
        else if (!options.start && format_->start_time != AV_NOPTS_VALUE && !still_)
            shift_ = av_rescale_q(format_->start_time, AV_TIME_BASE_Q, timeBase_);
        if (streams_ && (options.start || shift_ != 0))
            streams_->setOrigin({shift_, timeBase_}, options.start.has_value());

        const int storedWidth = decoded_->width, storedHeight = decoded_->height;
        const bool swapped = orientation_.transpose;
        info_.width = options.size ? options.size->first : swapped ? storedHeight : storedWidth;
        info_.height = options.size ? options.size->second : swapped ? storedWidth : storedHeight;
        if (!orientation_.upright())
            stored_ = swapped ? allocBgrFrame(info_.height, info_.width)
                              : allocBgrFrame(info_.width, info_.height);
        const AVRational rate = av_guess_frame_rate(format_, st, nullptr);
        if (rate.num > 0 && rate.den > 0) info_.frameRate = rate;
        if (still_ && st->nb_frames <= 1)
            info_.frameCount = limit_.value_or(1);
        else if (st->nb_frames > 0)
            info_.frameCount = limit_ ? std::min(*limit_, st->nb_frames) : st->nb_frames;
        else
            info_.frameCount = limit_.value_or(-1);
        if ((options.start || options.duration) && !still_) info_.frameCount = limit_.value_or(-1);
        if (!still_) info_.timeBase = timeBase_;
        const auto format = static_cast<AVPixelFormat>(decoded_->format);
        info_.chroma = chromaOf(format);
        info_.colour = describeClip(*decoded_, decoder->id);
        info_.depth = depthOf(format);
        info_.alpha = hasAlpha(format);
        pending_ = true;
    }

    const ClipInfo& info() const override {
        return info_;
    }

    const AVFrame* next() override {
        if (limit_ && delivered_ >= *limit_) return nullptr;
        // Only a still picture and hosts without frames of their own read here:
        // a render's frames are converted into its own (readInto).
        if (!bgr_) bgr_ = allocBgrFrame(info_.width, info_.height);
        if (pending_) {
            pending_ = false;
            convert(bgr_.get());
        } else if (decodeShown()) {
            convert(bgr_.get());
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
        else if (!decodeShown())
            return false;
        convert(into);
        ++delivered_;
        return true;
    }

    StreamCopy* otherStreams() override {
        return streams_.get();
    }

    void finishReading() override {
        // Without another stream carried (a Y4M input, or sound not kept) there
        // is nothing to read on for.
        if (!streams_ || flushed_ || !streams_->carriesAny()) return;
        // The picture stopped before the file's end: the other streams go on to
        // where it stopped (the end of its last frame, unless a duration was cut).
        if (!end_) {
            end_ = StreamTime{lastEnd_, timeBase_};
            streams_->setEnd(*end_);
        }
        // Packets are muxed by time, so reading stops a little past the end.
        const StreamTime margin{end_->ts + av_rescale_q(2, {1, 1}, end_->base), end_->base};
        for (;;) {
            const int rc = av_read_frame(format_, packet_.get());
            if (rc == AVERROR_EOF) return;
            if (rc < 0) fail("cannot read", rc);
            const AVStream* st = format_->streams[packet_->stream_index];
            const int64_t t = packet_->dts != AV_NOPTS_VALUE ? packet_->dts : packet_->pts;
            const bool over =
                t != AV_NOPTS_VALUE && av_compare_ts(t, st->time_base, margin.ts, margin.base) >= 0;
            streams_->offer(packet_.get());
            av_packet_unref(packet_.get());
            if (over) return;
        }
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

    // A frame's own time in the stream's time base.
    static int64_t frameTime(const AVFrame* frame) {
        return frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp
                                                              : frame->pts;
    }

    // Seeks to the keyframe at or before the cut's start; decodeShown() then
    // skips the frames before it.
    void seekToCut() {
        cutStart_ = StreamTime{cutOrigin_, AV_TIME_BASE_Q};
        if (still_) return;
        // A failed seek leaves the reading at the start: the frames before are skipped.
        avformat_seek_file(format_, -1, INT64_MIN, cutOrigin_, cutOrigin_, 0);
    }

    // Decodes the next frame inside the cut into decoded_; false after the last.
    bool decodeShown() {
        while (!ended_ && decodeNext()) {
            const int64_t t = frameTime(decoded_.get());
            if (t != AV_NOPTS_VALUE && cutStart_ &&
                av_compare_ts(t, timeBase_, cutStart_->ts, cutStart_->base) < 0)
                continue;
            if (t != AV_NOPTS_VALUE && end_ &&
                av_compare_ts(t, timeBase_, end_->ts, end_->base) >= 0) {
                ended_ = true;
                return false;
            }
            return true;
        }
        return false;
    }

    // Converts decoded_ into `into` as shown, with the frame's own times.
    void convert(AVFrame* into) {
        if (orientation_.upright()) {
            toBgr_.convert(decoded_.get(), into);
        } else if (turnsByPlanes(static_cast<AVPixelFormat>(decoded_->format))) {
            // Turned before the conversion, as ffmpeg's transpose does: half the
            // bytes of a turned BGR picture for 4:2:0, and one conversion.
            turnPlanes();
            toBgr_.convert(turned_.get(), into);
        } else {
            toBgr_.convert(decoded_.get(), stored_.get());
            orient(stored_.get(), into, orientation_);
        }
        if (still_) return;
        const int64_t t = frameTime(decoded_.get());
        int64_t duration = decoded_->pkt_duration;
        if (duration <= 0 && info_.frameRate.num > 0)
            duration = av_rescale_q(1, av_inv_q(info_.frameRate), timeBase_);
        into->pts = t == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : t - shift_;
        into->pkt_duration = duration;
        if (t != AV_NOPTS_VALUE) lastEnd_ = t + std::max<int64_t>(duration, 0);
    }

    // decoded_ as shown, in its own format, into turned_.
    void turnPlanes() {
        const AVFrame* stored = decoded_.get();
        const int width = orientation_.transpose ? stored->height : stored->width;
        const int height = orientation_.transpose ? stored->width : stored->height;
        if (!turned_ || turned_->width != width || turned_->height != height ||
            turned_->format != stored->format)
            turned_ = allocFrame(width, height, static_cast<AVPixelFormat>(stored->format));
        orientPlanes(stored, turned_.get(), orientation_);
        if (const int rc = av_frame_copy_props(turned_.get(), stored); rc < 0)
            fail("cannot decode", rc);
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
                if (streams_) streams_->offer(packet_.get());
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
    FramePtr bgr_;     // what next() gives, made on its first call
    FramePtr stored_;  // the picture as stored in BGR24, before it is turned
    FramePtr turned_;  // the picture turned in its own format
    PictureToBgr toBgr_;
    ClipInfo info_;
    AVRational timeBase_{1, 1};  // of the video stream
    Orientation orientation_;
    std::unique_ptr<StreamCopy> streams_;
    int64_t cutOrigin_ = 0;  // where the cut starts, in microseconds of the input's times
    std::optional<StreamTime> cutStart_;
    std::optional<StreamTime> end_;
    int64_t shift_ = 0;    // the input time that is output time zero
    int64_t lastEnd_ = 0;  // where the last frame delivered ends
    bool ended_ = false;   // the end of the cut was reached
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
