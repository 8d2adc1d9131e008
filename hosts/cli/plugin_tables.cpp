/*
 * Prints reference tables for a filter offered as a frei0r plugin or as a GStreamer element. Both
 * printers look the plugin filter up from the catalog entry, fetch its parameters or properties,
 * and write a heading, a usage hint, one table row for each and then the longer explanations. The
 * helpers above them turn types, defaults and choices into the text of the cells, in the notation
 * the host program reads. The result goes straight to standard output.
 */
#include "hosts/cli/plugin_tables.h"

#include <cstdio>
#include <string>

#include "core/colorref.h"
#include "hosts/cli/errors.h"
#include "hosts/common/element_properties.h"
#include "hosts/common/frei0r_parameters.h"

namespace zk::cli {
namespace {

// MLT reads frei0r defaults from an instance of this size.
constexpr int32_t kDefaultsWidth = 720, kDefaultsHeight = 576;

// Turns a missing plugin into a Failure, so the printers can use the reference without a check.
const plugin::PluginFilter& pluginFilterOf(const catalog::Filter& entry) {
    const plugin::PluginFilter* filter = plugin::findPluginFilter(entry.name());
    if (!filter) throw Failure("no plugin offers " + std::string(entry.name()));
    return *filter;
}

// digits counts significant digits, and %g drops trailing zeros: 0.5 stays "0.5" and a third
// becomes "0.333333".
std::string number(double value, int digits = 6) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    return text;
}

// The enumeration constant of a value, or its number.
std::string choiceName(const plugin::PluginFilter& filter, const SettingDef& s, int32_t value) {
    // A constant whose name is empty is passed over, so its value comes out as a number.
    for (const EnumConstant& c : plugin::namedChoicesOf(filter, s))
        if (c.value == value && !c.name.empty()) return std::string(c.name);
    return std::to_string(value);
}

// A parameter's default as FFmpeg's filter_params writes it, and the setting
// value it stands for.
std::pair<std::string, std::string> frei0rDefault(const plugin::PluginFilter& filter,
                                                  const frei0r::Parameter& p) {
    // A negative field means no setting stands behind the parameter: it is the seed, shown for
    // seed 1. This must come before the lookup below, which uses field as an index.
    if (p.field < 0) return {number(frei0r::doubleOfSeed(1)), "seed 1"};
    const SettingDef& s = filter.descriptor().settings[p.field];
    switch (p.type) {
        case frei0r::ParamType::Bool:
            return {s.defaultValue ? "y" : "n", s.defaultValue ? "true" : "false"};
        case frei0r::ParamType::Color: {
            // Four significant digits keep the three components within the column: 0.50196 prints
            // as "0.502".
            const frei0r::Colour c = frei0r::colourOfSetting(s.defaultValue);
            return {number(c.r, 4) + "/" + number(c.g, 4) + "/" + number(c.b, 4),
                    colourText(s.defaultValue)};
        }
        case frei0r::ParamType::Double:
            break;
    }
    // The default goes to a double and back, so the Setting column shows what the double yields,
    // which need not be the stored default if the conversion rounds. Both calls need the same
    // size, as the conversion takes it into account. The double is converted back at full
    // precision, not from its printed digits.
    const double x = frei0r::doubleOfSetting(s, s.defaultValue, kDefaultsWidth, kDefaultsHeight);
    const int32_t value = frei0r::settingOfDouble(s, x, kDefaultsWidth, kDefaultsHeight);
    return {number(x),
            s.type == SettingType::Enum ? choiceName(filter, s, value) : std::to_string(value)};
}

const char* frei0rTypeName(frei0r::ParamType type) {
    switch (type) {
        case frei0r::ParamType::Bool:
            return "BOOL";
        case frei0r::ParamType::Color:
            return "COLOR";
        case frei0r::ParamType::Double:
            break;
    }
    return "DOUBLE";
}

// A choice without a nick is listed by its number, so it is not lost from the list.
std::string choicesText(const plugin::ElementProperty& p) {
    std::string text;
    for (const EnumConstant& c : p.choices) {
        if (!text.empty()) text += ", ";
        text += c.nick.empty() ? std::to_string(c.value) : std::string(c.nick);
    }
    return text;
}

// Pads with zeros to at least six digits, so that 255 prints as 0x0000ff with the red byte still
// visible.
std::string hex(int64_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%06llx", static_cast<unsigned long long>(value));
    return text;
}

// Type, default and values of an element property, as gst-launch-1.0 takes them.
struct ElementCells {
    std::string type, defaultValue, values;
};

ElementCells cellsOf(const plugin::ElementProperty& p) {
    const std::string range = std::to_string(p.lo) + " .. " + std::to_string(p.hi);
    switch (p.kind) {
        case plugin::ElementKind::Boolean:
            return {"boolean", p.defaultValue ? "true" : "false", "false or true"};
        case plugin::ElementKind::Integer:
            return {"integer", std::to_string(p.defaultValue), range};
        case plugin::ElementKind::Unsigned:
            return {"unsigned", std::to_string(p.defaultValue), range};
        case plugin::ElementKind::Enumeration:
            // The default is shown by its nick; one that matches no choice falls through to the
            // plain number.
            for (const EnumConstant& c : p.choices)
                if (c.value == p.defaultValue) return {"enum", std::string(c.nick), choicesText(p)};
            return {"enum", std::to_string(p.defaultValue), choicesText(p)};
        case plugin::ElementKind::Colour:
            return {"colour", hex(p.defaultValue), "0xRRGGBB (red in the high byte)"};
        case plugin::ElementKind::FileName:
            return {"string", "(none)", "a file name"};
    }
    // Reached only by a kind outside the cases above, which gets empty cells.
    return {};
}

}  // namespace

void printFrei0rTable(const catalog::Filter& entry) {
    const plugin::PluginFilter& filter = pluginFilterOf(entry);
    // The underscore belongs to the frei0r name alone: "maze" is zkefx_maze here and zkefxmaze as
    // an element.
    const std::string name = "zkefx_" + std::string(entry.name());
    const std::vector<frei0r::Parameter> parameters = frei0r::parametersOf(filter);
    std::printf("%s: the frei0r plugin %s.so (zkefx %s)\n%s\n\n", name.c_str(), name.c_str(),
                std::string(entry.descriptor.effectName).c_str(),
                frei0r::pluginExplanation(filter).c_str());
    std::printf(
        "FFmpeg takes the parameters by position: -vf "
        "frei0r=filter_name=%s:filter_params='P0|P1|...'\n(BOOL as y or n, DOUBLE a number "
        "from 0 to 1, COLOR as r/g/b, each from 0 to 1). The defaults are those of a\n"
        "%d x %d instance, where MLT reads them; the setting is the value each stands for.\n",
        name.c_str(), kDefaultsWidth, kDefaultsHeight);
    std::printf("\n%3s  %-20s %-7s %-22s %s\n", "#", "Parameter", "Type", "Default", "Setting");
    // The row number is the position in filter_params, so the rows must keep the order that
    // parametersOf() returns.
    for (size_t i = 0; i < parameters.size(); ++i) {
        const auto [value, setting] = frei0rDefault(filter, parameters[i]);
        // The widths pad but never cut, so a longer name shifts its row instead of losing letters.
        std::printf("%3zu  %-20s %-7s %-22s %s\n", i, parameters[i].name.c_str(),
                    frei0rTypeName(parameters[i].type), value.c_str(), setting.c_str());
    }
    std::printf("\n");
    for (size_t i = 0; i < parameters.size(); ++i)
        std::printf("%zu %s: %s\n", i, parameters[i].name.c_str(),
                    parameters[i].explanation.c_str());
}

void printElementTable(const catalog::Filter& entry) {
    const plugin::PluginFilter& filter = pluginFilterOf(entry);
    const std::string name = "zkefx" + std::string(entry.name());
    const std::vector<plugin::ElementProperty> properties = plugin::elementProperties(filter);
    // summary and effectName are copied into strings because %s needs a terminating zero, which a
    // string view does not promise. The temporaries last until printf returns.
    std::printf("%s: the GStreamer element of libgstzkefx.so (zkefx %s)\n%s\n\n", name.c_str(),
                std::string(entry.descriptor.effectName).c_str(),
                std::string(filter.summary).c_str());
    std::printf(
        "gst-launch-1.0 takes the properties by name: ... ! videoconvert ! %s NAME=VALUE "
        "... ! videoconvert ! ...\n",
        name.c_str());
    std::printf("\n%-20s %-9s %-10s %-12s %s\n", "Property", "Type", "Default", "Changeable",
                "Values");
    for (const plugin::ElementProperty& p : properties) {
        const ElementCells cells = cellsOf(p);
        // The widest permission is tested first: a property that is both controllable and
        // changeable while playing is shown as "controlled".
        const char* when = p.controllable   ? "controlled"
                           : p.whilePlaying ? "playing"
                                            : "NULL, READY";
        std::printf("%-20s %-9s %-10s %-12s %s\n", p.name.c_str(), cells.type.c_str(),
                    cells.defaultValue.c_str(), when, cells.values.c_str());
    }
    std::printf(
        "\n(Changeable: controlled, in any state and by a control binding; playing, in "
        "any state; NULL, READY, only before streaming.)\n\n");
    for (const plugin::ElementProperty& p : properties) {
        std::printf("%s: %s\n", p.name.c_str(), p.blurb.c_str());
        // Properties without choices print their blurb alone.
        for (const EnumConstant& c : p.choices)
            std::printf("    %s: %s\n", std::string(c.nick).c_str(), std::string(c.title).c_str());
    }
}

}  // namespace zk::cli
