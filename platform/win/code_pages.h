#pragma once
// Wide (UTF-16) and single-byte strings. The system code page of this layer is
// UTF-8, so every character converts without loss.

#include <string>
#include <string_view>

#include "platform/win/win_types.h"

namespace zk::win {
// UTF-8 <-> UTF-16; malformed UTF-8 bytes become U+FFFD, lone surrogates likewise.
std::u16string utf16FromUtf8(std::string_view text);
std::string utf8FromUtf16(std::u16string_view text);
}  // namespace zk::win

// Converts `wideLength` characters of `wide` (-1: up to and with its
// terminating zero) into `out`, which offers `outSize` bytes; with `outSize` 0
// answers the bytes needed. Answers the bytes written, 0 when they do not fit.
int WideCharToMultiByte(UINT codePage, DWORD flags, const OLECHAR* wide, int wideLength, char* out,
                        int outSize, const char* defaultChar, BOOL* usedDefault);
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* text, int length, OLECHAR* out,
                        int outSize);
