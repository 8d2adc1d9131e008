#pragma once
// A filter's frei0r parameters, made from its settings table: switches as
// BOOL, colours as COLOR, every other setting (integers and enumerations) as a
// DOUBLE in [0, 1] mapped linearly onto the values its put keeps at the
// instance's frame size and rounded to the nearest; then `seed` for effects
// with a random generator.

#include <cstdint>
#include <string>
#include <vector>

#include "hosts/common/plugin_settings.h"

namespace zk::frei0r {

enum class ParamType { Bool, Double, Color };

struct Parameter {
    std::string name;         // the automation property name ("Refraction"), or "Seed"
    std::string explanation;  // the setting's description and what 0 .. 1 stands for
    ParamType type = ParamType::Double;
    int field = -1;  // the setting's field index; -1 for the seed
};

std::vector<Parameter> parametersOf(const plugin::PluginFilter& filter);
// The plugin's explanation: the filter's summary and how a host must run it.
std::string pluginExplanation(const plugin::PluginFilter& filter);

// The setting value a parameter value stands for at this frame size, and back.
int32_t settingOfDouble(const SettingDef& setting, double value, int32_t width, int32_t height);
double doubleOfSetting(const SettingDef& setting, int32_t stored, int32_t width, int32_t height);

// The seed a DOUBLE in [0, 1] stands for: round(value × 4294967295), and back.
uint32_t seedOfDouble(double value);
double doubleOfSeed(uint32_t seed);

// A colour parameter's components in [0, 1] to a COLORREF and back.
struct Colour {
    float r = 0, g = 0, b = 0;
};
int32_t settingOfColour(Colour colour);
Colour colourOfSetting(int32_t stored);

}  // namespace zk::frei0r
