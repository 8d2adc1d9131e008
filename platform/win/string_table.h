#pragma once
// String tables as data: numbered texts of up to 65535 characters. An entry
// with an empty text does not exist (the platform stores strings by length, so
// an empty one cannot be told from a missing one).

#include <cstdint>
#include <span>
#include <string_view>

namespace zk::win {

struct StringEntry {
    uint16_t id;
    std::string_view text;
};

// One table: entries in any order, ids unique within it.
using StringTable = std::span<const StringEntry>;

}  // namespace zk::win
