/*
 * Judges a proposed input type and works out frame sizes. checkVideoInputType tests the format
 * type, the major type and the subtype in turn and calls hasGreyPalette for 8-bit types. The two
 * size helpers are plain arithmetic and answer nothing when the result would not fit; no state is
 * kept between calls.
 */
#include "filters/transform/media_checks.h"

#include <cstring>

namespace zk {

bool hasGreyPalette(const AM_MEDIA_TYPE& type) {
    const auto vih = videoInfoOf(type);
    if (!vih) return false;
    const BITMAPINFOHEADER& bmi = vih->bmiHeader;
    const uint64_t entries = bmi.biClrUsed != 0    ? bmi.biClrUsed
                             : bmi.biBitCount < 32 ? uint64_t{1} << bmi.biBitCount
                                                   : 0;
    if (entries == 0) return false;
    // The palette follows the bitmap header at the header's own size; all of it
    // must lie inside the format block (64-bit sums cannot wrap here).
    const uint64_t start = kBitmapHeaderOffset + uint64_t{bmi.biSize};
    if (start + entries * sizeof(RGBQUAD) > type.cbFormat) return false;
    const BYTE* palette = type.pbFormat + start;
    for (uint64_t i = 0; i < entries; ++i) {
        RGBQUAD q;
        std::memcpy(&q, palette + i * sizeof q, sizeof q);
        // The division truncates: with 256 entries, entry 1 must be 0, entry 128 must be 127 and
        // entry 255 must be 254, so a plain 0 to 255 ramp fails.
        const uint64_t expected = i * 255 / entries;
        if (q.rgbBlue != expected || q.rgbGreen != expected || q.rgbRed != expected) return false;
    }
    return true;
}

HRESULT checkVideoInputType(const AM_MEDIA_TYPE& type) {
    // Tested first, so another format type gives E_INVALIDARG whatever the major type is.
    if (type.formattype != FORMAT_VideoInfo) return E_INVALIDARG;
    const auto vih = videoInfoOf(type);
    if (type.majortype != MEDIATYPE_Video || !vih) return VFW_E_TYPE_NOT_ACCEPTED;
    const BITMAPINFOHEADER& bmi = vih->bmiHeader;
    if (type.subtype == MEDIASUBTYPE_RGB24)
        return bmi.biBitCount == 24 && bmi.biCompression == BI_RGB ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    if (type.subtype == MEDIASUBTYPE_RGB8)
        return bmi.biBitCount == 8 && bmi.biCompression == BI_RGB && hasGreyPalette(type)
                   ? S_OK
                   : VFW_E_TYPE_NOT_ACCEPTED;
    return VFW_E_TYPE_NOT_ACCEPTED;
}

std::optional<int32_t> bitmapLines(int32_t height) {
    if (height == INT32_MIN) return std::nullopt;
    return height < 0 ? -height : height;
}

std::optional<int32_t> frameBufferBytes(int32_t width, int32_t height, int bitCount) {
    if (width <= 0 || height <= 0 || bitCount <= 0) return std::nullopt;
    const int64_t rowBytes = ((int64_t{bitCount} * width + 31) & ~int64_t{31}) / 8;
    // 24 bits at width 101 make 2424 bits, rounded up to 2432, or 304 bytes a row. Dividing
    // INT32_MAX by the height tests the product before it is formed.
    if (rowBytes > INT32_MAX / height) return std::nullopt;
    return static_cast<int32_t>(rowBytes * height);
}

}  // namespace zk
