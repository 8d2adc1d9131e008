/*
 * Decides from an output name which kind of file a render writes, then hands the frames to a
 * matching sink. classifyOutput() settles the kind and the muxer or encoder, and openSink() picks
 * the video or image sink by that kind. A sink takes its frames through write(); commit() then
 * completes the files and publishes them together. teeSinks() joins two sinks behind the same
 * interface, so a caller drives them as one.
 */
#include "hosts/cli/output_sink.h"

#include <filesystem>
#include <vector>

#include "hosts/cli/errors.h"
#include "hosts/cli/sinks.h"

namespace zk::cli {

// Empty means the pattern cannot be numbered: FFmpeg found no single %d directive, or the number
// exceeds the int it takes. "f%03d.png" with 7 gives "f007.png". The 32 spare bytes leave room for
// the digits.
std::string sequenceName(const std::string& pattern, int64_t number) {
    std::vector<char> name(pattern.size() + 32);
    if (number > INT32_MAX ||
        av_get_frame_filename2(name.data(), static_cast<int>(name.size()), pattern.c_str(),
                               static_cast<int>(number), 0) < 0)
        return {};
    return name.data();
}

OutputTarget classifyOutput(const std::string& path) {
    OutputTarget target;
    target.path = path;
    // Any number serves as the probe, since only whether a name comes out matters.
    const bool numbered = !sequenceName(path, 1).empty();
    if (std::filesystem::path(path).filename().empty())
        throw UsageError("output " + path + " is not a file name");
    const AVOutputFormat* format = av_guess_format(nullptr, path.c_str(), nullptr);
    if (!format)
        throw UsageError("cannot tell the format of output " + path + " from its extension");
    // WebP has a muxer of its own for animations, which FFmpeg cannot read back:
    // a .webp output is a picture like the other image formats.
    const std::string_view muxer = format->name;
    // "a%d.png" becomes a Sequence and "a.png" an Image.
    if (muxer == "image2" || muxer == "webp") {
        target.kind = numbered ? OutputKind::Sequence : OutputKind::Image;
        target.imageCodec = muxer == "webp" ? AV_CODEC_ID_WEBP
                                            : av_guess_codec(format, nullptr, path.c_str(), nullptr,
                                                             AVMEDIA_TYPE_VIDEO);
        // Looking the encoder up here refuses a format this FFmpeg cannot encode before a sink is
        // opened.
        if (target.imageCodec == AV_CODEC_ID_NONE || !avcodec_find_encoder(target.imageCodec))
            throw UsageError("no image encoder for output " + path);
        return target;
    }
    if (numbered)
        throw UsageError("numbered output " + path + " needs an image extension such as .png");
    // Refuses muxers with no default video codec and those that write to no file.
    if (format->video_codec == AV_CODEC_ID_NONE || (format->flags & AVFMT_NOFILE))
        throw UsageError("output " + path + " is not a video format");
    target.kind = OutputKind::Video;
    target.format = format;
    return target;
}

// finish() comes first because files() lists what it completed. If it throws, no Publication is
// made and no final name appears.
void OutputSink::commit() {
    finish();
    Publication publication(files());
    publication.confirm();
}

std::unique_ptr<OutputSink> openSink(const OutputTarget& target, const ClipInfo& clip,
                                     StreamCopy* streams) {
    if (target.kind == OutputKind::Video) return openVideoSink(target, clip, streams);
    return openImageSink(target, clip);
}

namespace {

// Owns both sinks and is itself a sink, so tees can be nested.
class TeeSink : public OutputSink {
  public:
    TeeSink(std::unique_ptr<OutputSink> first, std::unique_ptr<OutputSink> second)
        : first_(std::move(first)), second_(std::move(second)) {}
    void write(const AVFrame* frame) override {
        first_->write(frame);
        second_->write(frame);
    }
    void finish() override {
        first_->finish();
        second_->finish();
    }
    // One joined list lets commit() cover both outputs with one Publication. The pointers still
    // belong to the sinks, which must outlive their use.
    std::vector<PendingFile*> files() override {
        std::vector<PendingFile*> all = first_->files();
        for (PendingFile* file : second_->files()) all.push_back(file);
        return all;
    }

  private:
    std::unique_ptr<OutputSink> first_, second_;
};

}  // namespace

std::unique_ptr<OutputSink> teeSinks(std::unique_ptr<OutputSink> first,
                                     std::unique_ptr<OutputSink> second) {
    return std::make_unique<TeeSink>(std::move(first), std::move(second));
}

}  // namespace zk::cli
