#pragma once
// The settings of a filter as a plugin host (the frei0r plugins, the GStreamer
// elements) offers them, read from the filter's settings table: what kind of
// parameter each setting is, the values its put keeps, and the order in which
// a host puts the values it holds.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/settings_table.h"
#include "module/catalog.h"

namespace zk::plugin {

// A filter as the plugins offer it: its class and a one-line description.
struct PluginFilter {
    const catalog::Filter* filterClass;
    // "A convex lens inscribed in the picture, refracting by Snell's law."
    std::string_view summary;
    bool hasGenerator = false;  // a random generator, so a `seed` for the host
    // Each output frame depends on the frames before it (trails, falling drops,
    // wandering scratches), so the host must hand the frames over in order.
    bool carriesState = false;
    const FilterDescriptor& descriptor() const { return filterClass->descriptor; }
    std::string_view name() const { return descriptor().hostName; }
    // A map image can be handed over (Bump Map's SetMapBuffer).
    bool hasMap() const { return filterClass->card.takesMap; }
};

// Every filter of the catalog, in its order.
std::span<const PluginFilter> pluginFilters();
// The filter of this host name ("lens"), or null.
const PluginFilter* findPluginFilter(std::string_view name);

// What a setting is to a host.
enum class Shape {
    Switch,  // a boolean
    Number,  // an integer in a range (which may depend on the frame size)
    Choice,  // one of a few values of an enumeration of the type library
    Colour,  // a colour stored unchanged, laid out as a COLORREF (red in the low byte)
};

Shape shapeOf(const SettingDef& setting);

// Number: the values a put keeps when the frame is width × height (for an edge
// of the effect area, those it can take whatever the other edges hold). Ranges
// that do not follow the frame are the setting's hostRange().
PutRange putRange(const SettingDef& setting, int32_t width, int32_t height);

// Choice: the values a put keeps, in increasing order (for a colour type, the
// allowed values and the fallback that every other value becomes).
std::vector<int32_t> choicesOf(const SettingDef& setting);
// The same values with their constants from the filter's card (the type
// library's name, a nick and a readable title); a value the card does not name
// goes by its number.
std::vector<EnumConstant> namedChoicesOf(const PluginFilter& filter, const SettingDef& setting);

// Field indices in the order a host puts the values it holds: the table's
// order, except that the far edges of the effect area (Right, Bottom) come
// before the near ones (Left, Top). Each edge put is clamped against the edges
// stored at that moment; in this order the puts reach any area whose Left is
// below its Right and Top below its Bottom, whatever area was stored before.
std::vector<int> reachingOrder(const FilterDescriptor& descriptor);

// Colour bytes of a COLORREF value and back (the top byte becomes 0).
struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
};
Rgb rgbOf(int32_t colorref);
int32_t colorrefOf(Rgb rgb);

}  // namespace zk::plugin
