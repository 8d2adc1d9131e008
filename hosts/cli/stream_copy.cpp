/*
 * Carries an input's other streams, chapters and tags into a muxer next to the rendered picture.
 * The constructor makes one plan per input stream, and addStreams gives each plan still kept an
 * output stream, with a re-encoder where the container refuses the codec. The reading side queues
 * packets through offer; writeUntil and writeRest take them off in arrival order and hand them to
 * write, which applies the cut, shifts the times and muxes or re-encodes. Chapters are moved by
 * the origin and end known when addStreams runs, so both must be set by then.
 */
#include "hosts/cli/stream_copy.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "hosts/cli/errors.h"
#include "hosts/cli/ffmpeg_util.h"
#include "hosts/cli/stream_recoder.h"

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/mathematics.h>
}

namespace zk::cli {
namespace {

// The default case takes in data streams, attachments and further video streams; the rendered
// video stream is ruled out by the constructor before this is asked.
bool chosen(const AVStream* stream, const StreamChoices& choices) {
    switch (stream->codecpar->codec_type) {
        case AVMEDIA_TYPE_AUDIO:
            return choices.audio;
        case AVMEDIA_TYPE_SUBTITLE:
            return choices.subtitles;
        default:
            return choices.data;
    }
}

// avformat_query_codec answers 1 for a codec the muxer writes, 0 for one it
// refuses and a negative code when it cannot tell, which is taken as a refusal.
// Attachments (fonts, cover files) go into Matroska whatever their kind.
bool containerTakes(const AVOutputFormat* format, const AVCodecParameters* stream) {
    if (stream->codec_type == AVMEDIA_TYPE_ATTACHMENT)
        return std::string_view(format->name) == "matroska";
    return avformat_query_codec(format, stream->codec_id, FF_COMPLIANCE_NORMAL) == 1;
}

// A QuickTime timecode track: its time is the picture's "timecode" tag, from
// which the MOV and MP4 muxers write the track again.
bool isTimecodeTrack(const AVStream* stream) {
    return stream->codecpar->codec_type == AVMEDIA_TYPE_DATA &&
           stream->codecpar->codec_tag == MKTAG('t', 'm', 'c', 'd');
}

// Names a stream for the notes, for example "audio stream 1 (aac)". FFmpeg gives null for a media
// type it has no name for, hence the fallback.
std::string describe(const AVStream* stream) {
    const char* type = av_get_media_type_string(stream->codecpar->codec_type);
    return std::string(type ? type : "unknown") + " stream " + std::to_string(stream->index) +
           " (" + avcodec_get_name(stream->codecpar->codec_id) + ")";
}

void note(const std::string& text) {
    std::fprintf(stderr, "zkefx: %s\n", text.c_str());
}

// A packet's time for interleaving: its decoding time where it has one.
int64_t packetTime(const AVPacket* packet) {
    // The result can still be AV_NOPTS_VALUE when both times are missing; writeUntil then writes
    // the packet without waiting.
    return packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
}

// Copies the metadata, without the tag naming the encoder that made the input:
// what is written here was not made by it.
void copyMetadata(AVDictionary** to, const AVDictionary* from) {
    av_dict_copy(to, from, 0);
    // Setting a null value deletes the entry, so this has to follow the copy.
    av_dict_set(to, "encoder", nullptr, 0);
}

// av_interleaved_write_frame takes over the packet's reference and leaves the packet blank, so
// callers may reuse or free the packet itself afterwards.
void interleave(AVFormatContext* muxer, AVPacket* packet) {
    if (const int rc = av_interleaved_write_frame(muxer, packet); rc < 0)
        throw Failure("cannot write " + std::string(muxer->url ? muxer->url : "the output") + ": " +
                      avError(rc));
}

}  // namespace

// Plans are indexed by input stream number, so a packet's stream_index leads straight to its plan.
StreamCopy::StreamCopy(const AVFormatContext* input, int videoStream, const StreamChoices& choices,
                       bool pictureTurned)
    : input_(input),
      videoStream_(videoStream),
      pictureTurned_(pictureTurned),
      plans_(input->nb_streams) {
    // A stream the demuxer discards itself (the text track that holds an MP4's
    // chapters) is read through the chapters, not as a stream; a timecode
    // track goes across as the picture's timecode tag.
    for (unsigned i = 0; i < input->nb_streams; ++i)
        plans_[i].kept = static_cast<int>(i) != videoStream &&
                         input->streams[i]->discard != AVDISCARD_ALL &&
                         !isTimecodeTrack(input->streams[i]) && chosen(input->streams[i], choices);
}

StreamCopy::~StreamCopy() {
    // Frees packets that were offered but not yet taken off the queue, as when a render stops
    // early.
    for (AVPacket*& packet : queue_) av_packet_free(&packet);
}

void StreamCopy::addStreams(AVFormatContext* muxer) {
    const std::string outputName = muxer->url ? muxer->url : "the output";
    for (unsigned i = 0; i < input_->nb_streams; ++i) {
        Plan& plan = plans_[i];
        if (!plan.kept) continue;
        const AVStream* in = input_->streams[i];
        const bool copied = containerTakes(muxer->oformat, in->codecpar);
        if (!copied) {
            // Filled in by whichever of the next two calls gives up, and quoted in the note below.
            std::string why;
            const AVCodecID target = recodingTarget(muxer->oformat, in->codecpar, why);
            if (target != AV_CODEC_ID_NONE) plan.recoder = makeRecoder(in, target, muxer, why);
            if (!plan.recoder) {
                // With kept cleared, carries() turns false and offer ignores the stream from here
                // on. Packets queued earlier are dropped by write, because the plan has no output.
                plan.kept = false;
                note(outputName + " cannot hold the " + describe(in) + ": dropped (" + why + ")");
                continue;
            }
            note(describe(in) + " re-encoded as " + avcodec_get_name(target) + " for " +
                 outputName);
        }
        AVStream* out = avformat_new_stream(muxer, nullptr);
        if (!out) throw Failure("out of memory");
        if (plan.recoder) {
            // The re-encoder sets both the codec parameters and the time base, since its packets
            // no longer match the input stream's.
            plan.recoder->describe(out);
        } else {
            if (const int rc = avcodec_parameters_copy(out->codecpar, in->codecpar); rc < 0)
                throw Failure("cannot carry " + describe(in) + ": " + avError(rc));
            // The tag is the input container's name for the codec; the muxer
            // writes its own.
            out->codecpar->codec_tag = 0;
            out->time_base = in->time_base;
        }
        copyMetadata(&out->metadata, in->metadata);
        out->disposition = in->disposition;
        plan.output = out;
    }

    copyMetadata(&muxer->metadata, input_->metadata);

    // The chapters that overlap the cut, moved with it.
    for (unsigned i = 0; i < input_->nb_chapters; ++i) {
        const AVChapter* in = input_->chapters[i];
        // Example: with a cut from 10 s to 12 s, a chapter from 8 s to 15 s gets begin -2 s and
        // finish 5 s. The end limits finish to 2 s, and the start is raised to 0 below, so the
        // output chapter runs from 0 to 2 s.
        const int64_t shift = start_ ? av_rescale_q(start_->ts, start_->base, in->time_base) : 0;
        int64_t begin = in->start - shift, finish = in->end - shift;
        if (end_)
            finish = std::min(finish, av_rescale_q(end_->ts, end_->base, in->time_base) - shift);
        // Drops chapters that end before a cut begins and those left without length, such as one
        // that starts at or after the end. Without a cut, chapters before time zero stay.
        if ((cut_ && finish <= 0) || finish <= begin) continue;
        // Allocated with FFmpeg's allocator because the muxer's context owns its chapters and
        // frees them.
        auto* out = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
        if (!out || av_dynarray_add_nofree(&muxer->chapters,
                                           reinterpret_cast<int*>(&muxer->nb_chapters), out) < 0) {
            // av_free accepts null, so this covers both a failed allocation and a failed append.
            av_free(out);
            throw Failure("out of memory");
        }
        out->id = in->id;
        out->time_base = in->time_base;
        out->start = cut_ ? std::max<int64_t>(begin, 0) : begin;
        out->end = finish;
        av_dict_copy(&out->metadata, in->metadata, 0);
    }
}

void StreamCopy::describeVideo(AVStream* video) const {
    const AVStream* in = input_->streams[videoStream_];
    copyMetadata(&video->metadata, in->metadata);
    video->disposition = in->disposition;
    // An existing "timecode" tag is not overwritten: the picture's own tag wins, then that of the
    // first timecode track that has one.
    for (unsigned i = 0; i < input_->nb_streams; ++i)
        if (isTimecodeTrack(input_->streams[i]))
            if (const AVDictionaryEntry* timecode =
                    av_dict_get(input_->streams[i]->metadata, "timecode", nullptr, 0))
                av_dict_set(&video->metadata, "timecode", timecode->value, AV_DICT_DONT_OVERWRITE);
    // The pixels are already turned in this case; a copied matrix would make players turn them a
    // second time.
    if (pictureTurned_) return;
    size_t size = 0;
    const uint8_t* matrix = av_stream_get_side_data(in, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!matrix) return;
    if (uint8_t* copy = av_stream_new_side_data(video, AV_PKT_DATA_DISPLAYMATRIX, size))
        std::memcpy(copy, matrix, size);
}

void StreamCopy::offer(AVPacket* packet) {
    // A packet that is not carried is left untouched with the caller.
    if (!carries(packet->stream_index)) return;
    AVPacket* held = av_packet_alloc();
    if (!held) throw Failure("out of memory");
    // Moves the reference instead of copying the data and leaves the caller's packet blank, ready
    // for the next read.
    av_packet_move_ref(held, packet);
    std::lock_guard lock(mutex_);
    queue_.push_back(held);
}

void StreamCopy::setOrigin(StreamTime origin, bool cut) {
    std::lock_guard lock(mutex_);
    start_ = origin;
    cut_ = cut;
}

void StreamCopy::setEnd(StreamTime end) {
    std::lock_guard lock(mutex_);
    end_ = end;
}

bool StreamCopy::pastEnd(StreamTime time) const {
    std::lock_guard lock(mutex_);
    // The end is exclusive: a time equal to it is already past. The comparison works across
    // different time bases.
    return end_ && av_compare_ts(time.ts, time.base, end_->ts, end_->base) >= 0;
}

bool StreamCopy::beforeStart(const AVPacket* packet) const {
    if (!start_ || !cut_) return false;
    const int64_t t = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    const AVRational base = input_->streams[packet->stream_index]->time_base;
    // A packet with no time at all cannot be placed inside a cut, so it counts as too early and is
    // left out.
    return t == AV_NOPTS_VALUE || av_compare_ts(t, base, start_->ts, start_->base) < 0;
}

bool StreamCopy::afterEnd(const AVPacket* packet) const {
    if (!end_) return false;
    const int64_t t = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    const AVRational base = input_->streams[packet->stream_index]->time_base;
    // Here a packet without a time passes, since nothing shows that it lies after the end.
    return t != AV_NOPTS_VALUE && av_compare_ts(t, base, end_->ts, end_->base) >= 0;
}

void StreamCopy::write(AVFormatContext* muxer, AVPacket* packet) {
    const Plan& plan = plans_[packet->stream_index];
    if (!plan.output || beforeStart(packet) || afterEnd(packet)) return;
    const AVRational base = input_->streams[packet->stream_index]->time_base;
    if (start_) {
        // The shift is worked out in the packet's own time base. It comes after the cut checks,
        // which compare input times, and before re-encoding, so a re-encoder sees output times
        // only.
        const int64_t shift = av_rescale_q(start_->ts, start_->base, base);
        if (packet->pts != AV_NOPTS_VALUE) packet->pts -= shift;
        if (packet->dts != AV_NOPTS_VALUE) packet->dts -= shift;
    }
    const auto mux = [&](const Plan& to, AVPacket* out) {
        // The output's time base is read for each packet because the muxer may have changed it
        // when the header was written.
        av_packet_rescale_ts(out, to.recoder->timeBase(), to.output->time_base);
        out->stream_index = to.output->index;
        interleave(muxer, out);
    };
    if (plan.recoder) {
        plan.recoder->recode(packet, [&](AVPacket* out) { mux(plan, out); });
        return;
    }
    av_packet_rescale_ts(packet, base, plan.output->time_base);
    // The byte position belonged to the input file and means nothing in the output.
    packet->pos = -1;
    packet->stream_index = plan.output->index;
    interleave(muxer, packet);
}

void StreamCopy::writeUntil(AVFormatContext* muxer, StreamTime until) {
    {
        // Packets carry the input's times: the cut's start goes back on.
        std::lock_guard lock(mutex_);
        // Example: with the origin at 10 s and a picture written at 2 s, packets up to 12 s of
        // input time are due.
        if (start_) until.ts += av_rescale_q(start_->ts, start_->base, until.base);
    }
    for (;;) {
        AVPacket* packet = nullptr;
        {
            std::lock_guard lock(mutex_);
            if (queue_.empty()) return;
            AVPacket* front = queue_.front();
            const int64_t t = packetTime(front);
            // A packet exactly at the limit is still written. The queue is in arrival order, so a
            // front packet that is too late also holds back those behind it.
            if (t != AV_NOPTS_VALUE &&
                av_compare_ts(t, input_->streams[front->stream_index]->time_base, until.ts,
                              until.base) > 0)
                return;
            packet = front;
            queue_.pop_front();
        }
        // The packet has left the queue and is owned here, so it is freed even if write throws.
        // The lock is released by now, so slow muxing or encoding does not block offer.
        PacketPtr owned(packet);
        write(muxer, packet);
    }
}

void StreamCopy::writeRest(AVFormatContext* muxer) {
    std::deque<AVPacket*> rest;
    {
        std::lock_guard lock(mutex_);
        // Takes the whole queue in one step. A packet offered after this is not written by this
        // call, so the reading side must be done first.
        rest.swap(queue_);
    }
    for (AVPacket*& packet : rest) {
        PacketPtr owned(packet);
        packet = nullptr;
        write(muxer, owned.get());
    }
    // Flushing comes after the last packet, because a re-encoder accepts no more input once it is
    // drained.
    for (Plan& plan : plans_)
        if (plan.recoder && plan.output)
            plan.recoder->flush([&](AVPacket* out) {
                av_packet_rescale_ts(out, plan.recoder->timeBase(), plan.output->time_base);
                out->stream_index = plan.output->index;
                interleave(muxer, out);
            });
}

}  // namespace zk::cli
