/*
 * Allocates and reads length-prefixed UTF-16 strings: one malloc block holds the byte count, the
 * characters and a closing zero, and the pointer handed out is to the first character. Reading the
 * length and freeing both step back over the prefix, so they work on pointers made by
 * SysAllocStringLen and not on ordinary character arrays.
 */
#include "platform/com/bstr.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

constexpr size_t kPrefix = sizeof(uint32_t);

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
    // Prefix, characters and closing zero: five characters take 4 + 10 + 2 = 16 bytes.
    char* block = static_cast<char*>(std::malloc(kPrefix + bytes + 2));
    if (!block) return nullptr;
    const uint32_t byteLength = static_cast<uint32_t>(bytes);
    std::memcpy(block, &byteLength, kPrefix);
    BSTR s = reinterpret_cast<BSTR>(block + kPrefix);
    if (text)
        std::memcpy(s, text, bytes);
    else
        std::memset(s, 0, bytes);
    // The stored count leaves this zero out. The text may hold zeros of its own, so the prefix and
    // not the first zero tells where it ends.
    s[length] = 0;
    return s;
}

BSTR SysAllocString(const OLECHAR* text) {
    if (!text) return nullptr;
    const size_t n = lengthOf(text);
    // Checked before the cast, which would otherwise cut a longer count down to its low 32 bits.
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

std::u16string_view bstrView(BSTR text) {
    if (!text) return {};
    return {text, SysStringLen(text)};
}

BSTR bstrFromUtf8(std::string_view text) {
    const std::u16string wide = utf16FromUtf8(text);
    if (wide.size() > std::numeric_limits<UINT>::max()) return nullptr;
    return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

std::string utf8FromBstr(BSTR text) {
    return utf8FromUtf16(bstrView(text));
}

}  // namespace zk::com
