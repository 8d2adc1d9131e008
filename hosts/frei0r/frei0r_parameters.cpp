/*
 * Converts between the 0 .. 1 values a frei0r host passes and the 32-bit integers the filter's
 * settings hold, and builds the parameter list that tells users how the two relate. The
 * conversions to and from a setting take the same list of choices or the same range, so a valid
 * stored value survives the trip out and back; the explanation texts have to be kept in step with
 * them. Frame width and height are passed in because some ranges depend on them. Nothing is kept
 * between calls.
 */
#include "hosts/frei0r/frei0r_parameters.h"

#include <algorithm>
#include <cmath>

#include "module/catalog.h"

namespace zk::frei0r {
namespace {

// 2^32 - 1, so that 1.0 reaches the largest uint32_t; a double holds every such integer exactly.
constexpr double kLargestSeed = 4294967295.0;

// NaN and values outside [0, 1] (FFmpeg does not clamp) held to the ends.
double unit(double value) {
    // NaN needs its own test: std::clamp would hand it back, and rounding it to an integer has no
    // defined value.
    return std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
}

// The mapping of [0, 1] in words, with W and H for the frame width and height.
std::string mappingText(const SettingDef& s) {
    const auto number = [](int32_t v) { return std::to_string(v); };
    switch (s.put) {
        case PutRule::Range:
            return number(s.lo) + " .. " + number(s.hi);
        case PutRule::EdgeLeft:
            return "0 .. W - 1 (W: frame width)";
        case PutRule::EdgeRight:
            return "1 .. W (W: frame width)";
        case PutRule::EdgeTop:
            return "0 .. H - 1 (H: frame height)";
        case PutRule::EdgeBottom:
            return "1 .. H (H: frame height)";
        case PutRule::OffsetX:
            return "1 - W .. W - 1 (W: frame width)";
        case PutRule::OffsetY:
            return "1 - H .. H - 1 (H: frame height)";
        case PutRule::UpToHeight:
            return number(s.lo) + " .. H (H: frame height)";
        default:
            break;
    }
    // An enumeration: its names in equal steps.
    const std::vector<int32_t> choices = plugin::choicesOf(s);
    std::string text;
    for (size_t i = 0; i < choices.size(); ++i) {
        // The bare number stays as the text when the type library has no name for the value.
        std::string name = number(choices[i]);
        for (const com::TypeDesc& t : catalog::typeLibrary()->types)
            if (t.kind == TKIND_ENUM && t.name == s.enumName)
                for (const com::EnumValue& v : t.values)
                    if (v.value == choices[i]) name = v.name;
        if (i) text += ", ";
        text += name;
    }
    return text + " in equal steps";
}

}  // namespace

std::vector<Parameter> parametersOf(const plugin::PluginFilter& filter) {
    std::vector<Parameter> all;
    const FilterDescriptor& d = filter.descriptor();
    for (int field = 0; field < d.fieldCount(); ++field) {
        const SettingDef& s = d.settings[field];
        Parameter p;
        p.name = std::string(s.property);
        // Each field adds exactly one parameter, so a parameter's index equals its field number;
        // Instance still maps them through this member.
        p.field = field;
        p.explanation = std::string(s.description);
        switch (plugin::shapeOf(s)) {
            case plugin::Shape::Switch:
                p.type = ParamType::Bool;
                break;
            case plugin::Shape::Colour:
                p.type = ParamType::Color;
                break;
            case plugin::Shape::Number:
            case plugin::Shape::Choice:
                p.type = ParamType::Double;
                p.explanation += "; 0 .. 1 maps to " + mappingText(s);
                break;
        }
        all.push_back(std::move(p));
    }
    // The seed is no setting of the filter: field -1 marks it, and Instance turns it into the
    // graph's seed. Coming last, it shifts no other index.
    if (filter.hasGenerator)
        all.push_back({"Seed",
                       "Starting state of the random generator (as zkefx render --seed); "
                       "0 .. 1 maps to 0 .. 4294967295",
                       ParamType::Double, -1});
    return all;
}

int32_t settingOfDouble(const SettingDef& setting, double value, int32_t width, int32_t height) {
    const double x = unit(value);
    if (plugin::shapeOf(setting) == plugin::Shape::Switch) return x >= 0.5 ? 1 : 0;
    if (plugin::shapeOf(setting) == plugin::Shape::Choice) {
        const std::vector<int32_t> choices = plugin::choicesOf(setting);
        // The nearest choice wins: with 4 choices, 0.5 gives lround(1.5) = 2, the third one.
        return choices[static_cast<size_t>(std::lround(x * double(choices.size() - 1)))];
    }
    const PutRange r = plugin::putRange(setting, width, height);
    // Subtracted as doubles, since hi - lo can overflow int32_t. For -100 .. 100, 0.25 gives -100
    // + llround(50) = -50.
    const double span = double(r.hi) - double(r.lo);
    return static_cast<int32_t>(int64_t{r.lo} + std::llround(x * span));
}

double doubleOfSetting(const SettingDef& setting, int32_t stored, int32_t width, int32_t height) {
    if (plugin::shapeOf(setting) == plugin::Shape::Switch) return stored != 0 ? 1.0 : 0.0;
    if (plugin::shapeOf(setting) == plugin::Shape::Choice) {
        const std::vector<int32_t> choices = plugin::choicesOf(setting);
        const auto it = std::find(choices.begin(), choices.end(), stored);
        // A stored value outside the list reads as the first choice; a single choice would divide
        // by zero below.
        if (it == choices.end() || choices.size() < 2) return 0.0;
        return double(it - choices.begin()) / double(choices.size() - 1);
    }
    const PutRange r = plugin::putRange(setting, width, height);
    // A range of one value has no span to divide by.
    if (r.hi <= r.lo) return 0.0;
    return unit((double(stored) - double(r.lo)) / (double(r.hi) - double(r.lo)));
}

uint32_t seedOfDouble(double value) {
    // 0.5 gives 2147483647.5, rounded away from zero to 2147483648, which needs the 64-bit result
    // of llround.
    return static_cast<uint32_t>(std::llround(unit(value) * kLargestSeed));
}

// The division's error is far below half a step, so seedOfDouble gives back the same seed.
double doubleOfSeed(uint32_t seed) {
    return double(seed) / kLargestSeed;
}

int32_t settingOfColour(Colour colour) {
    const auto byte = [](float c) {
        // 0.5 becomes 127.5 and rounds to 128; out-of-range components are clamped before the cast
        // to a byte.
        return static_cast<uint8_t>(std::lround(unit(static_cast<double>(c)) * 255.0));
    };
    return plugin::colorrefOf({byte(colour.r), byte(colour.g), byte(colour.b)});
}

Colour colourOfSetting(int32_t stored) {
    const plugin::Rgb c = plugin::rgbOf(stored);
    return {float(c.r) / 255.0f, float(c.g) / 255.0f, float(c.b) / 255.0f};
}

}  // namespace zk::frei0r
