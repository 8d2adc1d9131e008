/*
 * Packs settings into raw bytes and unpacks them by shifting, so the layout does not depend on the
 * machine's byte order. Saving and loading take their sequence from the same storeOrder call,
 * which keeps the slots in agreement.
 */
#include "filters/stores/memory_store.h"

#include <exception>
#include <vector>

#include "filters/stores/put_value.h"
#include "filters/stores/store_order.h"

namespace zk {

HRESULT writeToMemory(const Effect& effect, void* buffer, int32_t* size) {
    try {
        const FilterDescriptor& d = effect.descriptor();
        if (!buffer) {
            if (!size) return E_POINTER;
            *size = d.recordBytes();
            return S_OK;
        }
        auto* out = static_cast<uint8_t*>(buffer);
        for (const int field : storeOrder(d, SettingsStore::Memory)) {
            // The unsigned cast keeps the bit pattern for the shifts: -1 becomes FF FF FF FF and
            // 258 becomes 02 01 00 00.
            const auto v = static_cast<uint32_t>(effect.get(field));
            *out++ = static_cast<uint8_t>(v);
            *out++ = static_cast<uint8_t>(v >> 8);
            *out++ = static_cast<uint8_t>(v >> 16);
            *out++ = static_cast<uint8_t>(v >> 24);
        }
        return S_OK;
    } catch (const std::exception&) {
        return E_FAIL;
    }
}

HRESULT loadFromMemory(Effect& effect, const void* buffer) {
    if (!buffer) return E_POINTER;
    try {
        const FilterDescriptor& d = effect.descriptor();
        // The order is built before the first put, so a bad slot table fails with the settings
        // untouched.
        const std::vector<int> order = storeOrder(d, SettingsStore::Memory);
        const auto* in = static_cast<const uint8_t*>(buffer);
        for (const int field : order) {
            const int32_t v = static_cast<int32_t>(
                in[0] | (uint32_t{in[1]} << 8) | (uint32_t{in[2]} << 16) | (uint32_t{in[3]} << 24));
            in += 4;
            putAsInterface(effect, field, v);
        }
        return S_OK;
    } catch (const std::exception&) {
        return E_FAIL;
    }
}

}  // namespace zk
