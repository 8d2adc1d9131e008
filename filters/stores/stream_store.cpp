/*
 * Saves and loads a fixed-width version text followed by binary slots. A load takes the text one
 * character at a time, which leaves the stream just behind the terminator, then reads the whole
 * record into a buffer before it touches the effect. A failed read therefore leaves the settings
 * as they were, but the stream is not moved back.
 */
#include "filters/stores/stream_store.h"

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "filters/stores/store_order.h"

namespace zk {
namespace {

// Short is kept apart from Failed because an early end means a malformed text, while a failure
// passes on the stream's own code.
enum class CharRead { Ok, Short, Failed };

// Sets c only for Ok. For Short, hr still holds a success code, so callers must go by the returned
// value.
CharRead readChar(ByteStream& stream, char16_t& c, HRESULT& hr) {
    uint8_t bytes[2];
    uint32_t done = 0;
    hr = stream.read(bytes, sizeof bytes, &done);
    if (FAILED(hr)) return CharRead::Failed;
    if (done < sizeof bytes) return CharRead::Short;
    c = static_cast<char16_t>(bytes[0] | (bytes[1] << 8));
    return CharRead::Ok;
}

bool isTerminator(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0;
}

// The version text: an optional '-', digits, one terminating character.
HRESULT readVersion(ByteStream& stream, int32_t& version) {
    char16_t c = 0;
    HRESULT hr = S_OK;
    // Advances c by one character and maps an early end to the format error, so the parser needs
    // only a FAILED test after each step.
    const auto next = [&]() -> HRESULT {
        switch (readChar(stream, c, hr)) {
            case CharRead::Ok:
                return S_OK;
            case CharRead::Short:
                return VFW_E_INVALID_FILE_FORMAT;
            case CharRead::Failed:
                return hr;
        }
        return E_FAIL;
    };
    if (const HRESULT r = next(); FAILED(r)) return r;
    const bool negative = c == u'-';
    if (negative)
        if (const HRESULT r = next(); FAILED(r)) return r;
    int64_t value = 0;
    while (c >= u'0' && c <= u'9') {
        // Long digit runs stay at the clamp while their remaining digits are still consumed. The
        // limit of 2147483648 leaves room for the lowest negative number.
        value = std::min<int64_t>(value * 10 + (c - u'0'), int64_t{INT32_MAX} + 1);
        if (const HRESULT r = next(); FAILED(r)) return r;
    }
    // The character that ended the digits has already been read, so the record starts at the next
    // byte. "12x" is refused, while a lone space passes as version 0.
    if (!isTerminator(c)) return VFW_E_INVALID_FILE_FORMAT;
    value = negative ? -value : std::min<int64_t>(value, INT32_MAX);
    version = static_cast<int32_t>(value);
    return S_OK;
}

}  // namespace

// Five settings take 24 + 20 = 44 bytes.
uint64_t streamSizeMax(const FilterDescriptor& descriptor) {
    return kStreamVersionBytes + static_cast<uint64_t>(descriptor.recordBytes());
}

HRESULT saveToStream(const Effect& effect, ByteStream& stream) {
    try {
        // "%011d " of the version, as UTF-16 little-endian characters.
        const std::string text = [] {
            std::string digits = std::to_string(kStreamVersion);
            // Version 0 has one digit, so ten zeros go in front; with the space that makes 12
            // characters. A 32-bit number has at most 11 characters, so the subtraction cannot
            // wrap.
            return std::string(11 - digits.size(), '0') + digits + ' ';
        }();
        uint8_t version[kStreamVersionBytes] = {};
        // Sets the low bytes only; the zeroed array supplies the high ones, so '0' becomes 30 00
        // and the space 20 00.
        for (size_t i = 0; i < text.size(); ++i) version[2 * i] = static_cast<uint8_t>(text[i]);
        if (const HRESULT hr = stream.write(version, sizeof version, nullptr); FAILED(hr))
            return hr;

        const FilterDescriptor& d = effect.descriptor();
        std::vector<uint8_t> record;
        record.reserve(d.recordBytes());
        for (const int field : storeOrder(d, SettingsStore::Stream)) {
            const auto v = static_cast<uint32_t>(effect.get(field));
            for (int shift = 0; shift < 32; shift += 8)
                record.push_back(static_cast<uint8_t>(v >> shift));
        }
        return stream.write(record.data(), static_cast<uint32_t>(record.size()), nullptr);
    } catch (const std::exception&) {
        return E_FAIL;
    }
}

HRESULT loadFromStream(Effect& effect, ByteStream& stream, int32_t* version) {
    try {
        int32_t fileVersion = 0;
        if (const HRESULT hr = readVersion(stream, fileVersion); FAILED(hr)) return hr;
        if (version) *version = fileVersion;

        const FilterDescriptor& d = effect.descriptor();
        // Built before the record is read, so a bad slot table changes no setting, although the
        // version has already been handed out.
        const std::vector<int> order = storeOrder(d, SettingsStore::Stream);
        std::vector<uint8_t> record(d.recordBytes());
        uint32_t done = 0;
        const HRESULT hr = stream.read(record.data(), static_cast<uint32_t>(record.size()), &done);
        if (FAILED(hr)) return hr;
        if (done < record.size()) return STG_E_READFAULT;
        for (size_t slot = 0; slot < order.size(); ++slot) {
            const uint8_t* in = record.data() + 4 * slot;
            // Uses store and not putAsInterface, so a switch keeps the number found in the stream
            // instead of becoming -1 or 0.
            effect.store(order[slot],
                         static_cast<int32_t>(in[0] | (uint32_t{in[1]} << 8) |
                                              (uint32_t{in[2]} << 16) | (uint32_t{in[3]} << 24)));
        }
        return S_OK;
    } catch (const std::exception&) {
        return E_FAIL;
    }
}

}  // namespace zk
