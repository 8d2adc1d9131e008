/*
 * Turns the media options of the command line into the fields of a render job, and builds the
 * version text. The constructor registers the options, the parser fills the members they are bound
 * to, and apply() then checks the values and copies them into the job. Bad times are reported as
 * usage errors that name the option.
 */
#include "hosts/cli/media_options.h"

#include "hosts/cli/errors.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/parseutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace zk::cli {

// The last argument of av_parse_time makes it read a duration rather than a date: "12.5" gives
// 12500000 and "1:30" gives 90000000 microseconds.
int64_t parseTime(const char* option, const std::string& text) {
    int64_t us = 0;
    if (text.empty() || av_parse_time(&us, text.c_str(), 1) < 0)
        throw UsageError(std::string(option) + " " + text +
                         ": expected seconds or [HH:]MM:SS[.mmm]");
    if (us < 0) throw UsageError(std::string(option) + " " + text + ": a time may not be negative");
    return us;
}

// The options keep references to the members, so this object must stay in place until parsing is
// over. The handles of --start and --duration are kept because apply() asks them whether the
// option was given.
MediaOptions::MediaOptions(CLI::App& render) {
    startOption_ = render.add_option("--start", start_,
                                     "TIME: render from the picture at this time of the input "
                                     "(seconds or HH:MM:SS.mmm); every stream is cut there");
    durationOption_ = render.add_option("--duration", duration_,
                                        "TIME: render this much of the input (every stream)");
    render.add_flag("--no-audio", noAudio_, "Leave the input's sound out of a video output");
    render.add_flag("--no-subtitles", noSubtitles_, "Leave the input's subtitles out");
    render.add_flag("--no-data", noData_,
                    "Leave the input's data streams, attachments and further pictures out");
    render.add_flag("--no-autorotate", noAutorotate_,
                    "Read pictures as stored, not turned as the display matrix shows them (the "
                    "output keeps the matrix)");
    render.add_option("--codec", encoder_.codec,
                      "Video encoder by FFmpeg's name (libx264, libx265, libvpx-vp9, ffv1, ...)");
    render.add_option("--crf", encoder_.crf,
                      "The encoder's constant rate factor (default 18 for libx264)");
    render.add_option("--preset", encoder_.preset, "The encoder's preset (ultrafast ... veryslow)");
    render.add_option("--bitrate", encoder_.bitrate, "Video bit rate, such as 4M or 800k");
    render.add_option("--pix-fmt", encoder_.pixFmt, "Pixel format of the video, such as yuv420p");
    // One value is taken per occurrence, so an argument that follows is not swallowed, and TakeAll
    // keeps the repeats: "--encoder-option a=1 --encoder-option b=2" leaves two entries.
    render
        .add_option("--encoder-option", encoderOptions_,
                    "KEY=VALUE: any option of the encoder (FFmpeg's AVOptions); repeatable")
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

void MediaOptions::apply(RenderJob& job) const {
    if (*startOption_) job.start = parseTime("--start", start_);
    if (*durationOption_) {
        job.duration = parseTime("--duration", duration_);
        // A start of zero is accepted, but a duration of zero would leave no picture to render.
        if (*job.duration == 0) throw UsageError("--duration " + duration_ + ": the cut is empty");
    }
    // The flags say what to leave out and the job says what to carry, hence the negations.
    job.streams = {!noAudio_, !noSubtitles_, !noData_};
    job.autorotate = !noAutorotate_;
    job.encoder = encoder_;
    // The assignment above replaces the job's whole encoder settings, so the thread count and the
    // parsed options must come after it. job.chain.threads has to be set before apply() is called.
    job.encoder.threads = job.chain.threads;
    for (const std::string& text : encoderOptions_)
        job.encoder.options.push_back(parseEncoderOption(text));
    if (encoder_.codec) requireVideoEncoder(*encoder_.codec);
    if (encoder_.pixFmt) requirePixelFormat(*encoder_.pixFmt);
}

namespace {

// FFmpeg packs a version into one integer, major above minor above micro, a byte each for the last
// two: 66051 reads as 1.2.3. The built version is added just when it differs from the one running.
std::string libraryLine(const char* name, unsigned runtime, unsigned built) {
    const auto text = [](unsigned v) {
        return std::to_string(AV_VERSION_MAJOR(v)) + "." + std::to_string(AV_VERSION_MINOR(v)) +
               "." + std::to_string(AV_VERSION_MICRO(v));
    };
    std::string line = std::string(name) + " " + text(runtime);
    if (runtime != built) line += " (built with " + text(built) + ")";
    return line;
}

}  // namespace

// The version functions answer for the libraries loaded at run time, the macros for the headers
// compiled against, so a mismatch shows up in the text.
std::string versionText() {
    // No newline after the last line: CLI11 ends the text with one.
    return std::string("zkefx ") + ZKEFX_VERSION + "\nFFmpeg " + av_version_info() + "\n" +
           libraryLine("libavformat", avformat_version(), LIBAVFORMAT_VERSION_INT) + "\n" +
           libraryLine("libavcodec", avcodec_version(), LIBAVCODEC_VERSION_INT) + "\n" +
           libraryLine("libavutil", avutil_version(), LIBAVUTIL_VERSION_INT) + "\n" +
           libraryLine("libswscale", swscale_version(), LIBSWSCALE_VERSION_INT) + "\n" +
           libraryLine("libswresample", swresample_version(), LIBSWRESAMPLE_VERSION_INT);
}

}  // namespace zk::cli
