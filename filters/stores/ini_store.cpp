#include "filters/stores/ini_store.h"

#include <cctype>
#include <cstdint>
#include <exception>
#include <vector>

#include "filters/stores/put_value.h"
#include "filters/stores/store_order.h"
#include "platform/win/private_profile.h"

namespace zk {
namespace {

constexpr uint32_t kReadBufferBytes = 80;

}  // namespace

int32_t decimalToInt32(const char* text) {
    while (std::isspace(static_cast<unsigned char>(*text))) ++text;
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+') ++text;
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        // Clamping at every digit keeps value * 10 inside 64 bits however long the text is. The
        // limit is one above INT32_MAX so that "-2147483648" still converts exactly.
        if (value > int64_t{INT32_MAX} + 1) value = int64_t{INT32_MAX} + 1;  // saturate
    }
    if (negative) return static_cast<int32_t>(-value);
    return static_cast<int32_t>(value > INT32_MAX ? INT32_MAX : value);
}

HRESULT exportToIni(const Effect& effect, const std::string& fileName) {
    try {
        const FilterDescriptor& d = effect.descriptor();
        const std::string section(d.displayName);
        // The section is replaced whole in one write of the file: a reader, or a
        // crash, never finds it with only some of its keys.
        std::vector<win::ProfileEntry> entries;
        for (const int field : storeOrder(d, SettingsStore::Ini))
            entries.emplace_back(std::string(d.settings[field].iniKey),
                                 std::to_string(effect.get(field)));
        return win::writePrivateProfileSection(section.c_str(), entries, fileName.c_str()) ? S_OK
                                                                                           : E_FAIL;
    } catch (const std::exception&) {
        return E_FAIL;
    }
}

HRESULT importFromIni(Effect& effect, const std::string& fileName) {
    try {
        const FilterDescriptor& d = effect.descriptor();
        const std::string section(d.displayName);
        for (const int field : storeOrder(d, SettingsStore::Ini)) {
            const std::string key(d.settings[field].iniKey);
            // A key the file does not hold keeps the setting's value: a file
            // written by hand, or by an older filter, changes only what it names.
            if (!win::hasPrivateProfileKey(section.c_str(), key.c_str(), fileName.c_str()))
                continue;
            char text[kReadBufferBytes];
            if (win::getPrivateProfileString(section.c_str(), key.c_str(), "Error", text,
                                             sizeof text, fileName.c_str()) == 0)
                return E_FAIL;
            putAsInterface(effect, field, decimalToInt32(text));
        }
        return S_OK;
    } catch (const std::exception&) {
        return E_FAIL;
    }
}

}  // namespace zk
