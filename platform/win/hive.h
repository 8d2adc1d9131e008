#pragma once
// A registry hive held in memory, and its text form: key paths in brackets, one
// value per line below its key.
//
//   ; comment
//   [SOFTWARE\Vendor\Product]
//   "Name"=dword:0000002a
//   "Text"="a \"quoted\" word"
//   "Blob"=hex:01,02,ff
//   "Other"=hex(7):61,00,00
//
// Key and value names compare without regard to ASCII case and keep the case they
// were created with. Key paths are relative to the hive's root.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zk::win {

// Registry value types (the platform's numbering).
inline constexpr uint32_t REG_NONE = 0;
inline constexpr uint32_t REG_SZ = 1;
inline constexpr uint32_t REG_BINARY = 3;
inline constexpr uint32_t REG_DWORD = 4;

struct RegistryValue {
    std::string name;
    uint32_t type = REG_NONE;
    std::vector<uint8_t> data;
};

class RegistryKeyData {
  public:
    RegistryKeyData() = default;
    explicit RegistryKeyData(std::string name) : name_(std::move(name)) {}

    // The key's own name (the last component of its path), as first created.
    const std::string& name() const { return name_; }
    // In the order they were first set.
    const std::vector<RegistryValue>& values() const { return values_; }
    const RegistryValue* find(std::string_view name) const;
    void set(std::string_view name, uint32_t type, std::vector<uint8_t> data);
    bool erase(std::string_view name);

  private:
    std::string name_;
    std::vector<RegistryValue> values_;
    std::unordered_map<std::string, size_t> index_;  // lower-case name -> position
};

// Limits of a key path: the platform's 255 characters per key name, and a depth
// far beyond any real key that keeps the keys of one path (each stores its whole
// path) within a small multiple of the path's own length.
inline constexpr size_t kMaxKeyNameLength = 255;
inline constexpr size_t kMaxKeyDepth = 64;
// The longest line a hive text may have (a binary value of about 340 KB).
inline constexpr size_t kMaxHiveLineLength = size_t{1} << 20;

// Where and why a hive text does not parse.
struct HiveParseError {
    size_t line = 0;  // counted from 1
    std::string reason;
};

// Orders key paths without regard to ASCII case.
struct KeyPathLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

class Hive {
  public:
    // Whether `path` is a usable key path: non-empty components separated by single
    // backslashes, no control characters, no leading or trailing backslash, at most
    // kMaxKeyDepth components of at most kMaxKeyNameLength characters.
    static bool validKeyPath(std::string_view path);

    const RegistryKeyData* findKey(std::string_view path) const;
    RegistryKeyData* findKey(std::string_view path);
    // The key, created with its missing parents.
    RegistryKeyData& ensureKey(std::string_view path);
    // Removes the key with every key below it; false when it did not exist.
    bool eraseTree(std::string_view path);
    // Names of the keys directly below `path` (as first created), in key order.
    std::vector<std::string> subkeyNames(std::string_view path) const;
    bool empty() const { return root_.children.empty(); }

    // The text form, parents before children, sibling keys in case-insensitive order.
    std::string serialize() const;
    // Parses the text form, in time and memory linear in its length; nothing when
    // any line is malformed or too long, `error` (if given) then telling where.
    static std::optional<Hive> parse(std::string_view text, HiveParseError* error = nullptr);

  private:
    // A tree of keys: each holds its own name only, so that a path costs memory
    // and time in proportion to its length, not to the sum of its prefixes.
    struct Node {
        RegistryKeyData data;
        std::map<std::string, std::unique_ptr<Node>, KeyPathLess> children;  // by name
    };
    Node* findNode(std::string_view path);
    const Node* findNode(std::string_view path) const {
        return const_cast<Hive*>(this)->findNode(path);
    }
    static void serializeNode(const Node& node, std::string& path, std::string& out);

    Node root_;
};

}  // namespace zk::win
