#pragma once
// The settings as Python users read them, from the settings tables: the type
// and values of a setting, the docstring of zkefx.Filter and the module's
// type stub (zkefx.pyi), so that no list of setting names is written by hand.

#include <string>

#include "core/settings_table.h"

namespace zk::py {

// "bool", "int", or the enumeration's name ("MOVIE_COLORS").
std::string typeName(const SettingDef& setting);
// The values a put keeps: "1 .. 100", "0 .. W - 1 (W: the frame's width)",
// "one of 1, 2, 4", "any 32-bit value".
std::string valuesText(const SettingDef& setting);

// How to use zkefx.Filter, then every effect with its settings.
std::string filterDoc();
// The effect's settings, one line each: name, type, values, default, description.
std::string settingsDoc(const FilterDescriptor& descriptor);
// The module's type stub: Filter's constructor overloaded per effect with its
// settings as keyword arguments, so that editors complete them.
std::string stubText();

}  // namespace zk::py
