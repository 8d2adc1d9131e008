/*
 * Turns packets of a codec the output container refuses into packets of one it takes.
 * recodingTarget picks the codec, and makeRecoder builds the sound or subtitle re-encoder, or
 * returns null with a reason. Sound passes through a decoder, a resampler, a FIFO that cuts it to
 * the encoder's frame size, and the encoder. Each of these may hold samples back, so flush must
 * follow the last recode. A subtitle event goes in and comes out within one recode call. Finished
 * packets reach the caller's mux callback in the time base that timeBase returns.
 */
#include "hosts/cli/stream_recoder.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "hosts/cli/errors.h"
#include "hosts/cli/ffmpeg_util.h"

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace zk::cli {
namespace {

bool oneOf(std::string_view name, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The encoder of `id`: for Opus the libopus one (FFmpeg's own is experimental).
const AVCodec* encoderOf(AVCodecID id) {
    if (id == AV_CODEC_ID_OPUS)
        if (const AVCodec* opus = avcodec_find_encoder_by_name("libopus")) return opus;
    // Also reached for Opus when libopus is absent. An experimental encoder counts as none,
    // because FFmpeg refuses to open one without special permission.
    const AVCodec* codec = avcodec_find_encoder(id);
    return codec && !(codec->capabilities & AV_CODEC_CAP_EXPERIMENTAL) ? codec : nullptr;
}

// The rate of `wanted` the encoder takes, else the nearest it takes.
int sampleRateFor(const AVCodec* codec, int wanted) {
    // No list means the encoder names no limits, so the wanted rate stands.
    if (!codec->supported_samplerates) return wanted;
    int best = codec->supported_samplerates[0];
    // The list ends with 0. With 48000, 24000 and 16000 on offer, 44100 gives 48000, at a distance
    // of 3900. On a tie the earlier entry stays.
    for (const int* r = codec->supported_samplerates; *r; ++r)
        if (std::abs(*r - wanted) < std::abs(best - wanted)) best = *r;
    return best;
}

// The decoder of `input`, opened. Throws Failure.
CodecContextPtr openDecoder(const AVStream* input) {
    // Messages thrown here become the reason in the "dropped" note, as makeRecoder catches them.
    const AVCodec* decoder = avcodec_find_decoder(input->codecpar->codec_id);
    if (!decoder) throw Failure("no decoder");
    CodecContextPtr context(avcodec_alloc_context3(decoder));
    if (!context) throw Failure("out of memory");
    if (const int rc = avcodec_parameters_to_context(context.get(), input->codecpar); rc < 0)
        throw Failure("cannot decode: " + avError(rc));
    // Tells the decoder the unit of the packet times it is given.
    context->pkt_timebase = input->time_base;
    if (const int rc = avcodec_open2(context.get(), decoder, nullptr); rc < 0)
        throw Failure("cannot decode: " + avError(rc));
    return context;
}

struct SwrFree {
    // swr_free wants the address of a pointer so that it can clear it; here that is the deleter's
    // own copy.
    void operator()(SwrContext* s) const { swr_free(&s); }
};
struct FifoFree {
    void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};

// Sound decoded, resampled to what the encoder takes and encoded again in the
// encoder's frame size.
class AudioRecoder : public StreamRecoder {
  public:
    AudioRecoder(const AVStream* input, const AVCodec* codec, const AVFormatContext* muxer)
        : decoder_(openDecoder(input)) {
        encoder_.reset(avcodec_alloc_context3(codec));
        frame_.reset(av_frame_alloc());
        packet_.reset(av_packet_alloc());
        if (!encoder_ || !frame_ || !packet_) throw Failure("out of memory");
        inputBase_ = input->time_base;

        // The encoder's rate, format and layout must be set before it is opened. The resampler
        // later bridges any difference from the decoded sound.
        encoder_->sample_rate = sampleRateFor(codec, decoder_->sample_rate);
        // The first format the encoder lists is used; without a list the decoder's own format is
        // kept.
        encoder_->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : decoder_->sample_fmt;
        // Without a known channel order the default layout for the channel count is taken, with at
        // least two channels: 0 or 1 gives stereo, 6 the default six-channel layout.
        if (decoder_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC ||
            decoder_->ch_layout.nb_channels == 0)
            av_channel_layout_default(&encoder_->ch_layout,
                                      std::max(decoder_->ch_layout.nb_channels, 2));
        else
            check(av_channel_layout_copy(&encoder_->ch_layout, &decoder_->ch_layout));
        // One tick is one sample, which lets nextPts_ advance simply by sample counts.
        encoder_->time_base = {1, encoder_->sample_rate};
        // Such containers keep the codec's setup data in their header rather than in the packets,
        // and the encoder has to know this before it is opened.
        if (muxer->oformat->flags & AVFMT_GLOBALHEADER)
            encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        check(avcodec_open2(encoder_.get(), codec, nullptr));
        // A frame size of 0 means the encoder takes frames of any length; 1024 samples is then
        // used.
        frameSize_ = encoder_->frame_size > 0 ? encoder_->frame_size : 1024;
        // The size is only a starting one: av_audio_fifo_write enlarges the FIFO when more samples
        // arrive.
        fifo_.reset(
            av_audio_fifo_alloc(encoder_->sample_fmt, encoder_->ch_layout.nb_channels, frameSize_));
        if (!fifo_) throw Failure("out of memory");
    }

    void describe(AVStream* output) const override {
        // Read from the opened encoder, so that the setup data it made on opening is included.
        check(avcodec_parameters_from_context(output->codecpar, encoder_.get()));
        output->time_base = encoder_->time_base;
    }
    AVRational timeBase() const override { return encoder_->time_base; }

    void recode(const AVPacket* packet, const Mux& mux) override {
        // A damaged packet is skipped, as players do; the sound goes on.
        if (avcodec_send_packet(decoder_.get(), packet) == AVERROR_INVALIDDATA) return;
        drainDecoder(mux);
    }

    // Empties the stages in the order the sound passes them: decoder, resampler, FIFO, encoder.
    // Another order would leave samples behind in an earlier stage.
    void flush(const Mux& mux) override {
        avcodec_send_packet(decoder_.get(), nullptr);
        drainDecoder(mux);
        // There is no resampler if no frame was ever decoded; the FIFO is then empty too.
        if (swr_) resample(nullptr, 0);
        encodeFrames(mux, true);
        // A null frame tells the encoder that the sound is over, so it gives out the packets it
        // still holds.
        check(avcodec_send_frame(encoder_.get(), nullptr));
        drainEncoder(mux);
    }

  private:
    static void check(int rc) {
        if (rc < 0) throw Failure("cannot re-encode the sound: " + avError(rc));
    }

    void drainDecoder(const Mux& mux) {
        for (;;) {
            const int rc = avcodec_receive_frame(decoder_.get(), frame_.get());
            // EAGAIN means the decoder needs another packet, and EOF that it is fully drained
            // after flush; neither is a failure.
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
            if (rc == AVERROR_INVALIDDATA) continue;
            check(rc);
            // Only the first decoded frame sets the clock; after that encodeFrames counts samples.
            // A first time of 90000 in a base of 1/90000 is one second, so at 48000 Hz nextPts_
            // starts at 48000. A frame without a time starts it at 0.
            if (nextPts_ == AV_NOPTS_VALUE) {
                const int64_t t = frame_->best_effort_timestamp;
                nextPts_ =
                    t == AV_NOPTS_VALUE ? 0 : av_rescale_q(t, inputBase_, encoder_->time_base);
            }
            // Opened here rather than in the constructor because its input side is described by
            // the first decoded frame.
            if (!swr_) openResampler(frame_.get());
            resample(const_cast<const uint8_t**>(frame_->extended_data), frame_->nb_samples);
            av_frame_unref(frame_.get());
            encodeFrames(mux, false);
        }
    }

    void openResampler(const AVFrame* first) {
        SwrContext* swr = nullptr;
        check(swr_alloc_set_opts2(
            &swr, &encoder_->ch_layout, encoder_->sample_fmt, encoder_->sample_rate,
            const_cast<AVChannelLayout*>(&first->ch_layout),
            static_cast<AVSampleFormat>(first->format), first->sample_rate, 0, nullptr));
        // Ownership is taken before swr_init, so the context is freed if that check throws.
        swr_.reset(swr);
        check(swr_init(swr));
    }

    // Resamples `count` samples (none: what the resampler holds) into the FIFO.
    void resample(const uint8_t** samples, int count) {
        // An upper bound that includes samples the resampler already holds, so the conversion may
        // make fewer than this.
        const int room = swr_get_out_samples(swr_.get(), count);
        if (room <= 0) return;
        uint8_t** out = nullptr;
        check(av_samples_alloc_array_and_samples(&out, nullptr, encoder_->ch_layout.nb_channels,
                                                 room, encoder_->sample_fmt, 0));
        // Null samples with a count of 0 make the resampler give out what it has buffered.
        const int made = swr_convert(swr_.get(), out, room, samples, count);
        const int written =
            made > 0 ? av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(out), made) : made;
        // The first pointer holds the block for all channels and the second the pointer array.
        // Both are freed before the result is checked, because check may throw.
        av_freep(&out[0]);
        av_freep(&out);
        check(written);
    }

    // Encodes whole frames from the FIFO; at the end also the shorter rest.
    void encodeFrames(const Mux& mux, bool last) {
        // Example with 1024-sample frames and 2500 samples waiting: two whole frames go out and
        // 452 samples stay for the next call. With last set, they go out as a third frame.
        while (av_audio_fifo_size(fifo_.get()) >= frameSize_ ||
               (last && av_audio_fifo_size(fifo_.get()) > 0)) {
            const int count = std::min(av_audio_fifo_size(fifo_.get()), frameSize_);
            FramePtr frame(av_frame_alloc());
            if (!frame) throw Failure("out of memory");
            // An encoder that accepts neither a short last frame nor varying sizes needs a full
            // one. The 452 samples of the example are then followed by 572 of silence.
            const bool padded = !(encoder_->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) &&
                                !(encoder_->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
            frame->nb_samples = padded ? frameSize_ : count;
            frame->format = encoder_->sample_fmt;
            frame->sample_rate = encoder_->sample_rate;
            check(av_channel_layout_copy(&frame->ch_layout, &encoder_->ch_layout));
            // The buffer is sized from the sample count, format and layout, so those must be set
            // first.
            check(av_frame_get_buffer(frame.get(), 0));
            // Silence goes in before the samples are read, so whatever the read does not cover
            // stays silent.
            av_samples_set_silence(frame->extended_data, 0, frame->nb_samples,
                                   frame->ch_layout.nb_channels, encoder_->sample_fmt);
            check(av_audio_fifo_read(fifo_.get(), reinterpret_cast<void**>(frame->extended_data),
                                     count));
            frame->pts = nextPts_;
            // Advances by the frame's full length, padding included, so the times follow on
            // without overlap.
            nextPts_ += frame->nb_samples;
            check(avcodec_send_frame(encoder_.get(), frame.get()));
            // Packets are collected after every frame; an encoder with a full output queue would
            // refuse the next one.
            drainEncoder(mux);
        }
    }

    void drainEncoder(const Mux& mux) {
        for (;;) {
            const int rc = avcodec_receive_packet(encoder_.get(), packet_.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
            check(rc);
            // The callback may take over the packet's reference. The unref that follows also works
            // on a blank packet, and the same packet object serves the next round.
            mux(packet_.get());
            av_packet_unref(packet_.get());
        }
    }

    CodecContextPtr decoder_, encoder_;
    FramePtr frame_;
    PacketPtr packet_;
    std::unique_ptr<SwrContext, SwrFree> swr_;
    std::unique_ptr<AVAudioFifo, FifoFree> fifo_;
    AVRational inputBase_{1, 1};
    int frameSize_ = 1024;
    // Time of the next frame for the encoder, in samples at its rate; unset until a first frame is
    // decoded.
    int64_t nextPts_ = AV_NOPTS_VALUE;
};

bool isTextSubtitle(AVCodecID id) {
    const AVCodecDescriptor* d = avcodec_descriptor_get(id);
    // A codec without a descriptor counts as not being text, so it is not re-encoded.
    return d && (d->props & AV_CODEC_PROP_TEXT_SUB);
}

// Text subtitles decoded into FFmpeg's styled text and encoded again, each
// event keeping its packet's time and duration.
class SubtitleRecoder : public StreamRecoder {
  public:
    SubtitleRecoder(const AVStream* input, const AVCodec* codec, const AVFormatContext* muxer)
        : decoder_(openDecoder(input)) {
        encoder_.reset(avcodec_alloc_context3(codec));
        if (!encoder_) throw Failure("out of memory");
        base_ = input->time_base;
        // Encoder and input share a time base, so event times pass through without conversion.
        encoder_->time_base = base_;
        encoder_->width = input->codecpar->width;
        encoder_->height = input->codecpar->height;
        // The encoders write the styles of the decoder's header.
        if (decoder_->subtitle_header_size > 0) {
            // Allocated with FFmpeg's allocator because the encoder context owns the header and
            // frees it. The extra zeroed byte ends the text, and the size set below does not count
            // it.
            encoder_->subtitle_header =
                static_cast<uint8_t*>(av_mallocz(decoder_->subtitle_header_size + 1));
            if (!encoder_->subtitle_header) throw Failure("out of memory");
            std::memcpy(encoder_->subtitle_header, decoder_->subtitle_header,
                        decoder_->subtitle_header_size);
            encoder_->subtitle_header_size = decoder_->subtitle_header_size;
        }
        if (muxer->oformat->flags & AVFMT_GLOBALHEADER)
            encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        // Comes last because encoders read the style header while they are being opened.
        check(avcodec_open2(encoder_.get(), codec, nullptr));
    }

    void describe(AVStream* output) const override {
        check(avcodec_parameters_from_context(output->codecpar, encoder_.get()));
        output->time_base = base_;
    }
    AVRational timeBase() const override { return base_; }

    // One packet makes at most one output packet. An event that does not decode, or whose encoding
    // gives no bytes, produces nothing.
    void recode(const AVPacket* packet, const Mux& mux) override {
        AVSubtitle subtitle{};
        int got = 0;
        // A damaged event is skipped; the others go on.
        if (avcodec_decode_subtitle2(decoder_.get(), &subtitle, &got,
                                     const_cast<AVPacket*>(packet)) < 0 ||
            !got)
            return;
        std::vector<uint8_t> buffer(1 << 16);
        const int size = avcodec_encode_subtitle(encoder_.get(), buffer.data(),
                                                 static_cast<int>(buffer.size()), &subtitle);
        // Must be read before avsubtitle_free, which clears the structure. The display time is in
        // milliseconds: 2500 becomes 225000 in a base of 1/90000.
        const int64_t shown = av_rescale_q(subtitle.end_display_time, {1, 1000}, base_);
        avsubtitle_free(&subtitle);
        if (size <= 0) return;
        PacketPtr out(av_packet_alloc());
        if (!out || av_new_packet(out.get(), size) < 0) throw Failure("out of memory");
        std::memcpy(out->data, buffer.data(), static_cast<size_t>(size));
        // Subtitle packets are not reordered, so one time serves for both; the decoding time
        // stands in for a missing presentation time.
        out->pts = out->dts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        // The packet's own duration wins; the decoded display time is used only where it has none.
        out->duration = packet->duration > 0 ? packet->duration : shown;
        mux(out.get());
    }

    // Nothing is held back between events, so there is nothing to drain.
    void flush(const Mux&) override {}

  private:
    static void check(int rc) {
        if (rc < 0) throw Failure("cannot re-encode the subtitles: " + avError(rc));
    }

    CodecContextPtr decoder_, encoder_;
    AVRational base_{1, 1000};
};

}  // namespace

// Chooses by the kind of stream and the container's name. The reason is written only when the
// result is AV_CODEC_ID_NONE.
AVCodecID recodingTarget(const AVOutputFormat* format, const AVCodecParameters* stream,
                         std::string& why) {
    const std::string_view name = format->name;
    AVCodecID id = AV_CODEC_ID_NONE;
    if (stream->codec_type == AVMEDIA_TYPE_AUDIO) {
        // The container's default sound codec stands unless its name is in one of the two lists
        // below: AAC for the MP4 family, Opus for Matroska and WebM.
        id = format->audio_codec;
        if (oneOf(name, {"mp4", "mov", "ipod", "3gp", "3g2", "ismv", "f4v", "psp"}))
            id = AV_CODEC_ID_AAC;
        if (oneOf(name, {"matroska", "webm"})) id = AV_CODEC_ID_OPUS;
    } else if (stream->codec_type == AVMEDIA_TYPE_SUBTITLE) {
        // Subtitles stored as pictures would need text recognition to become text, so they are
        // refused before a codec is chosen.
        if (!isTextSubtitle(stream->codec_id)) {
            why = "its pictures cannot be turned into the text subtitles the container holds";
            return AV_CODEC_ID_NONE;
        }
        id = format->subtitle_codec;
        // The MP4 family holds its text subtitles as 3GPP timed text.
        if (avformat_query_codec(format, AV_CODEC_ID_MOV_TEXT, FF_COMPLIANCE_NORMAL) == 1)
            id = AV_CODEC_ID_MOV_TEXT;
    } else {
        why = "its codec does not go into this container";
        return AV_CODEC_ID_NONE;
    }
    // A codec without a usable encoder in this FFmpeg build is as good as none, so it is refused
    // here.
    if (id == AV_CODEC_ID_NONE || !encoderOf(id)) {
        why = "the container has no codec for it that can be written here";
        return AV_CODEC_ID_NONE;
    }
    return id;
}

std::unique_ptr<StreamRecoder> makeRecoder(const AVStream* input, AVCodecID codec,
                                           const AVFormatContext* muxer, std::string& why) {
    const AVCodec* encoder = encoderOf(codec);
    // Checked before construction so that a missing codec gives one plain reason.
    if (!encoder || !avcodec_find_decoder(input->codecpar->codec_id)) {
        why = "no decoder or encoder for it here";
        return nullptr;
    }
    // A re-encoder that cannot be set up costs only its stream: the failure becomes a reason, and
    // addStreams drops the stream with a note instead of ending the render.
    try {
        if (input->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE)
            return std::make_unique<SubtitleRecoder>(input, encoder, muxer);
        return std::make_unique<AudioRecoder>(input, encoder, muxer);
    } catch (const Failure& e) {
        why = e.what();
        return nullptr;
    }
}

}  // namespace zk::cli
