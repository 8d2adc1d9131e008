/*
 * Loads an effect's settings from the current user's registry key and writes them back there. A
 * load stores each field's registry value or its default in registry order, then runs the table's
 * load rules over the stored fields; a commit creates the key and writes the fields in that same
 * order. Both entry points turn a standard exception into a defined outcome.
 */
#include "filters/stores/registry_store.h"

#include <algorithm>
#include <exception>

#include "filters/stores/store_order.h"
#include "platform/win/registry.h"

namespace zk {
namespace {

using win::RegistryKey;
using win::RegistryRoot;

// A value that breaks its rule is replaced, not refused: with AtLeast and a minimum of 1, -5
// becomes 1 and 7 stays, while OneOf falls back to the default, not to the nearest allowed value.
int32_t applyLoadRule(const SettingDef& def, int32_t value) {
    switch (def.load) {
        case LoadRule::None:
            return value;
        case LoadRule::AtLeast:
            return std::max(value, def.loadMin);
        case LoadRule::OneOf:
            return std::find(def.allowed.begin(), def.allowed.end(), value) != def.allowed.end()
                       ? value
                       : def.defaultValue;
    }
    return value;
}

void loadValues(Effect& effect) {
    const FilterDescriptor& d = effect.descriptor();
    RegistryKey key;
    const bool open = key.open(RegistryRoot::CurrentUser, registryKeyPath(d)) == win::ERROR_SUCCESS;
    for (const int field : storeOrder(d, SettingsStore::Registry)) {
        const SettingDef& def = d.settings[field];
        int32_t value = def.defaultValue;
        if (open) {
            // The value lands in the setting's own four bytes, as the platform's
            // read does: a value shorter than 4 bytes replaces only its low bytes.
            const auto current = static_cast<uint32_t>(effect.get(field));
            uint8_t bytes[4] = {static_cast<uint8_t>(current), static_cast<uint8_t>(current >> 8),
                                static_cast<uint8_t>(current >> 16),
                                static_cast<uint8_t>(current >> 24)};
            uint32_t size = sizeof bytes;
            // With a field holding 0x11223344, a one-byte value 0xAA gives 0x112233AA. A failed
            // query leaves the default set above, not the field's current value.
            if (key.queryValue(def.registryName, nullptr, bytes, &size) == win::ERROR_SUCCESS)
                value =
                    static_cast<int32_t>(bytes[0] | (uint32_t{bytes[1]} << 8) |
                                         (uint32_t{bytes[2]} << 16) | (uint32_t{bytes[3]} << 24));
        }
        effect.store(field, value);
    }
    // The rules take whatever the first pass stored, so they apply to defaults as well as to
    // values read.
    for (int field = 0; field < d.fieldCount(); ++field)
        effect.store(field, applyLoadRule(d.settings[field], effect.get(field)));
}

int32_t commitValues(const Effect& effect) {
    const FilterDescriptor& d = effect.descriptor();
    RegistryKey key;
    // Any nonzero code means there is no key to write to and ends the commit.
    if (const int32_t rc = key.create(RegistryRoot::CurrentUser, registryKeyPath(d))) return rc;
    for (const int field : storeOrder(d, SettingsStore::Registry))
        key.setDword(d.settings[field].registryName, static_cast<uint32_t>(effect.get(field)));
    return key.close();
}

}  // namespace

void loadFromRegistry(Effect& effect) {
    try {
        loadValues(effect);
    } catch (const std::exception&) {
        effect.resetToDefaults();  // what a load that can read nothing gives
    }
}

int32_t commitToRegistry(const Effect& effect) {
    try {
        return commitValues(effect);
    } catch (const std::exception&) {
        return win::ERROR_WRITE_FAULT;  // also runs in destructors: nothing may escape
    }
}

}  // namespace zk
