/*
 * Indexes a module's dialogs, strings and icons once, in the constructor, and answers every later
 * lookup by number from those containers. Dialog pointers and icon records stay in vectors
 * searched front to back, while the strings of all tables merge into one map. Templates, texts and
 * icon bytes are held by pointer or view, not copied, so the data passed in must outlive the
 * module. The free functions at the end wrap this in the platform's style, where a null module
 * gives an empty answer instead of an exception.
 */
#include "platform/win/resource_module.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace zk::win {

ResourceModule::ResourceModule(std::string fileName, std::span<const DialogTemplate* const> dialogs,
                               std::span<const StringTable> stringTables,
                               std::span<const IconResource> icons)
    : fileName_(std::move(fileName)),
      dialogs_(dialogs.begin(), dialogs.end()),
      icons_(icons.begin(), icons.end()) {
    for (size_t i = 0; i < dialogs_.size(); ++i) {
        if (!dialogs_[i]) throw std::invalid_argument("null dialog template");
        // The null test above must come first, because this check dereferences the template.
        if (const std::string fault = checkDialogTemplate(*dialogs_[i]); !fault.empty())
            throw std::invalid_argument(fault);
        for (size_t j = 0; j < i; ++j)
            if (dialogs_[j]->id == dialogs_[i]->id)
                throw std::invalid_argument("dialog " + std::to_string(dialogs_[i]->id) +
                                            " defined twice");
    }
    // Ids must be unique across all the tables together, not just within one, since emplace never
    // replaces an entry and its failure is the duplicate test.
    for (const StringTable& table : stringTables)
        for (const StringEntry& e : table) {
            if (e.text.empty()) continue;  // an empty string does not exist
            if (!strings_.emplace(e.id, e.text).second)
                throw std::invalid_argument("string " + std::to_string(e.id) + " defined twice");
        }
    for (size_t i = 0; i < icons_.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (icons_[j].id == icons_[i].id)
                throw std::invalid_argument("icon " + std::to_string(icons_[i].id) +
                                            " defined twice");
}

const DialogTemplate* ResourceModule::findDialog(uint16_t id) const {
    for (const DialogTemplate* d : dialogs_)
        if (d->id == id) return d;
    return nullptr;
}

std::string_view ResourceModule::findString(uint16_t id) const {
    const auto it = strings_.find(id);
    return it == strings_.end() ? std::string_view{} : it->second;
}

// The pointer refers to an element of icons_, so it is valid only while the module lives.
const IconResource* ResourceModule::findIcon(uint16_t id) const {
    for (const IconResource& icon : icons_)
        if (icon.id == id) return &icon;
    return nullptr;
}

}  // namespace zk::win

int LoadString(HINSTANCE instance, UINT id, char* buffer, int bufferMax) {
    if (!buffer || bufferMax <= 0) return 0;
    buffer[0] = '\0';
    // The range test precedes the 16-bit cast, which would otherwise turn id 0x10001 into 1 and
    // find the wrong string.
    if (!instance || id > 0xFFFF) return 0;
    const std::string_view text = instance->findString(static_cast<uint16_t>(id));
    // One byte is kept for the terminator: with bufferMax 5, "Settings" gives n = 4 and the buffer
    // holds "Sett".
    const size_t n = std::min(text.size(), static_cast<size_t>(bufferMax - 1));
    // A string that was not found is a view with a null data pointer, which memcpy must not get
    // even for zero bytes.
    if (n > 0) std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

DWORD GetModuleFileName(HMODULE module, char* buffer, DWORD size) {
    // Rejecting size 0 also keeps the unsigned size - 1 below from wrapping to a huge length.
    if (!buffer || size == 0) return 0;
    buffer[0] = '\0';
    if (!module) return 0;
    const std::string& name = module->fileName();
    const size_t n = std::min(name.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, name.data(), n);
    buffer[n] = '\0';
    return static_cast<DWORD>(n);
}

HICON LoadIcon(HINSTANCE instance, UINT id) {
    if (!instance || id > 0xFFFF) return nullptr;
    return instance->findIcon(static_cast<uint16_t>(id));
}
