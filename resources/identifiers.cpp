/*
 * Builds the table of filter identifiers at compile time and serves it whole or by exact,
 * case-sensitive class name; results point into static storage.
 */
#include "resources/identifiers.h"

namespace zk::res {
namespace {

constexpr FilterClassIds row(std::string_view coclass, std::string_view iface, uint32_t index) {
    // Number 0 is the library's, so Maze at index 5 takes 21 to 24. An eighth row would take 29 to
    // 32, which the common identifiers already use.
    const uint32_t base = 1 + 4 * index;
    return {coclass,           iface, familyId(base), familyId(base + 1), familyId(base + 2),
            familyId(base + 3)};
}

constexpr FilterClassIds kFilterClasses[] = {
    row("ZKEAging", "IZKEAging", 0),     row("ZKERain", "IZKERain", 1),
    row("ZKEDizzy", "IZKEDizzy", 2),     row("ZKEGlassTile", "IZKEGlassTile", 3),
    row("ZKELens", "IZKELens", 4),       row("ZKEMaze", "IZKEMaze", 5),
    row("ZKEBumpMap", "IZKEBumpMap", 6),
};

}  // namespace

std::span<const FilterClassIds> filterClasses() {
    return kFilterClasses;
}

const FilterClassIds* findFilterClass(std::string_view coclassName) {
    for (const FilterClassIds& ids : kFilterClasses)
        if (ids.coclassName == coclassName) return &ids;
    return nullptr;
}

}  // namespace zk::res
