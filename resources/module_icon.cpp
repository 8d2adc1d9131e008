#include "resources/module_icon.h"

#include <array>
#include <string_view>

namespace zk::res {
namespace {

// The picture, top row first, one character per pixel; kPalette names the colours.
constexpr std::array<std::string_view, kIconSize> kIconRows = {
    "................................", "....kkkkkkkkkkkkkkkkkkkkkkkk....",
    "....kwwkkkkkkkkkkkkkkkkkkwwk....", "....kwwkkkkkkkkkkkkkkkkkkwwk....",
    "....kkkkkbbbbbbbbbbbbbbkkkkk....", "....kkkkkbbbbbbbbbbbbbbkkkkk....",
    "....kwwkkbbbbbbbbbbbbbbkkwwk....", "....kwwkkbbbbbbbbbbbbbbkkwwk....",
    "....kkkkkbbbbbbbbbbbbbbkkkkk....", "....kkkkkbbbbbbrrbbbbbbkkkkk....",
    "....kwwkkbbbrrrrrrrrbbbkkwwk....", "....kwwkkbbrroooooorrbbkkwwk....",
    "....kkkkkbrroooooooorrbkkkkk....", "....kkkkkbroooyyooooorbkkkkk....",
    "....kwwkkbrooyyyooooorbkkwwk....", "....kwwkkrrooyyyooooorrkkwwk....",
    "....kkkkkrroooooooooorrkkkkk....", "....kkkkkbroooooooooorbkkkkk....",
    "....kwwkkbroooooooooorbkkwwk....", "....kwwkkbrroooooooorrbkkwwk....",
    "....kkkkkbbrroooooorrbbkkkkk....", "....kkkkkbbbrrrrrrrrbbbkkkkk....",
    "....kwwkkbbbbbbrrbbbbbbkkwwk....", "....kwwkkbbbbbbbbbbbbbbkkwwk....",
    "....kkkkkbbbbbbbbbbbbbbkkkkk....", "....kkkkkbbbbbbbbbbbbbbkkkkk....",
    "....kwwkkbbbbbbbbbbbbbbkkwwk....", "....kwwkkbbbbbbbbbbbbbbkkwwk....",
    "....kkkkkkkkkkkkkkkkkkkkkkkk....", "....kkkkkkkkkkkkkkkkkkkkkkkk....",
    "....kkkkkkkkkkkkkkkkkkkkkkkk....", "................................",
};

struct PaletteEntry {
    char key;
    uint32_t rgba;  // 0xRRGGBBAA
};
constexpr PaletteEntry kPalette[] = {
    {'.', 0x00000000u},  // transparent
    {'k', 0x202428FFu},  // film
    {'w', 0xF2F2F2FFu},  // sprocket holes
    {'b', 0x3C78C8FFu},  // frame
    {'r', 0xB4321EFFu},  // lens rim
    {'o', 0xF0A028FFu},  // lens
    {'y', 0xFFF0A0FFu},  // highlight
};

uint32_t colourOf(char key) {
    for (const PaletteEntry& entry : kPalette)
        if (entry.key == key) return entry.rgba;
    return 0;
}

void putLe(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

std::vector<uint8_t> moduleIconRgba() {
    std::vector<uint8_t> pixels;
    pixels.reserve(kIconSize * kIconSize * 4);
    for (std::string_view row : kIconRows)
        for (char key : row) {
            const uint32_t rgba = colourOf(key);
            for (int shift : {24, 16, 8, 0}) pixels.push_back(static_cast<uint8_t>(rgba >> shift));
        }
    return pixels;
}

std::vector<uint8_t> moduleIconFile() {
    // One 32-bit image: the BITMAPINFOHEADER (height doubled for the mask), the
    // BGRA rows bottom-up, then the 1-bit mask rows (all zero: alpha decides).
    constexpr uint32_t kMaskRowBytes = 4;  // 32 bits, already a multiple of 4 bytes
    constexpr uint32_t kImageBytes = 40 + kIconSize * kIconSize * 4 + kIconSize * kMaskRowBytes;
    std::vector<uint8_t> out;
    putLe(out, 0, 2);  // reserved
    putLe(out, 1, 2);  // type: icon
    putLe(out, 1, 2);  // one image
    out.push_back(kIconSize);
    out.push_back(kIconSize);
    out.push_back(0);  // no palette
    out.push_back(0);
    putLe(out, 1, 2);   // planes
    putLe(out, 32, 2);  // bits per pixel
    putLe(out, kImageBytes, 4);
    putLe(out, 6 + 16, 4);  // offset of the image
    putLe(out, 40, 4);
    putLe(out, kIconSize, 4);
    putLe(out, kIconSize * 2, 4);
    putLe(out, 1, 2);
    putLe(out, 32, 2);
    putLe(out, 0, 4);  // no compression
    putLe(out, kIconSize * kIconSize * 4 + kIconSize * kMaskRowBytes, 4);
    putLe(out, 0, 4);
    putLe(out, 0, 4);
    putLe(out, 0, 4);
    putLe(out, 0, 4);
    const std::vector<uint8_t> rgba = moduleIconRgba();
    for (int y = kIconSize - 1; y >= 0; --y)
        for (int x = 0; x < kIconSize; ++x) {
            const uint8_t* p = &rgba[(y * kIconSize + x) * 4];
            out.insert(out.end(), {p[2], p[1], p[0], p[3]});
        }
    out.insert(out.end(), kIconSize * kMaskRowBytes, 0);
    return out;
}

}  // namespace zk::res
