#pragma once
// The dialog templates of the module's pages: each effect card's page (101
// Aging, 154 Rain, 159 Dizzy, 166 Glass Tile, 173 Lens, 181 Maze, 188 Bump Map)
// and the About page (5240).

#include <span>

#include "platform/win/dialog_template.h"

namespace zk::res {

inline constexpr int kAboutDialog = 5240;
inline constexpr int kAboutLink = 5242;
inline constexpr int kAboutIcon = 5243;
inline constexpr int kAboutProductLine = 5244;
inline constexpr int kAboutLegalNotice = 5245;

// Every template: the effect pages in identifier order, then About.
std::span<const win::DialogTemplate* const> pageDialogs();

}  // namespace zk::res
