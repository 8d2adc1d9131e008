/*
 * Looks up a filter's settings by linear scan, on property name or dispid, and joins its registry
 * path.
 */
#include "core/settings_table.h"

#include <cctype>

namespace zk {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // Without the casts a negative char could reach tolower, which is undefined for negative
    // values other than EOF.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

int FilterDescriptor::findProperty(std::string_view property) const {
    for (int i = 0; i < fieldCount(); ++i)
        if (equalsIgnoringCase(settings[i].property, property)) return i;
    return -1;
}

// The first match wins; callers must check for -1 before indexing `settings`.
int FilterDescriptor::findDispid(int32_t dispid) const {
    for (int i = 0; i < fieldCount(); ++i)
        if (settings[i].dispid == dispid) return i;
    return -1;
}

std::string registryKeyPath(const FilterDescriptor& descriptor) {
    return std::string(kFiltersRegistryPath) + "\\" + std::string(descriptor.registryKey);
}

}  // namespace zk
