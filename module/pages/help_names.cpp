/*
 * Derives the help file and topic names from one cleaned form of the filter's name, so that they
 * agree wherever they are used.
 */
#include "module/pages/help_names.h"

namespace zk::pages {

std::string cleanHelpName(std::string_view name) {
    std::string withoutSpaces;
    for (char c : name)
        if (c != ' ') withoutSpaces += c;
    std::string cleaned;
    for (char c : withoutSpaces)
        if (std::string_view("\\/:*?\"<>|").find(c) == std::string_view::npos) cleaned += c;
    return cleaned;
}

std::string helpTopicName(std::string_view name) {
    return cleanHelpName(name) + ".htm";
}

// "Blur 3/4" is cleaned to "Blur34", which gives Filters\Blur34.htm, Filters\Blur34_UI.htm and
// ::/Filters/Blur34.htm.
HelpFileNames helpFileNames(std::string_view name) {
    const std::string cleaned = cleanHelpName(name);
    return {"Filters\\" + cleaned + ".htm", "Filters\\" + cleaned + "_UI.htm",
            "::/Filters/" + cleaned + ".htm"};
}

}  // namespace zk::pages
