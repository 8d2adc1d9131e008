/*
 * Holds a registry hive as a tree of keys with named values and converts it to and from text.
 * parse() reads line by line: a key line selects or creates a key through ensureKey(), and the
 * value lines after it go into that key until the next key line. serialize() walks the tree and
 * writes the same format, with helpers that mirror the parsing ones, so a change to one side's
 * escapes or value forms needs its match on the other. RegistryKeyData pairs the values in
 * insertion order with a lower-case index for lookup.
 */
#include "platform/win/hive.h"

#include <algorithm>
#include <cstdio>

namespace zk::win {
namespace {

// Folds ASCII letters only, whatever the locale; bytes of multi-byte characters pass unchanged.
char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    // The sizes must be compared first, because std::equal with three iterators reads as many
    // characters of b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lower(x) == lower(y); });
}

bool startsWithIgnoreCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

// Takes unsigned char so that bytes from 0x80 up are not seen as negative and therefore below
// 0x20.
bool isControl(unsigned char c) {
    return c < 0x20 || c == 0x7f;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// 1 to 8 hex digits.
std::optional<uint32_t> parseHex32(std::string_view s) {
    // The limit of 8 digits keeps the shifts below within 32 bits. "1f" goes from 1 to 1 * 16 + 15
    // = 31.
    if (s.empty() || s.size() > 8) return std::nullopt;
    uint32_t v = 0;
    for (char c : s) {
        const int d = hexDigit(c);
        if (d < 0) return std::nullopt;
        v = (v << 4) | static_cast<uint32_t>(d);
    }
    return v;
}

void appendHexByte(std::string& out, uint8_t b) {
    static constexpr char kDigits[] = "0123456789abcdef";
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
}

// Writes text in the form parseQuoted() reads back. Control characters are escaped, so a line feed
// becomes \x0a and a value can never spill onto a second line.
void appendQuoted(std::string& out, std::string_view text) {
    out += '"';
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (isControl(u)) {
            out += "\\x";
            appendHexByte(out, u);
        } else {
            out += c;
        }
    }
    out += '"';
}

// Parses a quoted text at the start of `s`; advances `s` past the closing quote.
std::optional<std::string> parseQuoted(std::string_view& s) {
    // On failure s is left as it was; it moves only once the closing quote is found.
    if (s.empty() || s.front() != '"') return std::nullopt;
    std::string out;
    size_t i = 1;
    while (i < s.size()) {
        const char c = s[i];
        if (c == '"') {
            s.remove_prefix(i + 1);
            return out;
        }
        // The writer escapes control characters, so a raw one inside the quotes is refused.
        if (isControl(static_cast<unsigned char>(c))) return std::nullopt;
        if (c != '\\') {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 >= s.size()) return std::nullopt;
        const char e = s[i + 1];
        if (e == '\\' || e == '"') {
            out += e;
            i += 2;
        } else if (e == 'x' && i + 3 < s.size() && hexDigit(s[i + 2]) >= 0 &&
                   hexDigit(s[i + 3]) >= 0) {
            // Two hex digits make one byte: \x41 gives 4 * 16 + 1 = 65, the letter A.
            out += static_cast<char>(hexDigit(s[i + 2]) * 16 + hexDigit(s[i + 3]));
            i += 4;
        } else {
            return std::nullopt;
        }
    }
    return std::nullopt;  // no closing quote
}

std::optional<std::vector<uint8_t>> parseHexList(std::string_view s) {
    std::vector<uint8_t> bytes;
    s = trim(s);
    // An empty list is valid and means a value with no data.
    if (s.empty()) return bytes;
    while (true) {
        const size_t comma = s.find(',');
        const std::string_view item = trim(s.substr(0, comma));
        // Refuses gaps and a trailing comma, since both leave an empty item. "1, ff" is accepted
        // and gives the bytes 1 and 255.
        if (item.empty() || item.size() > 2) return std::nullopt;
        const auto v = parseHex32(item);
        if (!v) return std::nullopt;
        bytes.push_back(static_cast<uint8_t>(*v));
        if (comma == std::string_view::npos) return bytes;
        s.remove_prefix(comma + 1);
    }
}

// A value's type number and raw bytes, in the layout that RegistryValue stores.
struct ParsedValue {
    uint32_t type;
    std::vector<uint8_t> data;
};

// Picks the form by its prefix, ignoring case for the keywords. The caller has trimmed the text; a
// form that matches none of the branches gives nullopt.
std::optional<ParsedValue> parseValueText(std::string_view s) {
    if (startsWithIgnoreCase(s, "dword:")) {
        const auto v = parseHex32(trim(s.substr(6)));
        if (!v) return std::nullopt;
        // The number is stored low byte first: dword:00000102 becomes the bytes 02 01 00 00.
        return ParsedValue{REG_DWORD,
                           {static_cast<uint8_t>(*v), static_cast<uint8_t>(*v >> 8),
                            static_cast<uint8_t>(*v >> 16), static_cast<uint8_t>(*v >> 24)}};
    }
    if (!s.empty() && s.front() == '"') {
        auto text = parseQuoted(s);
        // parseQuoted() has moved s past the closing quote, so anything but blanks left over makes
        // the value malformed.
        if (!text || !trim(s).empty()) return std::nullopt;
        std::vector<uint8_t> data(text->begin(), text->end());
        // The stored data includes the terminating zero, which the quoted form leaves out and
        // appendValueLine() strips again.
        data.push_back(0);
        return ParsedValue{REG_SZ, std::move(data)};
    }
    if (startsWithIgnoreCase(s, "hex:")) {
        auto bytes = parseHexList(s.substr(4));
        if (!bytes) return std::nullopt;
        return ParsedValue{REG_BINARY, std::move(*bytes)};
    }
    if (startsWithIgnoreCase(s, "hex(")) {
        // The type in the brackets is hex as well: hex(2):41,00 gives type 2 with two bytes. Empty
        // brackets fail in parseHex32().
        const size_t close = s.find("):");
        if (close == std::string_view::npos) return std::nullopt;
        const auto type = parseHex32(s.substr(4, close - 4));
        auto bytes = parseHexList(s.substr(close + 2));
        if (!type || !bytes) return std::nullopt;
        return ParsedValue{*type, std::move(*bytes)};
    }
    return std::nullopt;
}

// Chooses the most readable form that still gives back the same type and bytes when parsed;
// whatever does not fit dword or quoted text falls through to a hex list.
void appendValueLine(std::string& out, const RegistryValue& v) {
    appendQuoted(out, v.name);
    out += '=';
    const auto& d = v.data;
    if (v.type == REG_DWORD && d.size() == 4) {
        char text[16];
        // Assembles the number from its low byte upward, the reverse of the split in
        // parseValueText().
        const uint32_t x =
            d[0] | (uint32_t{d[1]} << 8) | (uint32_t{d[2]} << 16) | (uint32_t{d[3]} << 24);
        std::snprintf(text, sizeof text, "dword:%08x", x);
        out += text;
    } else if (v.type == REG_SZ && !d.empty() && d.back() == 0 &&
               std::find(d.begin(), d.end() - 1, 0) == d.end() - 1) {
        // The quoted form is used only when the sole zero byte is the last one. With no terminator
        // or an inner zero, the data is written as hex(1): so that it returns unchanged.
        appendQuoted(out, std::string_view(reinterpret_cast<const char*>(d.data()), d.size() - 1));
    } else {
        if (v.type == REG_BINARY) {
            out += "hex:";
        } else {
            char text[24];
            std::snprintf(text, sizeof text, "hex(%x):", v.type);
            out += text;
        }
        for (size_t i = 0; i < d.size(); ++i) {
            if (i) out += ',';
            appendHexByte(out, d[i]);
        }
    }
    out += '\n';
}

}  // namespace

// Names that differ only in ASCII case are neither less nor greater than each other, so a map
// ordered by this treats them as one entry.
bool KeyPathLess::operator()(std::string_view a, std::string_view b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return lower(x) < lower(y); });
}

// Makes the form under which value names are indexed; the spelling given by the caller is kept in
// the value itself.
static std::string lowerCase(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = lower(c);
    return out;
}

const RegistryValue* RegistryKeyData::find(std::string_view name) const {
    const auto it = index_.find(lowerCase(name));
    // The pointer leads into values_, so do not hold it across a set() or erase().
    return it == index_.end() ? nullptr : &values_[it->second];
}

void RegistryKeyData::set(std::string_view name, uint32_t type, std::vector<uint8_t> data) {
    // emplace() leaves an existing entry alone. For a new name, the current size is the position
    // the push_back below will fill, so index and values stay in step.
    const auto [it, added] = index_.emplace(lowerCase(name), values_.size());
    if (added) {
        values_.push_back({std::string(name), type, std::move(data)});
    } else {
        // An existing value keeps its first spelling and its place in the order; only type and
        // data change.
        values_[it->second].type = type;
        values_[it->second].data = std::move(data);
    }
}

bool RegistryKeyData::erase(std::string_view name) {
    const auto it = index_.find(lowerCase(name));
    if (it == index_.end()) return false;
    const size_t position = it->second;
    index_.erase(it);
    values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(position));
    // Values behind the removed one have moved down by one, so their positions must follow: after
    // erasing position 1 of three, the value at 2 is found at 1. This makes erase() linear in the
    // number of values.
    for (auto& [key, index] : index_)
        if (index > position) --index;
    return true;
}

// Checks the limits on name length, counted in bytes, and on depth, and refuses empty components.
// ensureKey() does not repeat these checks, so paths from outside have to pass here first.
bool Hive::validKeyPath(std::string_view path) {
    if (path.empty() || path.front() == '\\' || path.back() == '\\') return false;
    // Depth starts at 1 for the first name and grows with each backslash: A\B\C has depth 3.
    size_t depth = 1, nameLength = 0;
    for (char c : path) {
        if (isControl(static_cast<unsigned char>(c))) return false;
        if (c != '\\') {
            if (++nameLength > kMaxKeyNameLength) return false;
            continue;
        }
        // A length of 0 at a separator means two backslashes in a row. An empty last name was
        // already ruled out by the check on path.back().
        if (nameLength == 0 || ++depth > kMaxKeyDepth) return false;
        nameLength = 0;
    }
    return true;
}

namespace {

// The components of a key path, one after the other.
class PathWalk {
  public:
    explicit PathWalk(std::string_view path) : rest_(path) {}
    // The names are views into the path given to the constructor, which must outlive them. A\B
    // yields A, then B, then false.
    bool next(std::string_view& name) {
        // A flag marks the end rather than an empty rest, so an empty path yields one empty name;
        // findNode() therefore handles that case before walking.
        if (done_) return false;
        const size_t slash = rest_.find('\\');
        name = rest_.substr(0, slash);
        if (slash == std::string_view::npos) {
            done_ = true;
        } else {
            rest_.remove_prefix(slash + 1);
        }
        return true;
    }

  private:
    std::string_view rest_;
    bool done_ = false;
};

}  // namespace

Hive::Node* Hive::findNode(std::string_view path) {
    // The empty path names no key, so lookups never hand out the root.
    if (path.empty()) return nullptr;
    Node* node = &root_;
    PathWalk walk(path);
    for (std::string_view name; walk.next(name);) {
        const auto it = node->children.find(name);
        if (it == node->children.end()) return nullptr;
        node = it->second.get();
    }
    return node;
}

const RegistryKeyData* Hive::findKey(std::string_view path) const {
    const Node* node = findNode(path);
    return node ? &node->data : nullptr;
}

RegistryKeyData* Hive::findKey(std::string_view path) {
    Node* node = findNode(path);
    return node ? &node->data : nullptr;
}

// Walks like findNode() but creates each missing key on the way, so A\B\C also makes A and A\B.
// Existing keys are reused with their data untouched.
RegistryKeyData& Hive::ensureKey(std::string_view path) {
    Node* node = &root_;
    PathWalk walk(path);
    for (std::string_view name; walk.next(name);) {
        auto it = node->children.find(name);
        if (it == node->children.end()) {
            // Each node has its own allocation, so references to a key's data stay valid while
            // siblings are added.
            auto child = std::make_unique<Node>();
            child->data = RegistryKeyData(std::string(name));
            it = node->children.emplace(std::string(name), std::move(child)).first;
        }
        node = it->second.get();
    }
    return node->data;
}

// Lists direct children only, as copies. A missing key and a key without children both give an
// empty list.
std::vector<std::string> Hive::subkeyNames(std::string_view path) const {
    std::vector<std::string> names;
    if (const Node* node = findNode(path))
        for (const auto& [name, child] : node->children) names.push_back(name);
    return names;
}

bool Hive::eraseTree(std::string_view path) {
    const size_t slash = path.rfind('\\');
    // A top-level key hangs from the root, which findNode() does not give out, so it is chosen
    // here directly. For A\B\C the parent is A\B and the name to erase is C.
    Node* parent = slash == std::string_view::npos ? &root_ : findNode(path.substr(0, slash));
    if (!parent) return false;
    auto& siblings = parent->children;
    const auto it = siblings.find(path.substr(slash == std::string_view::npos ? 0 : slash + 1));
    if (it == siblings.end()) return false;
    // The parent owns the node, so this also destroys every key and value below it; earlier
    // pointers into that subtree become invalid.
    siblings.erase(it);
    return true;
}

// One path buffer is shared by the whole recursion. Each child appends its name and the buffer is
// then cut back: from A, child B makes A\B, and the resize to 1 restores A for the next sibling.
void Hive::serializeNode(const Node& node, std::string& path, std::string& out) {
    const size_t parentLength = path.size();
    for (const auto& [name, child] : node.children) {
        // The root's path is empty, so top-level names get no leading backslash.
        if (parentLength > 0) path += '\\';
        path += name;
        out += "\n[";
        out += path;
        out += "]\n";
        // A key's own values must come before its subkeys, because parse() gives a value to the
        // latest key line.
        for (const auto& v : child->data.values()) appendValueLine(out, v);
        serializeNode(*child, path, out);
        path.resize(parentLength);
    }
}

std::string Hive::serialize() const {
    // The leading semicolon makes parse() skip this line as a comment.
    std::string out = "; zkefx registry hive: [key path] lines, then \"name\"=value lines\n";
    std::string path;
    serializeNode(root_, path, out);
    return out;
}

// Stops at the first bad line and returns nothing of what was read before it. error may be null;
// when given, it receives the line number, counted from 1, and the reason.
std::optional<Hive> Hive::parse(std::string_view text, HiveParseError* error) {
    Hive hive;
    RegistryKeyData* current = nullptr;
    size_t number = 0;
    const auto refuse = [&](const char* reason) -> std::optional<Hive> {
        if (error) *error = {number, reason};
        return std::nullopt;
    };
    while (!text.empty()) {
        ++number;
        const size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        // The last line may lack a line feed; then the whole rest is consumed and the loop ends.
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
        if (line.size() > kMaxHiveLineLength) return refuse("line too long");
        if (line.find('\0') != std::string_view::npos) return refuse("a zero byte");
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = trim(line);
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            // A lone [ fails here as well, so the subtraction of 2 below cannot wrap. [] passes
            // but gives an empty path, which validKeyPath() refuses.
            if (line.back() != ']') return refuse("a key line without its closing ]");
            const std::string_view path = line.substr(1, line.size() - 2);
            if (!validKeyPath(path))
                return refuse("not a key path (empty, control characters, too deep or too long)");
            // A key named twice is not an error: ensureKey() returns the existing one and further
            // values are added to it.
            current = &hive.ensureKey(path);
            continue;
        }
        if (!current) return refuse("a value before the first key");
        // Moves line past the closing quote, so a name may itself contain = without confusing the
        // search for the separator.
        auto name = parseQuoted(line);
        if (!name) return refuse("a value name that is not a quoted text");
        line = trim(line);
        if (line.empty() || line.front() != '=') return refuse("no = after the value name");
        auto value = parseValueText(trim(line.substr(1)));
        if (!value) return refuse("a malformed value");
        // If a name occurs twice in a key, ignoring case, the later value wins.
        current->set(*name, value->type, std::move(value->data));
    }
    return hive;
}

}  // namespace zk::win
