/*
 * Decodes the first frame of a media file through the media reader and packs it into a bottom-up
 * buffer of three bytes a pixel.
 */
#include "hosts/cli/map_image.h"

#include <algorithm>

#include "hosts/cli/errors.h"
#include "hosts/cli/media_reader.h"

namespace zk::cli {

MapImage readMapImage(const std::string& path) {
    host::requireRegularFile(path);
    std::unique_ptr<FrameSource> source = openMediaFile(path, {1, std::nullopt});
    // The frame belongs to source, which must outlive the copying below.
    const AVFrame* frame = source->next();
    if (!frame) throw Failure(path + ": no video frame could be decoded");
    MapImage map;
    map.width = source->info().width;
    map.height = source->info().height;
    // Rows are packed without padding, 15 bytes for a width of 5, while the frame's own rows step
    // by linesize[0].
    const size_t row = static_cast<size_t>(map.width) * 3;
    map.bytes.resize(row * static_cast<size_t>(map.height));
    // FFmpeg's rows are top-down: the last one is the picture's bottom line.
    for (int32_t y = 0; y < map.height; ++y)
        std::copy_n(
            frame->data[0] + static_cast<ptrdiff_t>(map.height - 1 - y) * frame->linesize[0], row,
            map.bytes.data() + row * static_cast<size_t>(y));
    return map;
}

}  // namespace zk::cli
