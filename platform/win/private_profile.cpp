/*
 * Reads and edits INI text with a fresh look at the file on each call; no parsed copy is kept
 * between calls. Lookups walk the raw text through findValue(), while the writers split it into
 * classified lines, change those lines and hand the joined result to replaceFile(). One
 * process-wide mutex covers each read and each whole read-edit-replace cycle, so threads here
 * cannot lose one another's edits. Names and values are checked before the file is touched,
 * because a stray line break, ']' or '=' would change how the next parse splits the text. File
 * errors of a write are kept per thread for lastPrivateProfileError().
 */
#include "platform/win/private_profile.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/file_replace.h"

namespace zk::win {
namespace {

// Profile writes are read-modify-write cycles of the whole file; one at a time
// within the process.
std::mutex gProfileMutex;

// Both writers set this to 0 on entry and store the file result through written(). Reads leave it
// alone, so a lookup between a failed write and the query does not lose the reason.
thread_local int tLastError = 0;

// The result of a write that reached the file: false with the reason kept.
bool written(int error) {
    tLastError = error;
    return error == 0;
}

// Must be taken off before classification: left in place, it would hide the '[' of a header on the
// first line, and that section would not be found.
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Maps ASCII letters only and ignores the locale; bytes from 0x80 up pass unchanged, so accented
// letters must match exactly.
char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// The result is a view into the caller's text and lives no longer than that text.
std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

enum class LineKind { Other, Section, Key };

// The kind has to be kept in step with the text by whoever changes a line, since name() trusts it
// and does not classify again.
struct Line {
    std::string text;  // without its line end
    LineKind kind = LineKind::Other;
    std::string_view name() const;  // section or key name
};

// The view points into text, so copy it before assigning to text. "[ Main ] x" gives "Main"; a
// header without ']' runs to the end of the line, so "[Main" gives "Main" too.
std::string_view Line::name() const {
    std::string_view t = trim(text);
    if (kind == LineKind::Section) {
        t.remove_prefix(1);
        return trim(t.substr(0, t.find(']')));
    }
    return trim(t.substr(0, t.find('=')));
}

// The order of the tests matters: ";a=b" is a comment and "[a=b]" a header, although both hold an
// '='. A line without '=' is Other, which lookups skip and edits carry along.
LineKind classify(std::string_view text) {
    const std::string_view t = trim(text);
    if (t.empty() || t.front() == ';') return LineKind::Other;
    if (t.front() == '[') return LineKind::Section;
    return t.find('=') == std::string_view::npos ? LineKind::Other : LineKind::Key;
}

struct ProfileFile {
    bool bom = false;
    std::string eol = "\r\n";  // new files use the platform's line end
    std::vector<Line> lines;

    static ProfileFile parse(std::string_view text);
    std::string serialize() const;

    // Index range [begin, end) of each occurrence of the section, header included.
    std::vector<std::pair<size_t, size_t>> sections(std::string_view name) const;
};

ProfileFile ProfileFile::parse(std::string_view text) {
    ProfileFile file;
    if (text.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
        file.bom = true;
        text.remove_prefix(kUtf8Bom.size());
    }
    // The first line end decides for the whole file. Each '\r' before a '\n' is dropped below and
    // serialize() writes one style, so a file with mixed ends comes out uniform.
    const size_t firstEnd = text.find('\n');
    if (firstEnd != std::string_view::npos)
        file.eol = (firstEnd > 0 && text[firstEnd - 1] == '\r') ? "\r\n" : "\n";
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        file.lines.push_back({std::string(line), classify(line)});
    }
    return file;
}

// Each line gets a line end, so a last line that had none gains one when the file is rewritten.
std::string ProfileFile::serialize() const {
    std::string out;
    if (bom) out += kUtf8Bom;
    for (const Line& line : lines) {
        out += line.text;
        out += eol;
    }
    return out;
}

std::vector<std::pair<size_t, size_t>> ProfileFile::sections(std::string_view name) const {
    std::vector<std::pair<size_t, size_t>> found;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].kind != LineKind::Section || !equalsIgnoreCase(lines[i].name(), name))
            continue;
        size_t end = i + 1;
        while (end < lines.size() && lines[end].kind != LineKind::Section) ++end;
        found.emplace_back(i, end);
        // Lands on the line before the next header, and the loop's increment then reaches it. With
        // headers at 0 and 2 the first range is [0, 2), i becomes 1 and the search resumes at 2.
        i = end - 1;
    }
    return found;
}

// The value of the key as the reader answers it: blanks removed, then one pair of
// matching quotes. The text is walked line by line in place, so that a read needs
// no memory beyond the file's text.
std::optional<std::string> findValue(std::string_view text, std::string_view section,
                                     std::string_view key) {
    // The first match in file order wins, and a section that occurs twice is searched in both
    // places. The writer picks the line to update in the same order, so a value it sets is the one
    // read back.
    if (text.substr(0, kUtf8Bom.size()) == kUtf8Bom) text.remove_prefix(kUtf8Bom.size());
    bool inSection = false;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::string_view t = trim(line);
        const LineKind kind = classify(t);
        if (kind == LineKind::Section) {
            const std::string_view inner = t.substr(1);
            inSection = equalsIgnoreCase(trim(inner.substr(0, inner.find(']'))), section);
            continue;
        }
        if (!inSection || kind != LineKind::Key) continue;
        const size_t eq = t.find('=');
        if (!equalsIgnoreCase(trim(t.substr(0, eq)), key)) continue;
        // Only the first '=' separates, so "a=b=c" has the value "b=c".
        std::string_view v = trim(t.substr(eq + 1));
        // The length test keeps a lone quote, whose front and back are the same character, as a
        // value. Blanks inside the quotes survive because trimming came first.
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
            v = v.substr(1, v.size() - 2);
        return std::string(v);
    }
    return std::nullopt;
}

// Zero is ruled out first because size - 1 would wrap around. A size of 4 and the text "hello"
// store "hel" with its terminator and answer 3.
uint32_t copyBounded(std::string_view text, char* buffer, uint32_t size) {
    if (!buffer || size == 0) return 0;
    const size_t n = std::min<size_t>(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<uint32_t>(n);
}

bool hasLineBreak(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

bool validSection(std::string_view name) {
    return !hasLineBreak(name) && name.find(']') == std::string_view::npos;
}

bool validKey(std::string_view name) {
    return !hasLineBreak(name) && name.find('=') == std::string_view::npos;
}

// Puts one blank line before the header unless the file is empty or already ends in a blank line.
void appendSection(ProfileFile& file, std::string_view section) {
    if (!file.lines.empty() && !trim(file.lines.back().text).empty())
        file.lines.push_back({"", LineKind::Other});
    std::string header(1, '[');
    header.append(section);
    header += ']';
    file.lines.push_back({std::move(header), LineKind::Section});
}

// Expects the ranges ascending and without overlap, as sections() delivers them.
void eraseSection(ProfileFile& file, const std::vector<std::pair<size_t, size_t>>& occurrences) {
    for (auto it = occurrences.rbegin(); it != occurrences.rend(); ++it)
        file.lines.erase(file.lines.begin() + it->first, file.lines.begin() + it->second);
}

}  // namespace

uint32_t getPrivateProfileString(const char* section, const char* key, const char* defaultText,
                                 char* buffer, uint32_t size, const char* fileName) {
    std::string_view fallback = defaultText ? defaultText : "";
    while (!fallback.empty() && isBlank(fallback.back())) fallback.remove_suffix(1);
    // A file that cannot be read is treated below like a missing one: the caller gets the default
    // and no error.
    if (!section || !key || !fileName) return copyBounded(fallback, buffer, size);
    std::optional<std::string> value;
    {
        std::lock_guard lock(gProfileMutex);
        const FileText read = readWholeFile(fileName);
        if (read.exists && read.error == 0) value = findValue(read.text, section, key);
    }
    return copyBounded(value ? std::string_view(*value) : fallback, buffer, size);
}

bool writePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* fileName) {
    tLastError = 0;
    if (!section || !fileName || !*fileName) return false;
    const std::string_view sectionName = section;
    if (!validSection(sectionName) || (key && !validKey(key))) return false;
    if (value && hasLineBreak(value)) return false;

    // Held from the read to the replacement; released in between, another thread's write could be
    // overwritten with older text.
    std::lock_guard lock(gProfileMutex);
    // A symbolic link is followed, so that the link stays.
    const std::string target = followLinks(fileName);
    const FileText read = readWholeFile(target);
    // A missing file is no error here: its empty text parses to no lines, and the edit then
    // creates the file.
    if (read.error) return written(read.error);
    ProfileFile file = ProfileFile::parse(read.text);
    const auto occurrences = file.sections(sectionName);
    bool changed = false;

    if (!key || !value) {
        // Remove the section (every occurrence) or the key (in every occurrence),
        // from the last line up so that earlier indexes stay valid.
        if (!key) {
            eraseSection(file, occurrences);
            changed = !occurrences.empty();
        }
        for (auto it = occurrences.rbegin(); key && it != occurrences.rend(); ++it) {
            const auto [begin, end] = *it;
            // Visits end - 1 down to begin + 1 and leaves the header alone: for [2, 5) that is 4,
            // then 3.
            for (size_t i = end; i-- > begin + 1;)
                if (file.lines[i].kind == LineKind::Key &&
                    equalsIgnoreCase(file.lines[i].name(), key)) {
                    file.lines.erase(file.lines.begin() + i);
                    changed = true;
                }
        }
        // Nothing matched, so the file is not rewritten and the removal counts as done.
        if (!changed) return written(0);
    } else {
        const std::string_view keyName = trim(key);
        Line* existing = nullptr;
        for (const auto& [begin, end] : occurrences) {
            for (size_t i = begin + 1; i < end && !existing; ++i)
                if (file.lines[i].kind == LineKind::Key &&
                    equalsIgnoreCase(file.lines[i].name(), keyName))
                    existing = &file.lines[i];
            if (existing) break;
        }
        if (existing) {
            // Keeps the spelling the file already has for the key but drops blanks around it and
            // the '='. The line "Name = 1" set to 1 therefore becomes "Name=1" and is written,
            // while an identical line causes no write.
            const std::string text = std::string(existing->name()) + "=" + value;
            if (text == existing->text) return written(0);
            existing->text = text;
        } else if (!occurrences.empty()) {
            // After the last non-blank line of the section's first occurrence.
            auto [begin, end] = occurrences.front();
            // Steps back over blank lines so that the gap before the next section stays below the
            // new key. With the header at 3, a key at 4 and a blank at 5, at goes from 6 to 5; it
            // stops just after the header at the lowest.
            size_t at = end;
            while (at > begin + 1 && trim(file.lines[at - 1].text).empty()) --at;
            file.lines.insert(file.lines.begin() + at,
                              {std::string(keyName) + "=" + value, LineKind::Key});
        } else {
            appendSection(file, sectionName);
            file.lines.push_back({std::string(keyName) + "=" + value, LineKind::Key});
        }
    }
    removeTemporariesOfEndedWriters(target);
    return written(replaceFile(target, file.serialize(), 0666));
}

bool writePrivateProfileSection(const char* section, std::span<const ProfileEntry> entries,
                                const char* fileName) {
    tLastError = 0;
    if (!section || !fileName || !*fileName || !validSection(section)) return false;
    // All entries are checked before the file is read, so one bad entry rejects the whole call.
    for (const auto& [key, value] : entries)
        if (!validKey(key) || hasLineBreak(value)) return false;

    std::lock_guard lock(gProfileMutex);
    const std::string target = followLinks(fileName);
    const FileText read = readWholeFile(target);
    if (read.error) return written(read.error);
    ProfileFile file = ProfileFile::parse(read.text);
    eraseSection(file, file.sections(section));
    if (!entries.empty()) appendSection(file, section);
    for (const auto& [key, value] : entries)
        file.lines.push_back({std::string(trim(key)) + "=" + value, LineKind::Key});
    removeTemporariesOfEndedWriters(target);
    return written(replaceFile(target, file.serialize(), 0666));
}

int lastPrivateProfileError() {
    return tLastError;
}

// Tells an empty value from a missing key, which getPrivateProfileString() cannot when the default
// is empty.
bool hasPrivateProfileKey(const char* section, const char* key, const char* fileName) {
    if (!section || !key || !fileName) return false;
    std::lock_guard lock(gProfileMutex);
    const FileText read = readWholeFile(fileName);
    return read.exists && read.error == 0 && findValue(read.text, section, key).has_value();
}

}  // namespace zk::win
