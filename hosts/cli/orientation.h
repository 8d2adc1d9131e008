#pragma once
// The way a video stream's display matrix shows its pictures (a quarter turn,
// a mirror), and the turning of a BGR24 frame into that view, as players and
// the ffmpeg command show it.

#include <optional>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/pixfmt.h>
}

namespace zk::cli {

// Where a shown pixel comes from in the stored picture: the picture's rows and
// columns swapped first (`transpose`), then its columns and rows counted from
// the far side.
struct Orientation {
    bool transpose = false;
    bool mirrorX = false;
    bool mirrorY = false;

    bool upright() const { return !transpose && !mirrorX && !mirrorY; }
};

// How `stream`'s display matrix shows it (upright without one). A turn by an
// angle other than a quarter turn is given in `otherAngle` and left upright.
Orientation orientationOf(const AVStream* stream, std::optional<double>& otherAngle);

// True when pictures of `format` can be turned plane by plane before their
// conversion, as ffmpeg's transpose filter turns them: planar, one or two
// bytes per sample, chroma subsampled alike both ways (4:2:0, 4:4:4).
bool turnsByPlanes(AVPixelFormat format);

// Writes the planar picture `src` (a format turnsByPlanes takes) as
// `orientation` shows it into `dst`, a frame of the same format and the shown size.
void orientPlanes(const AVFrame* src, AVFrame* dst, Orientation orientation);

// Writes the BGR24 picture `src` as `orientation` shows it into `dst`, a BGR24
// frame of the shown size (the sides swapped where it transposes), and the
// alpha `src` carries in its opaque_ref into `dst`'s. Throws Failure.
void orient(const AVFrame* src, AVFrame* dst, Orientation orientation);

}  // namespace zk::cli
