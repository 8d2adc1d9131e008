#include "hosts/cli/map_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "hosts/cli/errors.h"
#include "hosts/cli/media_reader.h"

namespace zk::cli {

namespace {

// Only a regular file is read: a FIFO would hold the reader in its open until
// someone writes, a device would never end. The look opens without waiting.
void requireRegularFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw Failure("cannot open " + path + ": " + std::strerror(errno));
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    if (!regular) throw Failure("cannot open " + path + ": not a regular file");
}

}  // namespace

MapImage readMapImage(const std::string& path) {
    requireRegularFile(path);
    std::unique_ptr<FrameSource> source = openMediaFile(path, {1, std::nullopt});
    const AVFrame* frame = source->next();
    if (!frame) throw Failure(path + ": no video frame could be decoded");
    MapImage map;
    map.width = source->info().width;
    map.height = source->info().height;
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
