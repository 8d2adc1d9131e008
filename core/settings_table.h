#pragma once
// A filter's settings written once as data. Every store, the automation
// dispatch, the pages and the hosts' options read the same table.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>

namespace zk {

// How a setting crosses the automation interface.
enum class SettingType : uint8_t {
    Bool,  // VARIANT_BOOL; stored as 1 or 0 by a put
    Int,   // I4
    Enum,  // an enumeration of the type library (`enumName`)
};

// What an interface put does with the value it is given.
enum class PutRule : uint8_t {
    Bool,      // nonzero stores 1, zero stores 0
    Any,       // stored unchanged
    Range,     // clamped to lo .. hi
    EdgeLeft,  // the effect-area clamp with the new edge
    EdgeTop,
    EdgeRight,
    EdgeBottom,
    OffsetX,     // clamped to 1 - W .. W - 1 (frame width)
    OffsetY,     // clamped to 1 - H .. H - 1 (frame height)
    UpToHeight,  // clamped to lo .. H (frame height)
    // (The effect-area edges and these three depend on the frame; see hostRange().)
    OneOf,            // one of `allowed`; any other value leaves the setting unchanged
    OneOfOrFallback,  // one of `allowed`; any other value stores `fallback` and sets
                      // the setting `linkedField` to `linkedValue`
};

// What a registry load does after reading the value.
enum class LoadRule : uint8_t {
    None,     // taken as read
    AtLeast,  // below loadMin becomes loadMin
    OneOf,    // a value not in `allowed` becomes the default
};

// The largest frame side hosts declare ranges for before any frame is known.
inline constexpr int32_t kHostFrameLimit = 16384;

// The values a host may offer for a setting, inclusive.
struct PutRange {
    int32_t lo;
    int32_t hi;
};

struct SettingDef {
    std::string_view property;  // automation property name, the name every host uses
    int32_t dispid;
    SettingType type;
    std::string_view enumName;  // type-library enumeration for SettingType::Enum
    int32_t defaultValue;
    PutRule put;
    int32_t lo = 0;  // Range and UpToHeight bounds
    int32_t hi = 0;
    std::span<const int32_t> allowed = {};  // OneOf and OneOfOrFallback
    int32_t fallback = 0;                   // OneOfOrFallback: stored for values not allowed
    int linkedField = -1;                   // OneOfOrFallback: field reset with the fallback
    int32_t linkedValue = 0;
    std::string_view registryName;
    LoadRule load = LoadRule::None;
    int32_t loadMin = 0;
    std::string_view iniKey;
    // Position of the setting in each store's order (0 first).
    int registrySlot = 0;
    int iniSlot = 0;
    int memorySlot = 0;
    int streamSlot = 0;
    // What the setting does, for people: `zkefx info`, GStreamer property blurbs,
    // frei0r parameter explanations. (The type library's help string stays
    // "property <name>".)
    std::string_view description;

    // The range a host declares for the setting before any frame is known
    // (GObject properties, frei0r parameters): the put range itself where it is
    // fixed; for ranges that follow the frame (the effect-area edges, OffsetX,
    // OffsetY, UpToHeight) the range for frames up to kHostFrameLimit on a side.
    // Every put still clamps against the real frame, so a value inside this
    // range may be stored smaller; values outside the put's range are never
    // offered. Booleans are 0 .. 1; enumerations span their allowed values.
    constexpr PutRange hostRange() const;
    // A colour: an integer stored unchanged, laid out as a COLORREF (0x00BBGGRR).
    constexpr bool isColour() const { return type == SettingType::Int && put == PutRule::Any; }
};

struct FilterDescriptor {
    std::string_view hostName;             // lower-case name used by the hosts: "maze"
    std::string_view effectName;           // "Maze", "Glass Tile"
    std::string_view displayName;          // "NELM Video EFX Maze Filter": FilterName, INI section
    std::string_view interfaceName;        // "IZKEMaze"
    std::string_view coclassName;          // "ZKEMaze"
    std::string_view registryKey;          // last part of the registry key path: "Maze"
    std::span<const SettingDef> settings;  // the filter's fields, in field order

    int fieldCount() const { return static_cast<int>(settings.size()); }
    // Bytes of the memory record and of the stream record after the version text.
    int recordBytes() const { return fieldCount() * 4; }
    // Field index of an automation property (case-insensitive), or -1.
    int findProperty(std::string_view property) const;
    int findDispid(int32_t dispid) const;
};

constexpr PutRange SettingDef::hostRange() const {
    switch (put) {
        case PutRule::Bool:
            return {0, 1};
        case PutRule::Any:
            return {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
        case PutRule::Range:
            return {lo, hi};
        case PutRule::EdgeLeft:
        case PutRule::EdgeTop:
        case PutRule::EdgeRight:
        case PutRule::EdgeBottom:
            return {0, kHostFrameLimit};
        case PutRule::OffsetX:
        case PutRule::OffsetY:
            return {1 - kHostFrameLimit, kHostFrameLimit - 1};
        case PutRule::UpToHeight:
            return {lo, kHostFrameLimit};
        case PutRule::OneOf:
        case PutRule::OneOfOrFallback: {
            PutRange r{std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()};
            for (int32_t v : allowed) r = {v < r.lo ? v : r.lo, v > r.hi ? v : r.hi};
            if (put == PutRule::OneOfOrFallback)
                r = {fallback < r.lo ? fallback : r.lo, fallback > r.hi ? fallback : r.hi};
            return r;
        }
    }
    return {0, 0};
}

// The registry key path under the per-user root shared by all filters.
inline constexpr std::string_view kFiltersRegistryPath =
    "SOFTWARE\\NELM Technologies, Inc.\\DShow\\Filters\\MiscellaneousFX";
// Whether two names are the same letters in any case (ASCII), as property and
// effect names are matched.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

// "SOFTWARE\...\MiscellaneousFX\<registryKey>": the filter's own key under that root.
std::string registryKeyPath(const FilterDescriptor& descriptor);

// Shorthands for the rows every filter's table has.
constexpr SettingDef intSetting(std::string_view property, int32_t dispid, int32_t def, PutRule put,
                                std::string_view registryName, std::string_view iniKey) {
    SettingDef d{};
    d.property = property;
    d.dispid = dispid;
    d.type = SettingType::Int;
    d.defaultValue = def;
    d.put = put;
    d.registryName = registryName;
    d.iniKey = iniKey;
    return d;
}

constexpr SettingDef boolSetting(std::string_view property, int32_t dispid, int32_t def,
                                 std::string_view registryName, std::string_view iniKey) {
    SettingDef d = intSetting(property, dispid, def, PutRule::Bool, registryName, iniKey);
    d.type = SettingType::Bool;
    return d;
}

constexpr SettingDef rangeSetting(std::string_view property, int32_t dispid, int32_t def,
                                  int32_t lo, int32_t hi, std::string_view registryName,
                                  std::string_view iniKey) {
    SettingDef d = intSetting(property, dispid, def, PutRule::Range, registryName, iniKey);
    d.lo = lo;
    d.hi = hi;
    return d;
}

// One edge of the effect area: default and registry load limit are 0 for Left and
// Top, 1 for Right and Bottom; registry value and INI key are the property name.
constexpr SettingDef edgeSetting(std::string_view property, int32_t dispid, PutRule edge) {
    const int32_t base = (edge == PutRule::EdgeRight || edge == PutRule::EdgeBottom) ? 1 : 0;
    SettingDef d = intSetting(property, dispid, base, edge, property, property);
    d.load = LoadRule::AtLeast;
    d.loadMin = base;
    d.description = edge == PutRule::EdgeLeft    ? "Left value of the effect rectangle."
                    : edge == PutRule::EdgeTop   ? "Top value of the effect rectangle."
                    : edge == PutRule::EdgeRight ? "Right value of the effect rectangle."
                                                 : "Bottom value of the effect rectangle.";
    return d;
}

// The same setting with its positions in the four stores.
constexpr SettingDef at(SettingDef d, int registrySlot, int iniSlot, int memorySlot,
                        int streamSlot) {
    d.registrySlot = registrySlot;
    d.iniSlot = iniSlot;
    d.memorySlot = memorySlot;
    d.streamSlot = streamSlot;
    return d;
}
constexpr SettingDef at(SettingDef d, int slot) {
    return at(d, slot, slot, slot, slot);
}

// The description of a setting, by property name.
struct SettingText {
    std::string_view property;
    std::string_view description;
};

// `rows` with their descriptions from `texts` (rows that have one already keep
// it). A row left without a description does not compile.
template <size_t N, size_t M>
constexpr std::array<SettingDef, N> described(const SettingDef (&rows)[N],
                                              const SettingText (&texts)[M]) {
    std::array<SettingDef, N> out{};
    for (size_t i = 0; i < N; ++i) {
        out[i] = rows[i];
        for (const SettingText& t : texts)
            if (t.property == rows[i].property) out[i].description = t.description;
        if (out[i].description.empty()) throw "a setting without a description";
    }
    return out;
}

}  // namespace zk
