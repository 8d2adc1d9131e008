#pragma once
// A module's resources: its dialog templates, its string tables and its icons,
// looked up by number. The module handle (HINSTANCE) of this layer points at one.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/dialog_template.h"
#include "platform/win/string_table.h"
#include "platform/win/win_types.h"

namespace zk::win {

// An icon group: the image as a file in the format `mediaType` names
// ("image/png", "image/svg+xml", "image/vnd.microsoft.icon").
struct IconResource {
    uint16_t id = 0;
    std::string_view mediaType;
    std::span<const uint8_t> data;
};

class ResourceModule {
  public:
    // `fileName` is the module's full path (what the platform reports for the
    // module's file). Throws std::invalid_argument when two dialogs, two strings
    // or two icons share a number, or a dialog template fails its check.
    ResourceModule(std::string fileName, std::span<const DialogTemplate* const> dialogs,
                   std::span<const StringTable> stringTables,
                   std::span<const IconResource> icons = {});

    const std::string& fileName() const { return fileName_; }
    const DialogTemplate* findDialog(uint16_t id) const;
    // The string's text; empty when the table has none with that number.
    std::string_view findString(uint16_t id) const;
    const IconResource* findIcon(uint16_t id) const;

    std::span<const DialogTemplate* const> dialogs() const { return dialogs_; }
    const std::map<uint16_t, std::string_view>& strings() const { return strings_; }

  private:
    std::string fileName_;
    std::vector<const DialogTemplate*> dialogs_;
    std::map<uint16_t, std::string_view> strings_;
    std::vector<IconResource> icons_;
};

}  // namespace zk::win

// Copies string `id` into `buffer` (at most `bufferMax` - 1 characters and a
// terminating zero) and answers the number of characters copied; 0 when the
// module has no such string, with `buffer` set to the empty string.
int LoadString(HINSTANCE instance, UINT id, char* buffer, int bufferMax);
// The module's full path into `buffer`, truncated to `size` - 1 characters;
// answers the characters copied, 0 for a null module.
DWORD GetModuleFileName(HMODULE module, char* buffer, DWORD size);
// The module's icon group `id`; null when it has none.
HICON LoadIcon(HINSTANCE instance, UINT id);
