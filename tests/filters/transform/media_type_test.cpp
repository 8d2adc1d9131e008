// Which input types an effect filter's input pin accepts, and with what answer.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/filters/transform/filter_rig.h"

namespace zk::test {
namespace {

// Rewrites the bitmap header inside a type's format block.
CMediaType withHeader(CMediaType type, const std::function<void(BITMAPINFOHEADER&)>& change) {
    // The format block is raw bytes, so the header is copied out, changed and copied back instead
    // of being accessed in place. The block must hold a whole header at that offset; a type to be
    // shortened is therefore cut after its header is changed.
    BITMAPINFOHEADER bmi;
    std::memcpy(&bmi, type.pbFormat + kBitmapHeaderOffset, sizeof bmi);
    change(bmi);
    std::memcpy(type.pbFormat + kBitmapHeaderOffset, &bmi, sizeof bmi);
    return type;
}

CMediaType withSubtype(CMediaType type, const GUID& subtype, WORD bits) {
    // Subtype and bit count change together, so a refusal is due to the format itself and not to a
    // header that contradicts it. The other header fields keep their RGB24 values.
    type.SetSubtype(subtype);
    return withHeader(type, [&](BITMAPINFOHEADER& b) { b.biBitCount = bits; });
}

std::vector<RGBQUAD> palette(int entries, const std::function<int(int)>& level) {
    std::vector<RGBQUAD> p(entries);
    for (int i = 0; i < entries; ++i) {
        // The level is cut to a byte and used for all three colours, so the entries are greys
        // whatever the formula.
        const BYTE v = static_cast<BYTE>(level(i));
        p[i] = {v, v, v, 0};
    }
    return p;
}

CMediaType grey8(int entries, const std::function<int(int)>& level) {
    const std::vector<RGBQUAD> p = palette(entries, level);
    // The entry count goes into the type along with the colours, so a 16-entry palette gives a
    // shorter format block than a 256-entry one.
    return makeVideoType(16, 8, 8, p.data(), static_cast<DWORD>(p.size()));
}

// The format block cut to `bytes` (the copy is exactly that long, so a read past
// it is caught by the address sanitizer).
CMediaType truncated(CMediaType type, ULONG bytes) {
    CMediaType cut = type;
    // The bytes come from the parameter, not from `cut`, whose own block is being replaced.
    // `bytes` must not exceed the length of the original block.
    cut.SetFormat(type.pbFormat, bytes);
    return cut;
}

struct Case {
    std::string name;
    CMediaType type;
    HRESULT expected;
};

TEST(InputMediaType, AnswersOfTheInputCheck) {
    // Rounds down: entries 0 and 1 both give 0, entry 128 gives 127 and entry 255 gives 254. A
    // plain ramp already differs at entry 1.
    const auto divided = [](int i) { return i * 255 / 256; };
    CMediaType videoInfo2 = rgb24Type(320, 240);
    // Only the format GUID changes; the block still holds the old layout. This case expects
    // E_INVALIDARG, where a wrong major type or subtype expects VFW_E_TYPE_NOT_ACCEPTED.
    videoInfo2.SetFormatType(FORMAT_VideoInfo2);
    CMediaType audio = rgb24Type(320, 240);
    audio.SetType(MEDIATYPE_Audio);
    // 16 entries in the block while the header claims 256.
    const std::vector<RGBQUAD> short16 = palette(16, [](int i) { return i * 255 / 256; });
    // 16 entries fill 64 bytes, while a count of 256 calls for 1024, so trusting the header would
    // read 960 bytes past the block.
    CMediaType shortPalette = withHeader(makeVideoType(16, 8, 8, short16.data(), 16),
                                         [](BITMAPINFOHEADER& b) { b.biClrUsed = 256; });

    // Content the filter cannot take expects VFW_E_TYPE_NOT_ACCEPTED, while unusable dimensions
    // expect E_INVALIDARG. Several rows aim at arithmetic limits: 87 bytes is one less than a
    // VIDEOINFOHEADER, a header size of 0xFFFFFFF0 or a colour count of 0xFFFFFFFF would wrap in
    // 32-bit sums, INT32_MIN has no positive counterpart, and 100000 x 100000 at 3 bytes a pixel
    // needs 30,000,000,000 bytes. A colour count of 0 stands for the full 256 of the bit depth.
    const std::vector<Case> cases = {
        {"rgb24 320x240", rgb24Type(320, 240), S_OK},
        {"rgb32", withSubtype(rgb24Type(320, 240), MEDIASUBTYPE_RGB32, 32),
         VFW_E_TYPE_NOT_ACCEPTED},
        {"yuy2", withSubtype(rgb24Type(320, 240), MEDIASUBTYPE_YUY2, 16), VFW_E_TYPE_NOT_ACCEPTED},
        {"rgb565", withSubtype(rgb24Type(320, 240), MEDIASUBTYPE_RGB565, 16),
         VFW_E_TYPE_NOT_ACCEPTED},
        {"videoinfo2", videoInfo2, E_INVALIDARG},
        {"audio", audio, VFW_E_TYPE_NOT_ACCEPTED},
        {"rgb24 with 32 bits", withHeader(rgb24Type(8, 8), [](auto& b) { b.biBitCount = 32; }),
         VFW_E_TYPE_NOT_ACCEPTED},
        {"rgb24 compressed", withHeader(rgb24Type(8, 8), [](auto& b) { b.biCompression = 3; }),
         VFW_E_TYPE_NOT_ACCEPTED},
        {"block one byte short", truncated(rgb24Type(8, 8), 87), VFW_E_TYPE_NOT_ACCEPTED},
        {"grey (i*255)/256", grey8(256, divided), S_OK},
        {"grey (i*255)/256, count from bit depth",
         withHeader(grey8(256, divided), [](auto& b) { b.biClrUsed = 0; }), S_OK},
        {"grey (i*255)/16 with 16 entries", grey8(16, [](int i) { return i * 255 / 16; }), S_OK},
        {"plain ramp i,i,i", grey8(256, [](int i) { return i; }), VFW_E_TYPE_NOT_ACCEPTED},
        {"palette longer than the block", shortPalette, VFW_E_TYPE_NOT_ACCEPTED},
        {"header size past the block",
         withHeader(grey8(256, divided), [](auto& b) { b.biSize = 0xFFFFFFF0u; }),
         VFW_E_TYPE_NOT_ACCEPTED},
        {"huge colour count",
         withHeader(grey8(256, divided), [](auto& b) { b.biClrUsed = 0xFFFFFFFFu; }),
         VFW_E_TYPE_NOT_ACCEPTED},
        {"no palette entries", truncated(grey8(256, divided), sizeof(VIDEOINFOHEADER)),
         VFW_E_TYPE_NOT_ACCEPTED},
        // Frames of a size a 32-bit buffer length can hold stream, in either row
        // order (a negative height is a top-down frame).
        {"top-down", rgb24Type(320, -240), S_OK},
        {"top-down grey", withHeader(grey8(256, divided), [](auto& b) { b.biHeight = -8; }), S_OK},
        {"height INT32_MIN", rgb24Type(320, INT32_MIN), E_INVALIDARG},
        {"zero height", rgb24Type(320, 0), E_INVALIDARG},
        {"top-down too large for one buffer", rgb24Type(100000, -100000), E_INVALIDARG},
        {"zero width", rgb24Type(0, 240), E_INVALIDARG},
        {"too large for one buffer", rgb24Type(100000, 100000), E_INVALIDARG},
    };
    // The rig is never connected: QueryAccept only asks, so one pin can answer all the cases in
    // turn. The case name is printed on a mismatch, since the types themselves would not be
    // readable.
    FilterRig rig(mazeEntry(), rgb24Type(320, 240));
    ComPtr<IPin> input = rig.filterPin(PINDIR_INPUT);
    for (const Case& c : cases) EXPECT_EQ(input->QueryAccept(&c.type), c.expected) << c.name;
}

// The size conditions of Aging (2 x 2) and Rain (8 x 8) count a top-down
// frame's lines without the sign of its height.
TEST(InputMediaType, SizeConditionsCountTheLinesOfTopDownFrames) {
    // Each limit is tried at and just below its edge. For Aging, -2 counts as 2 lines and passes,
    // while -1 and 1 both count as a single line and fail; Rain fails with 7 lines or with 7
    // columns.
    const struct {
        const char* effect;
        LONG width, height;
        HRESULT expected;
    } cases[] = {
        {"aging", 2, -2, S_OK}, {"aging", 2, -1, E_INVALIDARG}, {"aging", 2, 1, E_INVALIDARG},
        {"rain", 8, -8, S_OK},  {"rain", 8, -7, E_INVALIDARG},  {"rain", 7, -8, E_INVALIDARG},
        {"rain", 8, 8, S_OK},
    };
    for (const auto& c : cases) {
        // The effect differs from row to row, so each needs its own filter. The 16 x 16 type only
        // sets up the source; the size under test is the one passed to QueryAccept.
        FilterRig rig(*findFilter(c.effect), rgb24Type(16, 16));
        const CMediaType type = rgb24Type(c.width, c.height);
        EXPECT_EQ(rig.filterPin(PINDIR_INPUT)->QueryAccept(&type), c.expected)
            << c.effect << " " << c.width << "x" << c.height;
    }
}

}  // namespace
}  // namespace zk::test
