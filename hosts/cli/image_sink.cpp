// Image outputs: one picture holding the last frame, or one numbered picture per
// frame. Each picture is encoded by FFmpeg's image encoder for the extension and
// written whole under a temporary name.

#include <vector>

#include "hosts/cli/alpha_plane.h"
#include "hosts/cli/colour_convert.h"
#include "hosts/cli/errors.h"
#include "hosts/cli/ffmpeg_util.h"
#include "hosts/cli/output_file.h"
#include "hosts/cli/output_sink.h"
#include "hosts/cli/sinks.h"

namespace zk::cli {
namespace {

// The encoder's format nearest to the frames: with alpha where they carry it,
// and deeper than 8 bits where the input was and the encoder takes it.
AVPixelFormat pictureFormat(const AVCodec* codec, bool alpha, int depth) {
    const AVPixelFormat source = alpha ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR24;
    if (!codec->pix_fmts) return source;
    int loss = 0;
    const AVPixelFormat nearest =
        avcodec_find_best_pix_fmt_of_list(codec->pix_fmts, source, alpha, &loss);
    if (depth > 8) {
        const AVPixelFormat deep = avcodec_find_best_pix_fmt_of_list(
            codec->pix_fmts, alpha ? AV_PIX_FMT_RGBA64 : AV_PIX_FMT_RGB48, alpha, &loss);
        if (depthOf(deep) > 8 && hasAlpha(deep) == hasAlpha(nearest)) return deep;
    }
    return nearest;
}

class ImageEncoder {
  public:
    // The frames of `clip` carry alpha where it has alpha, which the picture
    // keeps where its format holds alpha; the picture keeps the clip's depth
    // where its format takes it.
    ImageEncoder(AVCodecID id, const ClipInfo& clip, const std::string& output) {
        const int width = clip.width, height = clip.height;
        // The animated WebP encoder writes frames the muxer would wrap: the still
        // encoder writes a whole file.
        const AVCodec* codec =
            id == AV_CODEC_ID_WEBP ? avcodec_find_encoder_by_name("libwebp") : nullptr;
        if (!codec) codec = avcodec_find_encoder(id);
        if (!codec)
            throw Failure(std::string("no encoder for ") + avcodec_get_name(id) + " images");
        const AVPixelFormat format = pictureFormat(codec, clip.alpha, clip.depth);
        if (clip.alpha) {
            if (hasAlpha(format))
                withAlpha_ = allocFrame(width, height, AV_PIX_FMT_BGRA);
            else
                noteAlphaDropped(output);
        }
        context_.reset(avcodec_alloc_context3(codec));
        if (!context_) throw Failure("out of memory");
        context_->width = width;
        context_->height = height;
        context_->pix_fmt = format;
        context_->time_base = {1, 25};
        context_->strict_std_compliance = FF_COMPLIANCE_UNOFFICIAL;
        if (const int rc = avcodec_open2(context_.get(), codec, nullptr); rc < 0)
            throw Failure(std::string("cannot open the ") + codec->name +
                          " encoder: " + avError(rc));
        converted_ = allocFrame(width, height, format);
        packet_.reset(av_packet_alloc());
        if (!packet_) throw Failure("out of memory");
    }

    // The complete file contents for one frame. Image encoders keep no state
    // between pictures, so the same context encodes every picture of a sequence.
    std::vector<uint8_t> encode(const AVFrame* frame) {
        if (withAlpha_) {
            mergeAlpha(frame, withAlpha_.get());
            frame = withAlpha_.get();
        }
        convertFrame(sws_, frame, converted_.get());
        converted_->pts = pts_++;
        std::vector<uint8_t> bytes;
        if (const int rc = avcodec_send_frame(context_.get(), converted_.get()); rc < 0)
            throw Failure("cannot encode the picture: " + std::string(avError(rc)));
        for (;;) {
            const int rc = avcodec_receive_packet(context_.get(), packet_.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) break;
            if (rc < 0) throw Failure("cannot encode the picture: " + avError(rc));
            bytes.insert(bytes.end(), packet_->data, packet_->data + packet_->size);
            av_packet_unref(packet_.get());
        }
        if (bytes.empty()) throw Failure("the image encoder produced no picture");
        return bytes;
    }

  private:
    CodecContextPtr context_;
    FramePtr withAlpha_;  // the frame and its alpha, where the picture keeps it
    FramePtr converted_;
    PacketPtr packet_;
    SwsPtr sws_;
    int64_t pts_ = 0;
};

// Keeps a copy of the latest frame and encodes it when the render ends.
class LastFrameSink : public OutputSink {
  public:
    LastFrameSink(const OutputTarget& target, const ClipInfo& clip)
        : file_(target.path),
          encoder_(target.imageCodec, clip, target.path),
          last_(allocBgrFrame(clip.width, clip.height)) {}

    void write(const AVFrame* frame) override {
        if (const int rc = av_frame_copy(last_.get(), frame); rc < 0)
            throw Failure("cannot keep the frame: " + avError(rc));
        if (const int rc = av_buffer_replace(&last_->opaque_ref, frame->opaque_ref); rc < 0)
            throw Failure("cannot keep the frame: " + avError(rc));
        written_ = true;
    }

    void finish() override {
        if (!written_) throw Failure("no frame to write to " + file_.finalPath());
        const std::vector<uint8_t> bytes = encoder_.encode(last_.get());
        file_.writeAll(bytes.data(), bytes.size());
    }
    std::vector<PendingFile*> files() override { return {&file_}; }

  private:
    PendingFile file_;
    ImageEncoder encoder_;
    FramePtr last_;
    bool written_ = false;
};

// One picture per frame, numbered from 1 by the printf pattern. Every picture
// waits in its temporary file until they are all published together, so that a
// failed render replaces none of the files already there.
class SequenceSink : public OutputSink {
  public:
    SequenceSink(const OutputTarget& target, const ClipInfo& clip)
        : pattern_(target.path), encoder_(target.imageCodec, clip, target.path) {
        // The frames a killed numbered render parked stay until a render looks:
        // this one does, before it parks its own.
        removeDeadParkedTemporaries(pattern_);
    }

    void write(const AVFrame* frame) override {
        const std::string name = sequenceName(pattern_, ++number_);
        PendingFile file(name);
        const std::vector<uint8_t> bytes = encoder_.encode(frame);
        file.writeAll(bytes.data(), bytes.size());
        // Beyond this many open temporaries the rest wait under hidden names.
        constexpr size_t kOpenFrames = 128;
        if (files_.size() >= kOpenFrames) file.park();
        files_.push_back(std::move(file));
    }

    void finish() override {
        if (files_.empty()) throw Failure("no frame to write to " + pattern_);
    }
    std::vector<PendingFile*> files() override {
        std::vector<PendingFile*> all;
        for (PendingFile& file : files_) all.push_back(&file);
        return all;
    }

  private:
    std::string pattern_;
    ImageEncoder encoder_;
    std::vector<PendingFile> files_;
    int64_t number_ = 0;
};

}  // namespace

std::unique_ptr<OutputSink> openImageSink(const OutputTarget& target, const ClipInfo& clip) {
    if (target.kind == OutputKind::Sequence) return std::make_unique<SequenceSink>(target, clip);
    return std::make_unique<LastFrameSink>(target, clip);
}

}  // namespace zk::cli
