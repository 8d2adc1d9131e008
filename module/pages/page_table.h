#pragma once
// The module's effect pages as data: each effect card's page description
// (effects/page_card.h), and the ids every effect page shares.

#include <span>
#include <string_view>

#include "effects/page_card.h"

namespace zk::pages {

// Ids shared by every effect page.
inline constexpr int kAreaEnable = 111;
inline constexpr int kLeftEdit = 112;
inline constexpr int kTopEdit = 103;
inline constexpr int kRightEdit = 104;
inline constexpr int kBottomEdit = 105;
inline constexpr int kLeftSpin = 106;
inline constexpr int kTopSpin = 107;
inline constexpr int kRightSpin = 108;
inline constexpr int kBottomSpin = 109;
inline constexpr int kHelpLine = 113;
// The edits and up-downs that follow check box 111.
inline constexpr int kAreaEditControls[] = {kLeftEdit, kLeftSpin, kRightEdit,  kRightSpin,
                                            kTopEdit,  kTopSpin,  kBottomEdit, kBottomSpin};

// Every effect's page, in identifier order (the order of the class-factory table).
std::span<const PageTable> pageTables();
const PageTable* findPageTable(std::string_view coclassName);

}  // namespace zk::pages
