/*
 * Inverts one slot column of the settings table: the table gives a slot for each field, while the
 * stores need the field for each slot.
 */
#include "filters/stores/store_order.h"

#include <stdexcept>
#include <string>

namespace zk {
namespace {

int slotOf(const SettingDef& def, SettingsStore store) {
    switch (store) {
        case SettingsStore::Registry:
            return def.registrySlot;
        case SettingsStore::Ini:
            return def.iniSlot;
        case SettingsStore::Memory:
            return def.memorySlot;
        case SettingsStore::Stream:
            return def.streamSlot;
    }
    // Fails the range test in storeOrder, so an unknown store ends in its exception.
    return -1;
}

}  // namespace

std::vector<int> storeOrder(const FilterDescriptor& descriptor, SettingsStore store) {
    const int n = descriptor.fieldCount();
    std::vector<int> order(n, -1);
    for (int field = 0; field < n; ++field) {
        const int slot = slotOf(descriptor.settings[field], store);
        // An entry of -1 is a free slot. Since n fields must take n different slots in range, no
        // gap can remain. Slots 2, 0, 1 give the order 1, 2, 0.
        if (slot < 0 || slot >= n || order[slot] >= 0)
            throw std::logic_error(std::string(descriptor.displayName) +
                                   ": store slots are not a permutation");
        order[slot] = field;
    }
    return order;
}

}  // namespace zk
