/*
 * Converts text between UTF-8 and UTF-16 by decoding one code point at a time and encoding it
 * again. The two platform-named functions check their arguments, work out the input length,
 * convert into a temporary string and copy it out only if it fits whole. Both ignore the code page
 * and the flags.
 */
#include "platform/win/code_pages.h"

#include <cstring>
#include <string>

namespace zk::win {

std::u16string utf16FromUtf8(std::string_view in) {
    std::u16string out;
    out.reserve(in.size());
    size_t i = 0;
    while (i < in.size()) {
        const auto b = static_cast<unsigned char>(in[i]);
        // The length checks below compare against `min`, the smallest code point that needs this
        // many bytes. Example: E2 82 AC starts as 2, becomes 0x82, then 0x20AC, which is at least
        // 0x800 and so is accepted.
        uint32_t cp = 0xFFFD;
        size_t extra = 0;
        uint32_t min = 0;
        if (b < 0x80) {
            cp = b;
        } else if ((b & 0xE0) == 0xC0) {
            cp = b & 0x1F, extra = 1, min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            cp = b & 0x0F, extra = 2, min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            cp = b & 0x07, extra = 3, min = 0x10000;
        } else {
            out += u'\uFFFD';
            ++i;
            continue;
        }
        size_t k = 1;
        for (; k <= extra; ++k) {
            if (i + k >= in.size()) break;
            const auto c = static_cast<unsigned char>(in[i + k]);
            if ((c & 0xC0) != 0x80) break;
            cp = (cp << 6) | (c & 0x3F);
        }
        // `k` stops at the first missing or wrong byte, so E2 82 41 gives one U+FFFD, skips two
        // bytes and then reads 41 as "A". Overlong forms such as C0 80 fail on `min`.
        if (k <= extra || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out += u'\uFFFD';
            i += k;  // skip the lead byte and the continuation bytes that were valid
            continue;
        }
        i += k;
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600, whose upper ten bits give D83D and lower ten DE00.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string utf8FromUtf16(std::u16string_view in) {
    std::string out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        uint32_t cp = in[i];
        // A high surrogate counts only with a low one right after it; the pair uses up two units,
        // hence the extra `++i`.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 &&
            in[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (in[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

}  // namespace zk::win

int WideCharToMultiByte(UINT /*codePage*/, DWORD /*flags*/, const OLECHAR* wide, int wideLength,
                        char* out, int outSize, const char* /*defaultChar*/, BOOL* usedDefault) {
    if (usedDefault) *usedDefault = FALSE;
    if (!wide || outSize < 0) return 0;
    size_t n = 0;
    if (wideLength < 0) {
        while (wide[n]) ++n;
        ++n;  // the terminating zero converts too
    } else {
        // An explicit length converts exactly that many units, so the output gets no terminating
        // zero unless the input holds one.
        n = static_cast<size_t>(wideLength);
    }
    const std::string text = zk::win::utf8FromUtf16(std::u16string_view(wide, n));
    if (outSize == 0) return static_cast<int>(text.size());
    // The size is tested before the copy, so a buffer that is too small stays untouched.
    if (!out || text.size() > static_cast<size_t>(outSize)) return 0;
    std::memcpy(out, text.data(), text.size());
    return static_cast<int>(text.size());
}

int MultiByteToWideChar(UINT /*codePage*/, DWORD /*flags*/, const char* text, int length,
                        OLECHAR* out, int outSize) {
    if (!text || outSize < 0) return 0;
    const size_t n = length < 0 ? std::strlen(text) + 1 : static_cast<size_t>(length);
    const std::u16string wide = zk::win::utf16FromUtf8(std::string_view(text, n));
    // Sizes here count UTF-16 units, not bytes; only the copy below multiplies by the unit size.
    if (outSize == 0) return static_cast<int>(wide.size());
    if (!out || wide.size() > static_cast<size_t>(outSize)) return 0;
    std::memcpy(out, wide.data(), wide.size() * sizeof(OLECHAR));
    return static_cast<int>(wide.size());
}
