/*
 * Implements BSTR strings on malloc and converts text between UTF-8 and UTF-16. A block holds a
 * 32-bit byte count, the UTF-16 units and a closing zero; callers get a pointer to the first unit,
 * and the other functions step back from it to the count. A null BSTR reads as an empty string.
 * Malformed text does not make a conversion fail: U+FFFD takes its place.
 */
#include "platform/com/bstr.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

constexpr size_t kPrefix = sizeof(uint32_t);

// Valid only for a pointer that SysAllocStringLen returned, never for an ordinary string or a
// pointer into the middle of one.
uint32_t* header(BSTR text) {
    return reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(text) - kPrefix);
}

size_t lengthOf(const OLECHAR* text) {
    size_t n = 0;
    while (text[n]) ++n;
    return n;
}

}  // namespace

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
    // The byte count must fit the 32-bit prefix.
    if (length > (std::numeric_limits<uint32_t>::max() - kPrefix - 2) / 2) return nullptr;
    const size_t bytes = size_t{length} * 2;
    // The last 2 bytes are for the closing zero, which the prefix does not count: length 3 takes 4
    // + 6 + 2 = 12 bytes and stores 6.
    char* block = static_cast<char*>(std::malloc(kPrefix + bytes + 2));
    if (!block) return nullptr;
    const uint32_t byteLength = static_cast<uint32_t>(bytes);
    std::memcpy(block, &byteLength, kPrefix);
    BSTR s = reinterpret_cast<BSTR>(block + kPrefix);
    // Null text with a length is a request for a zero-filled buffer, not an error.
    if (text)
        std::memcpy(s, text, bytes);
    else
        std::memset(s, 0, bytes);
    s[length] = 0;
    return s;
}

BSTR SysAllocString(const OLECHAR* text) {
    if (!text) return nullptr;
    // Counts up to the first zero, so text with embedded zeros needs SysAllocStringLen.
    const size_t n = lengthOf(text);
    if (n > std::numeric_limits<UINT>::max()) return nullptr;
    return SysAllocStringLen(text, static_cast<UINT>(n));
}

void SysFreeString(BSTR text) {
    if (text) std::free(header(text));
}

UINT SysStringByteLen(BSTR text) {
    if (!text) return 0;
    uint32_t bytes;
    std::memcpy(&bytes, header(text), kPrefix);
    return bytes;
}

UINT SysStringLen(BSTR text) {
    return SysStringByteLen(text) / 2;
}

namespace zk::com {

// Takes the length from the prefix, so embedded zeros are kept. The view borrows the string and
// ends with its SysFreeString.
std::u16string_view bstrView(BSTR text) {
    if (!text) return {};
    return {text, SysStringLen(text)};
}

std::u16string utf16FromUtf8(std::string_view in) {
    std::u16string out;
    // Enough in every case: no sequence yields more units than it has bytes (four bytes give two).
    out.reserve(in.size());
    size_t i = 0;
    while (i < in.size()) {
        const auto b = static_cast<unsigned char>(in[i]);
        uint32_t cp = 0xFFFD;
        size_t extra = 0;
        // The smallest code point that needs this many bytes. It rejects overlong forms: C0 80
        // decodes to 0, which is below 0x80.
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
            // A stray continuation byte or a lead byte of F8 and above costs one replacement and
            // one step.
            out += u'\uFFFD';
            ++i;
            continue;
        }
        size_t k = 1;
        // An early break leaves `k` at or below `extra`, which marks the sequence as cut short.
        // For E2 82 41 it stops at k = 2, one U+FFFD is written, and 41 is then decoded as "A".
        for (; k <= extra; ++k) {
            if (i + k >= in.size()) break;
            const auto c = static_cast<unsigned char>(in[i + k]);
            if ((c & 0xC0) != 0x80) break;
            cp = (cp << 6) | (c & 0x3F);
        }
        if (k <= extra || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out += u'\uFFFD';
            i += k;  // skip the lead byte and the continuation bytes that were valid
            continue;
        }
        i += k;
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600: the top ten bits, 0x3D, give D83D and the low ten, 0x200,
            // give DE00.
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
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 &&
            in[i + 1] <= 0xDFFF) {
            // Reverses the split: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra
            // step of `i` skips the second half.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (in[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            // A surrogate without its partner has no UTF-8 form.
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            // U+20AC becomes E2 82 AC: 4, 6 and 6 bits.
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

// Empty text gives an allocated empty string; null means that the text was too long or memory ran
// out. The caller frees the result with SysFreeString.
BSTR bstrFromUtf8(std::string_view text) {
    const std::u16string wide = utf16FromUtf8(text);
    if (wide.size() > std::numeric_limits<UINT>::max()) return nullptr;
    return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

std::string utf8FromBstr(BSTR text) {
    return utf8FromUtf16(bstrView(text));
}

}  // namespace zk::com
