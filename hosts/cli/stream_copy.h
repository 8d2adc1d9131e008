#pragma once
// The input's other streams (sound, subtitles, data, further pictures), its
// chapters and its metadata, carried into a video output beside the rendered
// picture. A stream goes across packet by packet where the output container
// takes its codec, is re-encoded with the container's usual codec where it can
// be, and is dropped with a note on standard error otherwise.
//
// The reading thread offers the packets it demuxes; the writing thread muxes
// them up to the time of the picture it has written, so that the muxer gets
// every stream in step. A cut (a later start, an earlier end) applies to every
// stream at the same time.

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace zk::cli {

// The kinds of stream a render carries (all by default).
struct StreamChoices {
    bool audio = true;
    bool subtitles = true;
    bool data = true;  // data streams, attachments and further video streams
};

// A time in a stream's time base.
struct StreamTime {
    int64_t ts = 0;
    AVRational base{1, AV_TIME_BASE};
};

class StreamRecoder;

class StreamCopy {
  public:
    // Plans the streams of `input` other than `videoStream` that `choices` keeps.
    // `pictureTurned`: the pictures are read turned as the display matrix shows
    // them, so the output has no matrix; otherwise it keeps the input's.
    StreamCopy(const AVFormatContext* input, int videoStream, const StreamChoices& choices,
               bool pictureTurned);
    ~StreamCopy();
    StreamCopy(const StreamCopy&) = delete;
    StreamCopy& operator=(const StreamCopy&) = delete;

    // ---- the writing thread, before the output's header ----
    // Adds an output stream for every kept stream the container can hold (a note
    // on standard error for each one re-encoded or dropped), the chapters and
    // the container's metadata. Throws Failure.
    void addStreams(AVFormatContext* muxer);
    // What the rendered picture's stream keeps of the input's: its metadata and
    // disposition, and its display matrix when the picture was not turned by it.
    void describeVideo(AVStream* video) const;

    // ---- the reading thread ----
    // True when packets of the input stream `index` are carried.
    bool carries(int index) const {
        return index >= 0 && index < static_cast<int>(plans_.size()) && plans_[index].kept;
    }
    // True when any stream is carried.
    bool carriesAny() const {
        for (const Plan& plan : plans_)
            if (plan.kept) return true;
        return false;
    }
    // Takes over the packet's reference when its stream is carried.
    void offer(AVPacket* packet);
    // Output time zero is `origin` (in the input's times); with `cut`, nothing
    // earlier is kept. Unset, every time stays as it is.
    void setOrigin(StreamTime origin, bool cut);
    // Nothing from `end` on is kept.
    void setEnd(StreamTime end);
    // True when a packet at `time` lies past the end of the cut, so reading can stop.
    bool pastEnd(StreamTime time) const;

    // ---- the writing thread ----
    // Muxes the offered packets up to the output time `until` (the time of the
    // picture written last). Throws Failure.
    void writeUntil(AVFormatContext* muxer, StreamTime until);
    // Muxes every packet left and flushes the re-encoders. Throws Failure.
    void writeRest(AVFormatContext* muxer);

  private:
    struct Plan {
        bool kept = false;  // chosen and (after addStreams) taken by the output
        AVStream* output = nullptr;
        std::unique_ptr<StreamRecoder> recoder;  // null: packets copied as they are
    };

    void write(AVFormatContext* muxer, AVPacket* packet);
    bool beforeStart(const AVPacket* packet) const;
    bool afterEnd(const AVPacket* packet) const;

    const AVFormatContext* input_;
    int videoStream_;
    bool pictureTurned_;
    std::vector<Plan> plans_;

    mutable std::mutex mutex_;  // guards the members below
    std::deque<AVPacket*> queue_;
    std::optional<StreamTime> start_;  // the origin
    bool cut_ = false;                 // nothing before the origin is kept
    std::optional<StreamTime> end_;
};

}  // namespace zk::cli
