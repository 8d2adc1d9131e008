#pragma once
// Colours as people write and read them, 0xRRGGBB (red in the high byte, as in
// #RRGGBB), and as the automation interface, the type library, the registry and
// INI files store them: a COLORREF, 0x00BBGGRR (red in the low byte). Hosts turn
// one into the other at their edge; what is stored never changes.

#include <cstdint>
#include <cstdio>
#include <string>

namespace zk {

// The 0xRRGGBB of a stored COLORREF (its top byte, which paints nothing, dropped).
constexpr uint32_t rgbOfColorref(int32_t colorref) {
    const auto c = static_cast<uint32_t>(colorref);
    return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
}

// The COLORREF of a 0xRRGGBB colour (bits above the 24 of the colour dropped).
constexpr int32_t colorrefOfRgb(uint32_t rgb) {
    return static_cast<int32_t>((rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16);
}

// A stored COLORREF as people read it: "#rrggbb".
inline std::string colourText(int32_t colorref) {
    char text[8];
    std::snprintf(text, sizeof text, "#%06x", static_cast<unsigned>(rgbOfColorref(colorref)));
    return text;
}

}  // namespace zk
