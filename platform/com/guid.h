/*
 * Defines the GUID value type that interface and class ids share, with equality, ordering, hashing
 * and conversion to and from text. parseGuid does the reading, and guid() runs it at compile time
 * for the interface constants at the end; guidToString writes a form that parseGuid accepts back.
 * Equality and hashing both cover the full 16 bytes, so equal ids hash alike.
 */
#pragma once
// 128-bit identifiers of interfaces and classes, with their text form
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".

#include <compare>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];

    friend constexpr bool operator==(const GUID& a, const GUID& b) {
        if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
        for (int i = 0; i < 8; ++i)
            if (a.Data4[i] != b.Data4[i]) return false;
        return true;
    }
    // Field-wise order, so identifiers can key ordered containers.
    friend constexpr std::strong_ordering operator<=>(const GUID& a, const GUID& b) {
        // Data1 decides first as a number, then Data2, Data3 and the bytes of Data4 from left to
        // right, which is also the order of the texts guidToString writes.
        if (auto c = a.Data1 <=> b.Data1; c != 0) return c;
        if (auto c = a.Data2 <=> b.Data2; c != 0) return c;
        if (auto c = a.Data3 <=> b.Data3; c != 0) return c;
        for (int i = 0; i < 8; ++i)
            if (auto c = a.Data4[i] <=> b.Data4[i]; c != 0) return c;
        return std::strong_ordering::equal;
    }
};

using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

constexpr bool IsEqualGUID(REFGUID a, REFGUID b) {
    return a == b;
}
constexpr bool IsEqualIID(REFIID a, REFIID b) {
    return a == b;
}
constexpr bool IsEqualCLSID(REFCLSID a, REFCLSID b) {
    return a == b;
}

namespace zk::com {

namespace detail {
constexpr int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace detail

// Parses "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX", with or without braces.
constexpr std::optional<GUID> parseGuid(std::string_view text) {
    // Braces are dropped only as a pair, turning 38 characters into 36; a text with a single brace
    // fails below.
    if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
    if (text.size() != 36) return std::nullopt;
    uint8_t bytes[16] = {};
    int n = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Dashes sit at fixed places and the groups between them have even lengths, so digits pair
        // up: 36 less 4 dashes leaves 32 digits, which fill the 16 bytes exactly.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') return std::nullopt;
            continue;
        }
        const int hi = detail::hexDigit(text[i]);
        const int lo = i + 1 < text.size() ? detail::hexDigit(text[i + 1]) : -1;
        if (hi < 0 || lo < 0) return std::nullopt;
        bytes[n++] = static_cast<uint8_t>(hi * 16 + lo);
        ++i;
    }
    GUID g{};
    // Bytes are joined with the first one highest, whatever the machine's byte order: "00020400"
    // gives 00 02 04 00 and so Data1 = 0x00020400.
    g.Data1 = (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
              bytes[3];
    g.Data2 = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
    g.Data3 = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
    for (int i = 0; i < 8; ++i) g.Data4[i] = bytes[8 + i];
    return g;
}

// A compile-time identifier from its text; a malformed text does not compile.
consteval GUID guid(std::string_view text) {
    const auto g = parseGuid(text);
    if (!g) throw "malformed GUID text";
    return *g;
}

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case, as the registry writes it.
inline std::string guidToString(const GUID& g) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string s = "{";
    // Writes a fixed number of digits, highest first, with leading zeros: put(0x0C, 2) adds "0C".
    // Fixed widths keep the text at 38 characters, as parseGuid needs.
    auto put = [&](uint64_t v, int digits) {
        for (int d = digits - 1; d >= 0; --d) s += kHex[(v >> (4 * d)) & 0xF];
    };
    put(g.Data1, 8);
    s += '-';
    put(g.Data2, 4);
    s += '-';
    put(g.Data3, 4);
    s += '-';
    put(g.Data4[0], 2);
    put(g.Data4[1], 2);
    s += '-';
    for (int i = 2; i < 8; ++i) put(g.Data4[i], 2);
    s += '}';
    return s;
}

}  // namespace zk::com

template <>
struct std::hash<GUID> {
    size_t operator()(const GUID& g) const noexcept {
        uint64_t a = 0, b = 0;
        // The fields add up to 4 + 2 + 2 + 8 = 16 bytes without padding, so equal ids copy to
        // equal numbers. memcpy also avoids reading the struct through a uint64_t pointer, whose
        // alignment it need not have.
        std::memcpy(&a, &g, 8);
        std::memcpy(&b, reinterpret_cast<const char*>(&g) + 8, 8);
        // With a plain a ^ b, ids whose two halves are equal would all collide at 0; the factor
        // keeps the halves apart.
        return std::hash<uint64_t>{}(a ^ (b * 0x9E3779B97F4A7C15ull));
    }
};

// Identifiers of the platform's standard interfaces.
inline constexpr GUID GUID_NULL{};
inline constexpr IID IID_NULL{};
// These values must stay digit for digit: modules built separately recognise an interface only by
// them.
inline constexpr IID IID_IUnknown = zk::com::guid("00000000-0000-0000-C000-000000000046");
inline constexpr IID IID_IClassFactory = zk::com::guid("00000001-0000-0000-C000-000000000046");
inline constexpr IID IID_IStream = zk::com::guid("0000000C-0000-0000-C000-000000000046");
inline constexpr IID IID_IPersist = zk::com::guid("0000010C-0000-0000-C000-000000000046");
inline constexpr IID IID_IPersistStream = zk::com::guid("00000109-0000-0000-C000-000000000046");
inline constexpr IID IID_IDispatch = zk::com::guid("00020400-0000-0000-C000-000000000046");
inline constexpr IID IID_ITypeInfo = zk::com::guid("00020401-0000-0000-C000-000000000046");
inline constexpr IID IID_ITypeLib = zk::com::guid("00020402-0000-0000-C000-000000000046");
inline constexpr IID IID_ISpecifyPropertyPages =
    zk::com::guid("B196B28B-BAB4-101A-B69C-00AA00341D07");
inline constexpr IID IID_IPropertyPage = zk::com::guid("B196B28D-BAB4-101A-B69C-00AA00341D07");
inline constexpr IID IID_IPropertyPageSite = zk::com::guid("B196B28C-BAB4-101A-B69C-00AA00341D07");
