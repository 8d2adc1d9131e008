#pragma once
// The module's fixed identifiers, chosen once and never changed: the type
// library, the common interfaces, and for each filter its class, its property
// page, its About page and its automation interface. They form one family that
// differs only in the first 32 bits: the library (0), then one row of four per
// filter (filter, page, About page, interface) for the effect cards' class
// indices 0 to 6 (1 to 28), the shared interfaces and the category (29 to 32),
// then the rows of any further effects (class index 7 from 33 on).

#include <span>
#include <string_view>

#include "effects/card/effect_card.h"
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

// The first family number of the row of a class index: rows 0 to 6 lie between
// the library and the shared identifiers, later rows after them.
constexpr uint32_t familyRowStart(int classIndex) {
    constexpr int kRowsBeforeShared = 7;
    constexpr uint32_t kFirstRowAfterShared = 33;
    return classIndex < kRowsBeforeShared
               ? 1 + 4 * static_cast<uint32_t>(classIndex)
               : kFirstRowAfterShared + 4 * static_cast<uint32_t>(classIndex - kRowsBeforeShared);
}

struct FilterClassIds {
    std::string_view coclassName;    // "ZKEMaze"
    std::string_view interfaceName;  // "IZKEMaze"
    CLSID filter;
    CLSID page;
    CLSID about;
    IID automation;
};

// Every effect card's row, in identifier order (class index; Aging, Rain, Dizzy,
// Glass Tile, Lens, Maze, BumpMap): the order of the class-factory table.
std::span<const FilterClassIds> filterClasses();
// The row of a coclass name, or null.
const FilterClassIds* findFilterClass(std::string_view coclassName);
// The row of a card.
const FilterClassIds& filterClassIdsOf(const EffectCard& card);

}  // namespace zk::res
