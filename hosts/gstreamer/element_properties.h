#pragma once
// The GObject properties of an element, made from the rows of
// hosts/common/element_properties.h: GStreamer's kebab-case names, the settings'
// descriptions as blurbs, the tables' host ranges (the put's range, or a fixed
// outer range where the put's range follows the frame size), the defaults of
// the table, enumerations of the type library as GEnum types with plain nicks;
// plus `seed`, `n-threads`, `pass-gray` and Bump Map's `map-location`.

#include <glib-object.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "hosts/common/element_properties.h"
#include "hosts/common/plugin_settings.h"

namespace zk::gst {

// Property ids: 1 + field index for the settings, then these.
inline guint settingPropertyId(int field) {
    return static_cast<guint>(field) + 1;
}
inline int fieldOfPropertyId(guint id) {
    return static_cast<int>(id) - 1;
}
guint seedPropertyId(const FilterDescriptor& d);
guint mapPropertyId(const FilterDescriptor& d);
// n-threads: the row-slice threads, 0 .. kMaxThreads (0: the machine's).
guint threadsPropertyId(const FilterDescriptor& d);
inline constexpr guint kMaxThreads = plugin::kElementMaxThreads;
// pass-gray: GRAY8 offered in the caps (off: grey sources are converted to colour).
guint passGrayPropertyId(const FilterDescriptor& d);

// Installs every property of the filter on the element class.
void installProperties(GObjectClass* klass, const plugin::PluginFilter& filter);

// A setting's value to and from its GValue (booleans, integers, enumerations;
// colours as 0xRRGGBB).
int32_t settingFromValue(const SettingDef& setting, const GValue* value);
void settingToValue(const SettingDef& setting, int32_t stored, GValue* value);

}  // namespace zk::gst
