#pragma once
// The Glass Tile filter's nine settings, in field order. The stores do not share
// one order: the registry keeps TileWidth before TileHeight, the INI file, the
// memory record and the stream record keep TileHeight first (see the slots).

#include "core/settings_table.h"

namespace zk {

enum GlassTileField : int {
    kGlassTileEnabled,
    kGlassTileEffectAreaEnabled,
    kGlassTileLeft,
    kGlassTileTop,
    kGlassTileRight,
    kGlassTileBottom,
    kGlassTileTileHeight,
    kGlassTileTileWidth,
    kGlassTileRefraction,
};

const FilterDescriptor& glassTileDescriptor();

}  // namespace zk
