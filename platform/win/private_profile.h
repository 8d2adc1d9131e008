#pragma once
// Private-profile (INI) files: "[section]" lines followed by "key=value" lines,
// 8-bit text, CRLF or LF line ends. Section and key names compare without regard
// to ASCII case; blanks around names and values are ignored when reading, and a
// value wrapped in a pair of matching quotes is read without them. Lines starting
// with ';' are comments. Writes keep every other line of the file as it was.
//
// A relative file name is taken relative to the current directory.

#include <cstdint>
#include <span>
#include <string>
#include <utility>

namespace zk::win {

// Copies the value of `key` in `section` into `buffer`, or `defaultText` (null:
// empty, trailing blanks removed) when the file, the section or the key is
// missing. At most size - 1 characters are copied and the text is always
// terminated within the buffer; the answer is the number of characters copied.
// A null section or key (the platform's name listings) copies the default.
uint32_t getPrivateProfileString(const char* section, const char* key, const char* defaultText,
                                 char* buffer, uint32_t size, const char* fileName);

// Sets `key` in `section` to `value`, adding the key at the end of the section or
// the section at the end of the file when they are missing. A null `value`
// removes the key; a null `key` removes the whole section with everything in it.
// Answers false when the file cannot be read or written, or when a name or value
// holds a line break (or a key an '=', or a section a ']').
bool writePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* fileName);

using ProfileEntry = std::pair<std::string, std::string>;  // key, value

// Replaces the section (every occurrence) with one holding exactly `entries`,
// in order, at the end of the file (none: the section is removed): what removing the section and
// then writing each key would leave, written in one replacement of the file, so that the file is
// never seen (or left by a crash) between the two. Answers false as writePrivateProfileString does;
// the file is then unchanged.
bool writePrivateProfileSection(const char* section, std::span<const ProfileEntry> entries,
                                const char* fileName);

// The system's error number of the last profile write on this thread that
// could not read or write its file (0 when it failed for another reason or
// has not failed), as the platform's last-error value tells a caller why.
int lastPrivateProfileError();

// True when the file holds the key in the section (with any value, empty too).
bool hasPrivateProfileKey(const char* section, const char* key, const char* fileName);

}  // namespace zk::win
