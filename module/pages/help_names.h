#pragma once
// The names help is looked up by: a filter's display name cleaned of the
// characters file names cannot hold, the help topic of a page, and the page
// files searched for in the help directories.

#include <cstddef>
#include <string>
#include <string_view>

namespace zk::pages {

// Longest filter name the help lookup takes.
inline constexpr size_t kMaxHelpName = 260;

// The name without spaces, then without \ / : * ? " < > |.
std::string cleanHelpName(std::string_view name);
// The cleaned name and ".htm": the help topic of a page (GetPageInfo's help file).
std::string helpTopicName(std::string_view name);

struct HelpFileNames {
    std::string firstPage;   // "Filters\\" + cleaned + ".htm" (a platform path)
    std::string secondPage;  // "Filters\\" + cleaned + "_UI.htm"
    std::string topic;       // "::/Filters/" + cleaned + ".htm", inside zkfilters.chm
};
HelpFileNames helpFileNames(std::string_view name);

// The compiled help file looked for in each help directory.
inline constexpr std::string_view kCompiledHelpFile = "zkfilters.chm";

}  // namespace zk::pages
