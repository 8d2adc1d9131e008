#pragma once
// Opens an address with the desktop's opener (xdg-open), started with an
// argument vector, never through a shell.

#include <string>

namespace zk::studio {

// False when the opener could not be started.
bool openInBrowser(const std::string& address);

}  // namespace zk::studio
