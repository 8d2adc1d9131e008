/*
 * Describes a filter's settings as frei0r parameters and converts values both ways. frei0r numbers
 * run from 0 to 1, so each setting's range or list of choices is stretched over that interval, and
 * the explanation texts state the mapping. The text in mappingText and the arithmetic in
 * settingOfDouble and doubleOfSetting express the same rule and have to change together.
 */
#include "hosts/common/frei0r_parameters.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace zk::frei0r {
namespace {

constexpr double kLargestSeed = 4294967295.0;

// NaN and values outside [0, 1] (FFmpeg does not clamp) held to the ends.
double unit(double value) {
    // NaN needs its own test, because its comparisons are all false and clamp would pass it
    // through to the rounding and integer casts.
    return std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
}

// What the values 0 .. 1 stand for, as a sentence: a range of the put at the
// instance's frame size, or an enumeration's values in equal steps.
std::string mappingText(const plugin::PluginFilter& filter, const SettingDef& s) {
    const auto number = [](int32_t v) { return std::to_string(v); };
    const auto range = [](const std::string& lo, const std::string& hi) {
        return "The value 0 to 1 stands for " + lo + " to " + hi + ".";
    };
    switch (s.put) {
        case PutRule::Range:
            return range(number(s.lo), number(s.hi));
        case PutRule::EdgeLeft:
            return range("0", "the frame width minus 1");
        case PutRule::EdgeRight:
            return range("1", "the frame width");
        case PutRule::EdgeTop:
            return range("0", "the frame height minus 1");
        case PutRule::EdgeBottom:
            return range("1", "the frame height");
        case PutRule::OffsetX:
            return range("1 minus the frame width", "the frame width minus 1");
        case PutRule::OffsetY:
            return range("1 minus the frame height", "the frame height minus 1");
        case PutRule::UpToHeight:
            return range(number(s.lo), "the frame height");
        // Rules without a numeric range fall through to the list of choices below.
        default:
            break;
    }
    const std::vector<EnumConstant> choices = plugin::namedChoicesOf(filter, s);
    std::string text = "The value picks one in equal steps: ";
    for (size_t i = 0; i < choices.size(); ++i) {
        std::string title(choices[i].title);
        if (title.empty())
            title = choices[i].name.empty() ? number(choices[i].value) : choices[i].name;
        // A title starts a sentence ("Luminance"); in the list it is lower case
        // (not a name in capitals).
        if (title.size() > 1 && !std::isupper(static_cast<unsigned char>(title[1])))
            title[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(title[0])));
        char at[16];
        // Three choices are listed at 0, 0.5 and 1. The six digits of %g are enough to pick the
        // right one: of four choices the second is shown at 0.333333, and times 3 that rounds to
        // index 1. A single choice is shown at 0.
        std::snprintf(at, sizeof at, "%g",
                      choices.size() > 1 ? double(i) / double(choices.size() - 1) : 0.0);
        if (i) text += "; ";
        text.append(at).append(" for ").append(title);
    }
    return text + ".";
}

// The description as a sentence to which more can be added.
std::string sentence(std::string_view description) {
    std::string text(description);
    if (!text.empty() && text.back() != '.') text += '.';
    return text;
}

}  // namespace

std::vector<Parameter> parametersOf(const plugin::PluginFilter& filter) {
    std::vector<Parameter> all;
    const FilterDescriptor& d = filter.descriptor();
    // Parameters follow the field order, and Seed, if present, comes last with field -1 because no
    // setting lies behind it.
    for (int field = 0; field < d.fieldCount(); ++field) {
        const SettingDef& s = d.settings[field];
        Parameter p;
        p.name = std::string(s.property);
        p.field = field;
        p.explanation = sentence(s.description);
        switch (plugin::shapeOf(s)) {
            case plugin::Shape::Switch:
                p.type = ParamType::Bool;
                // frei0r has no way to hand a map over: the filter then takes
                // the frame as its map, whatever the switch says.
                if (filter.hasMap() && s.description.find("SetMapBuffer") != std::string::npos)
                    p.explanation +=
                        " The frei0r plugin takes no map, so the relief always comes from the "
                        "frame.";
                break;
            case plugin::Shape::Colour:
                p.type = ParamType::Color;
                break;
            case plugin::Shape::Number:
            case plugin::Shape::Choice:
                p.type = ParamType::Double;
                p.explanation.append(" ").append(mappingText(filter, s));
                break;
        }
        all.push_back(std::move(p));
    }
    if (filter.hasGenerator)
        all.push_back({"Seed",
                       "Starting state of the random generator, as zkefx render --seed. The "
                       "value 0 to 1 stands for the seed 0 to 4294967295 (the value times "
                       "4294967295, rounded): the default, 1 / 4294967295, is seed 1.",
                       ParamType::Double, -1});
    return all;
}

std::string pluginExplanation(const plugin::PluginFilter& filter) {
    std::string text =
        std::string(filter.summary) + " Whole-frame effect: do not run it on slices.";
    if (filter.carriesState)
        text +=
            " Each frame depends on the frames before it: hand the frames over in order, one "
            "at a time.";
    return text;
}

// Maps 0 to 1 onto the stored value, with bad input held to the ends first. In a range of 1 to
// 720, 0.5 gives 1 + llround(359.5) = 361. The width and height must be those of the instance,
// since a range may depend on them.
int32_t settingOfDouble(const SettingDef& setting, double value, int32_t width, int32_t height) {
    const double x = unit(value);
    if (plugin::shapeOf(setting) == plugin::Shape::Switch) return x >= 0.5 ? 1 : 0;
    if (plugin::shapeOf(setting) == plugin::Shape::Choice) {
        const std::vector<int32_t> choices = plugin::choicesOf(setting);
        // Rounding to the nearest index gives the end choices half the width of the inner ones:
        // with three choices, 0.25 already picks the second. The list must hold at least one
        // value.
        return choices[static_cast<size_t>(std::lround(x * double(choices.size() - 1)))];
    }
    const PutRange r = plugin::putRange(setting, width, height);
    // The difference is taken in double, as two int32_t ends can lie further apart than int32_t
    // can hold.
    const double span = double(r.hi) - double(r.lo);
    return static_cast<int32_t>(int64_t{r.lo} + std::llround(x * span));
}

// The inverse of settingOfDouble: 361 in a range of 1 to 720 gives 360 / 719, which converts back
// to 361. A stored value that is not among the choices reads as 0, the first choice.
double doubleOfSetting(const SettingDef& setting, int32_t stored, int32_t width, int32_t height) {
    if (plugin::shapeOf(setting) == plugin::Shape::Switch) return stored != 0 ? 1.0 : 0.0;
    if (plugin::shapeOf(setting) == plugin::Shape::Choice) {
        const std::vector<int32_t> choices = plugin::choicesOf(setting);
        const auto it = std::find(choices.begin(), choices.end(), stored);
        if (it == choices.end() || choices.size() < 2) return 0.0;
        return double(it - choices.begin()) / double(choices.size() - 1);
    }
    const PutRange r = plugin::putRange(setting, width, height);
    // A range of one value, or an empty one, would divide by zero or run backwards.
    if (r.hi <= r.lo) return 0.0;
    return unit((double(stored) - double(r.lo)) / (double(r.hi) - double(r.lo)));
}

uint32_t seedOfDouble(double value) {
    // After unit() the product is at most 4294967295, so the cast cannot overflow.
    return static_cast<uint32_t>(std::llround(unit(value) * kLargestSeed));
}

double doubleOfSeed(uint32_t seed) {
    // A double has 53 bits of precision, so each 32-bit seed survives the trip through
    // seedOfDouble.
    return double(seed) / kLargestSeed;
}

int32_t settingOfColour(Colour colour) {
    const auto byte = [](float c) {
        // Rounds to the nearest byte, 0.5 becoming 128; the bytes that colourOfSetting divides by
        // 255 come back unchanged.
        return static_cast<uint8_t>(std::lround(unit(static_cast<double>(c)) * 255.0));
    };
    return plugin::colorrefOf({byte(colour.r), byte(colour.g), byte(colour.b)});
}

Colour colourOfSetting(int32_t stored) {
    const plugin::Rgb c = plugin::rgbOf(stored);
    return {float(c.r) / 255.0f, float(c.g) / 255.0f, float(c.b) / 255.0f};
}

}  // namespace zk::frei0r
