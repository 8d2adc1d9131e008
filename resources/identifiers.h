#pragma once
// The module's fixed identifiers, chosen once and never changed: the type
// library, the common interfaces, and for each filter its class, its property
// page, its About page and its automation interface. They form one family that
// differs only in the first 32 bits: the library, then per filter (in the
// module's class table order) filter, page, About page, interface.

#include <span>
#include <string_view>

#include "platform/com/guid.h"

namespace zk::res {

constexpr GUID familyId(uint32_t n) {
    return GUID{0x7623D030u + n, 0xF3B8, 0x4B1F, {0xB1, 0x9A, 0x54, 0xF2, 0x47, 0x61, 0x50, 0xB1}};
}

inline constexpr GUID LIBID_ZKEMiscellaneousFXLib = familyId(0);
inline constexpr IID IID_IZKMCommon1 = familyId(29);
inline constexpr IID IID_IZKMCommon = familyId(30);
inline constexpr IID IID_IFilterDisplayName = familyId(31);
// The filter category "ZRVP Video Processors".
inline constexpr GUID CLSID_ZRVPVideoProcessors = familyId(32);

struct FilterClassIds {
    std::string_view coclassName;    // "ZKEMaze"
    std::string_view interfaceName;  // "IZKEMaze"
    CLSID filter;
    CLSID page;
    CLSID about;
    IID automation;
};

// The seven filters in the module's class table order: Aging, Rain, Dizzy,
// Glass Tile, Lens, Maze, BumpMap.
std::span<const FilterClassIds> filterClasses();
// The row of a coclass name, or null.
const FilterClassIds* findFilterClass(std::string_view coclassName);

}  // namespace zk::res
