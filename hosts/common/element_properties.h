#pragma once
// The properties of a filter's GStreamer element as data, apart from GLib: the
// element makes its GParamSpecs from these rows and `zkefx info NAME
// --gstreamer` prints them, so the two never differ. One property per setting,
// named in kebab-case, with the setting's description as its blurb (the
// property names in it are the element's); then `seed` for effects with a
// random generator, `n-threads`, `pass-gray` and `map-location` for Bump Map.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/common/plugin_settings.h"

namespace zk::plugin {

// "EffectAreaEnabled" → "effect-area-enabled", "XOffset" → "x-offset".
std::string kebabName(std::string_view property);

enum class ElementKind {
    Boolean,
    Integer,      // a signed integer in lo .. hi
    Unsigned,     // an unsigned integer in lo .. hi
    Enumeration,  // one of `choices`, by nick
    Colour,       // an unsigned integer 0xRRGGBB (red in the high byte)
    FileName,     // a string
};

// What a property stands for.
enum class ElementRole { Setting, Seed, Threads, PassGray, MapLocation };

struct ElementProperty {
    ElementRole role = ElementRole::Setting;
    int field = -1;     // Setting: the setting's field index
    std::string name;   // "dust-color-type"
    std::string title;  // GLib's nick: "Dust color type"
    std::string blurb;  // what gst-inspect-1.0 shows
    ElementKind kind = ElementKind::Integer;
    int64_t lo = 0, hi = 0, defaultValue = 0;  // Colour: the default as 0xRRGGBB
    std::string enumType;                      // Enumeration: "GstZkefxNoiseColors"
    std::vector<EnumConstant> choices;         // Enumeration: value, nick, title
    // Changeable while playing (else in the NULL and READY states only), and
    // then also by a control binding.
    bool whilePlaying = false;
    bool controllable = false;
};

// The largest n-threads.
inline constexpr int64_t kElementMaxThreads = 256;

// Every property of the filter's element, the settings first in field order.
std::vector<ElementProperty> elementProperties(const PluginFilter& filter);

}  // namespace zk::plugin
