#include "hosts/common/map_image.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "hosts/common/host_graph.h"

namespace zk::host {
namespace {

// The largest map side accepted: far beyond any frame, small enough that the
// rows fit a vector on every machine.
constexpr png_uint_32 kMaxSide = 1u << 15;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// libpng reports its errors by longjmp; the message is kept for the exception
// thrown once the jump has returned to readRows.
struct ReadState {
    char message[200] = {};
};

void onError(png_structp png, png_const_charp text) {
    auto* state = static_cast<ReadState*>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof state->message, "%s", text);
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

// What readRows fills: the caller owns it, so that nothing of readRows' own
// frame changes after its jump buffer is set.
struct Decoded {
    std::vector<uint8_t> rows;  // top line first, width × 3 BGR bytes each
    std::vector<png_bytep> pointers;
    png_uint_32 width = 0, height = 0;
};

// Decodes the whole picture into `out` and answers true, or answers false with
// the reason in `state`.
bool readRows(std::FILE* file, ReadState& state, Decoded& out) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, onError, onWarning);
    if (!png) {
        std::snprintf(state.message, sizeof state.message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        if (!info) std::snprintf(state.message, sizeof state.message, "out of memory");
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    out.width = png_get_image_width(png, info);
    out.height = png_get_image_height(png, info);
    if (out.width == 0 || out.height == 0 || out.width > kMaxSide || out.height > kMaxSide)
        png_error(png, "the picture is larger than a map may be");
    // Every kind of PNG becomes 8-bit BGR: palettes and small greys expanded,
    // 16-bit samples cut to their high byte, greys copied to the three
    // channels, alpha dropped.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const size_t row = static_cast<size_t>(out.width) * 3;
    if (png_get_rowbytes(png, info) != row)
        png_error(png, "the picture does not convert to 24-bit BGR");
    out.rows.resize(row * out.height);
    out.pointers.resize(out.height);
    for (png_uint_32 y = 0; y < out.height; ++y) out.pointers[y] = out.rows.data() + row * y;
    png_read_image(png, out.pointers.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// The file open for reading, once it is known to be a regular file: opened
// without waiting, so that a FIFO nobody writes holds nobody.
int openRegularFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw HostFailure("cannot open " + path + ": " + std::strerror(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw HostFailure("cannot open " + path + ": not a regular file");
    }
    return fd;
}

}  // namespace

void requireRegularFile(const std::string& path) {
    ::close(openRegularFile(path));
}

MapImage readPngMap(const std::string& path) {
    const int fd = openRegularFile(path);
    const std::unique_ptr<std::FILE, FileCloser> file(::fdopen(fd, "rb"));
    if (!file) {
        const int error = errno;
        ::close(fd);
        throw HostFailure("cannot open " + path + ": " + std::strerror(error));
    }
    png_byte signature[8] = {};
    if (std::fread(signature, 1, sizeof signature, file.get()) != sizeof signature ||
        png_sig_cmp(signature, 0, sizeof signature) != 0)
        throw HostFailure(path + ": the map image is not a PNG file");
    std::rewind(file.get());
    ReadState state;
    Decoded decoded;
    if (!readRows(file.get(), state, decoded))
        throw HostFailure(path + ": the map image cannot be read: " + state.message);
    MapImage map;
    map.width = static_cast<int32_t>(decoded.width);
    map.height = static_cast<int32_t>(decoded.height);
    map.bytes.resize(decoded.rows.size());
    // PNG rows are top-down: the last one is the picture's bottom line.
    const size_t row = static_cast<size_t>(decoded.width) * 3;
    for (size_t y = 0; y < decoded.height; ++y)
        std::memcpy(map.bytes.data() + row * y,
                    decoded.rows.data() + row * (decoded.height - 1 - y), row);
    return map;
}

}  // namespace zk::host
