/*
 * Checks the encoder settings given by name and opens an FFmpeg encoder with them. openEncoder()
 * gathers the settings in one dictionary, from the default CRF through the named options to the
 * free KEY=VALUE ones, and passes it to avcodec_open2. What FFmpeg leaves in it is reported as an
 * unknown option, by which time the encoder is already open.
 */
#include "hosts/cli/encoder_options.h"

#include "hosts/cli/errors.h"
#include "hosts/cli/ffmpeg_util.h"

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace zk::cli {
namespace {

struct DictFree {
    void operator()(AVDictionary* d) const { av_dict_free(&d); }
};

// The rate-control options: one of them given means the default CRF stays off.
bool isRateOption(const std::string& key) {
    return key == "crf" || key == "b" || key == "qp" || key == "q" || key == "global_quality";
}

}  // namespace

bool EncoderOptions::setsRate() const {
    if (crf || bitrate) return true;
    // A rate key among the free options counts too: qp=20 given there also keeps the default CRF
    // out.
    for (const auto& [key, value] : options)
        if (isRateOption(key)) return true;
    return false;
}

std::pair<std::string, std::string> parseEncoderOption(const std::string& text) {
    // Only the first equals sign splits: x265-params=keyint=50 gives the key x265-params and the
    // value keyint=50. An empty value is accepted, an empty key is not.
    const size_t eq = text.find('=');
    if (eq == std::string::npos || eq == 0)
        throw UsageError("--encoder-option " + text + ": expected KEY=VALUE");
    return {text.substr(0, eq), text.substr(eq + 1)};
}

const AVCodec* requireVideoEncoder(const std::string& name) {
    const AVCodec* codec = avcodec_find_encoder_by_name(name.c_str());
    if (!codec) throw UsageError("--codec " + name + ": no such encoder in this FFmpeg");
    if (codec->type != AVMEDIA_TYPE_VIDEO)
        throw UsageError("--codec " + name + ": not a video encoder");
    return codec;
}

AVPixelFormat requirePixelFormat(const std::string& name) {
    const AVPixelFormat format = av_get_pix_fmt(name.c_str());
    if (format == AV_PIX_FMT_NONE) throw UsageError("--pix-fmt " + name + ": no such pixel format");
    return format;
}

void openEncoder(AVCodecContext* encoder, const EncoderOptions& options, const char* defaultCrf) {
    const std::string name = encoder->codec->name;
    AVDictionary* raw = nullptr;
    const auto set = [&](const std::string& key, const std::string& value) {
        if (av_dict_set(&raw, key.c_str(), value.c_str(), 0) < 0) throw Failure("out of memory");
    };
    // The default goes only to an encoder whose private options include crf; set for another, it
    // would be left over and refused below, though the user never asked for it.
    if (defaultCrf && !options.setsRate() && av_opt_find(encoder->priv_data, "crf", nullptr, 0, 0))
        set("crf", defaultCrf);
    if (options.crf) set("crf", *options.crf);
    if (options.preset) set("preset", *options.preset);
    if (options.bitrate) set("b", *options.bitrate);
    // libx265 prints its own report on standard error unless told not to,
    // which FFmpeg's quiet log level does not reach; -v lets it speak.
    if (name == "libx265" && av_log_get_level() < AV_LOG_INFO)
        set("x265-params", "log-level=error");
    // These come last because av_dict_set replaces an existing key: --crf 20 with crf=18 here
    // opens the encoder at 18, and an x265-params given here replaces the log level set above.
    for (const auto& [key, value] : options.options) set(key, value);
    std::unique_ptr<AVDictionary, DictFree> dict(raw);
    encoder->thread_count = options.threads;

    // avcodec_open2 frees the dictionary it is given and puts one with the leftovers in its place,
    // so ownership is let go for the call and taken back before the result is checked; both throws
    // below then free the leftovers.
    AVDictionary* left = dict.release();
    const int rc = avcodec_open2(encoder, encoder->codec, &left);
    dict.reset(left);
    if (rc < 0)
        throw Failure("cannot open the " + name + " encoder with these options: " + avError(rc));
    // avcodec_open2 hands back what neither the codec context nor the encoder took.
    if (const AVDictionaryEntry* unknown =
            av_dict_get(dict.get(), "", nullptr, AV_DICT_IGNORE_SUFFIX))
        throw UsageError("the " + name + " encoder has no option " + unknown->key);
}

}  // namespace zk::cli
