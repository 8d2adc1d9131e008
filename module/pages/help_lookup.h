#pragma once
// Finding and showing a filter's help: the compiled help file or a loose page
// in the directories of the help path, then in the module's own directory.

#include <string_view>

namespace zk::pages {

// Results of openFilterHelp.
inline constexpr int kHelpShown = 0;
inline constexpr int kHelpNotFound = -1;  // the list of missing files was shown
inline constexpr int kHelpNameTooLong = -2;
inline constexpr int kHelpNoPath = -3;

// Searches every help directory in order for zkfilters.chm (shown at the
// filter's topic), then the filter's page file, then its "_UI" page file (opened
// with the shell); then the module's directory for the two page files. When
// nothing is found, a message box captioned with the name lists the files.
int openFilterHelp(std::string_view filterName);

// What every page's F1 handling does: the lookup, and "Can't find help file."
// after any result but kHelpShown.
void showFilterHelp(std::string_view filterName);

}  // namespace zk::pages
