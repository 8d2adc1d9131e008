#pragma once
// The Maze filter's eight settings, in field order (also the order of every store).

#include "core/settings_table.h"

namespace zk {

enum MazeField : int {
    kMazeEnabled,
    kMazeEffectAreaEnabled,
    kMazeCenterBreak,
    kMazeLeft,
    kMazeTop,
    kMazeRight,
    kMazeBottom,
    kMazeDivisions,
};

const FilterDescriptor& mazeDescriptor();

}  // namespace zk
