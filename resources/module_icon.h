#pragma once
// The module's icon (icon group 5241): a strip of film with a lens, 32 × 32.

#include <cstdint>
#include <vector>

namespace zk::res {

inline constexpr int kModuleIconGroup = 5241;
inline constexpr int kIconSize = 32;

// Rows top first, 4 bytes per pixel: red, green, blue, alpha.
std::vector<uint8_t> moduleIconRgba();
// The same picture as an .ico file (one 32-bit image), for hosts that show files.
std::vector<uint8_t> moduleIconFile();

}  // namespace zk::res
