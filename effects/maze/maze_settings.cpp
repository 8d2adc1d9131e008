#include "effects/maze/maze_settings.h"

namespace zk {
namespace {

// The switch is stored as "Glass Tile Enabled" in the Maze key, as it always has been.
constexpr SettingDef kMazeRows[] = {
    at(boolSetting("Enabled", 1, 1, "Glass Tile Enabled", "MazeEnabled"), 0),
    at(boolSetting("EffectAreaEnabled", 6, 0, "Effect Area Enabled", "CroppingEnabled"), 1),
    at(boolSetting("CenterBreak", 8, 1, "Center Break", "CenterBreak"), 2),
    at(edgeSetting("Left", 2, PutRule::EdgeLeft), 3),
    at(edgeSetting("Top", 3, PutRule::EdgeTop), 4),
    at(edgeSetting("Right", 4, PutRule::EdgeRight), 5),
    at(edgeSetting("Bottom", 5, PutRule::EdgeBottom), 6),
    at(rangeSetting("Divisions", 7, 8, 0, 64, "Divisions", "Divisions"), 7),
};

// What each setting does (the edges describe themselves).
constexpr SettingText kMazeTexts[] = {
    {"Enabled", "Enable maze effect."},
    {"EffectAreaEnabled", "Enable area effect: the effect only inside the effect rectangle."},
    {"CenterBreak", "Reflections from the center; off: reflections distorted."},
    {"Divisions", "Number of breaks: wedges per half turn."},
};

constexpr auto kMazeSettings = described(kMazeRows, kMazeTexts);

constexpr FilterDescriptor kMazeDescriptor{
    .hostName = "maze",
    .effectName = "Maze",
    .displayName = "NELM Video EFX Maze Filter",
    .interfaceName = "IZKEMaze",
    .coclassName = "ZKEMaze",
    .registryKey = "Maze",
    .settings = kMazeSettings,
};

}  // namespace

const FilterDescriptor& mazeDescriptor() {
    return kMazeDescriptor;
}

}  // namespace zk
