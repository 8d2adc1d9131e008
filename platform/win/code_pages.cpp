/*
 * Converts the whole input into a temporary string first and only then measures or copies it, so
 * an output that is too small is left unwritten.
 */
#include "platform/win/code_pages.h"

#include <cstring>
#include <string>

#include "platform/com/bstr.h"

int WideCharToMultiByte(UINT /*codePage*/, DWORD /*flags*/, const OLECHAR* wide, int wideLength,
                        char* out, int outSize, const char* /*defaultChar*/, BOOL* usedDefault) {
    // Cleared before the argument checks, so the caller reads FALSE after a failure as well.
    if (usedDefault) *usedDefault = FALSE;
    if (!wide || outSize < 0) return 0;
    size_t n = 0;
    if (wideLength < 0) {
        while (wide[n]) ++n;
        ++n;  // the terminating zero converts too
    } else {
        // An explicit length adds no terminating zero to the output.
        n = static_cast<size_t>(wideLength);
    }
    const std::string text = zk::com::utf8FromUtf16(std::u16string_view(wide, n));
    if (outSize == 0) return static_cast<int>(text.size());
    if (!out || text.size() > static_cast<size_t>(outSize)) return 0;
    std::memcpy(out, text.data(), text.size());
    return static_cast<int>(text.size());
}

int MultiByteToWideChar(UINT /*codePage*/, DWORD /*flags*/, const char* text, int length,
                        OLECHAR* out, int outSize) {
    if (!text || outSize < 0) return 0;
    // For "abc", length -1 converts 4 characters with the zero, while length 3 converts 3 and
    // leaves the output unterminated.
    const size_t n = length < 0 ? std::strlen(text) + 1 : static_cast<size_t>(length);
    const std::u16string wide = zk::com::utf16FromUtf8(std::string_view(text, n));
    if (outSize == 0) return static_cast<int>(wide.size());
    if (!out || wide.size() > static_cast<size_t>(outSize)) return 0;
    std::memcpy(out, wide.data(), wide.size() * sizeof(OLECHAR));
    return static_cast<int>(wide.size());
}
