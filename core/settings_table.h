#pragma once
// A filter's settings written once as data. Every store, the automation
// dispatch, the pages and the hosts' options read the same table.

#include <cstdint>
#include <span>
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
    OneOf,       // one of `allowed`; any other value leaves the setting unchanged
    ColorType,   // one of `allowed`; any other value stores `fallback` and sets
                 // the setting `linkedField` to `linkedValue`
};

// What a registry load does after reading the value.
enum class LoadRule : uint8_t {
    None,     // taken as read
    AtLeast,  // below loadMin becomes loadMin
    OneOf,    // a value not in `allowed` becomes the default
};

struct SettingDef {
    std::string_view property;  // automation property name
    int32_t dispid;
    SettingType type;
    std::string_view enumName;  // type-library enumeration for SettingType::Enum
    int32_t defaultValue;
    PutRule put;
    int32_t lo = 0;  // Range and UpToHeight bounds
    int32_t hi = 0;
    std::span<const int32_t> allowed = {};  // OneOf and ColorType
    int32_t fallback = 0;                   // ColorType: stored for values not allowed
    int linkedField = -1;                   // ColorType: field reset with the fallback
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
};

struct FilterDescriptor {
    std::string_view cliName;              // lower-case name used by the hosts: "maze"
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

// The registry key path under the per-user root shared by all filters.
inline constexpr std::string_view kFiltersRegistryPath =
    "SOFTWARE\\NELM Technologies, Inc.\\DShow\\Filters\\MiscellaneousFX";

// Shorthands for the rows every filter's table has.
constexpr SettingDef boolSetting(std::string_view property, int32_t dispid, int32_t def,
                                 std::string_view registryName, std::string_view iniKey) {
    SettingDef d{};
    d.property = property;
    d.dispid = dispid;
    d.type = SettingType::Bool;
    d.defaultValue = def;
    d.put = PutRule::Bool;
    d.registryName = registryName;
    d.iniKey = iniKey;
    return d;
}

constexpr SettingDef rangeSetting(std::string_view property, int32_t dispid, int32_t def,
                                  int32_t lo, int32_t hi, std::string_view registryName,
                                  std::string_view iniKey) {
    SettingDef d{};
    d.property = property;
    d.dispid = dispid;
    d.type = SettingType::Int;
    d.defaultValue = def;
    d.put = PutRule::Range;
    d.lo = lo;
    d.hi = hi;
    d.registryName = registryName;
    d.iniKey = iniKey;
    return d;
}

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

// One edge of the effect area: default and registry load limit are 0 for Left and
// Top, 1 for Right and Bottom; registry value and INI key are the property name.
constexpr SettingDef edgeSetting(std::string_view property, int32_t dispid, PutRule edge) {
    const int32_t base = (edge == PutRule::EdgeRight || edge == PutRule::EdgeBottom) ? 1 : 0;
    SettingDef d = intSetting(property, dispid, base, edge, property, property);
    d.load = LoadRule::AtLeast;
    d.loadMin = base;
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

}  // namespace zk
