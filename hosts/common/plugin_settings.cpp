/*
 * Turns rows of a filter's settings table into what a plugin host asks for: shapes, ranges,
 * choices and an order of puts. shapeOf classifies a setting, after which putRange serves a Number
 * and choicesOf or namedChoicesOf a Choice. The list of filters is built once and then only read;
 * the other results are worked out from the arguments on each call.
 */
#include "hosts/common/plugin_settings.h"

#include <algorithm>
#include <vector>

#include "core/colorref.h"

namespace zk::plugin {

std::span<const PluginFilter> pluginFilters() {
    // Built on the first call and kept for the life of the program, so spans and pointers into it
    // stay valid. Its entries point into the catalog instead of copying it.
    static const std::vector<PluginFilter> filters = [] {
        std::vector<PluginFilter> all;
        for (const catalog::Filter& c : catalog::filters())
            all.push_back({&c, c.card.summary, c.card.hasGenerator, c.card.carriesState});
        return all;
    }();
    return filters;
}

const PluginFilter* findPluginFilter(std::string_view name) {
    for (const PluginFilter& f : pluginFilters())
        if (f.name() == name) return &f;
    return nullptr;
}

Shape shapeOf(const SettingDef& setting) {
    switch (setting.type) {
        case SettingType::Bool:
            return Shape::Switch;
        case SettingType::Enum:
            return Shape::Choice;
        case SettingType::Int:
            break;
    }
    // Only Int gets here, since a colour is an integer setting told apart by isColour().
    return setting.isColour() ? Shape::Colour : Shape::Number;
}

PutRange putRange(const SettingDef& setting, int32_t width, int32_t height) {
    switch (setting.put) {
        case PutRule::EdgeLeft:
            // Left stops one short of the width and Right starts at 1, which leaves room for an
            // area one pixel wide: at width 320, Left is 0 to 319 and Right 1 to 320.
            return {0, width - 1};
        case PutRule::EdgeRight:
            return {1, width};
        case PutRule::EdgeTop:
            return {0, height - 1};
        case PutRule::EdgeBottom:
            return {1, height};
        case PutRule::OffsetX:
            // An offset leaves at least one column overlapping: at width 320 it runs from -319 to
            // 319.
            return {1 - width, width - 1};
        case PutRule::OffsetY:
            return {1 - height, height - 1};
        case PutRule::UpToHeight:
            return {setting.lo, height};
        default:
            return setting.hostRange();
    }
}

std::vector<int32_t> choicesOf(const SettingDef& setting) {
    std::vector<int32_t> choices(setting.allowed.begin(), setting.allowed.end());
    if (setting.put == PutRule::OneOfOrFallback) choices.push_back(setting.fallback);
    // With no listed values the default stands in, so the result is never empty.
    if (choices.empty()) choices.push_back(setting.defaultValue);
    std::sort(choices.begin(), choices.end());
    // unique drops only neighbouring duplicates, so the sort must come first; the fallback may
    // already be among the allowed values.
    choices.erase(std::unique(choices.begin(), choices.end()), choices.end());
    return choices;
}

std::vector<EnumConstant> namedChoicesOf(const PluginFilter& filter, const SettingDef& setting) {
    std::vector<EnumConstant> named;
    for (const int32_t value : choicesOf(setting)) {
        // Starts as a nameless constant holding the number, which stays if no constant of the card
        // matches.
        EnumConstant c{.name = {}, .value = value};
        for (const CardEnumeration& e : filter.filterClass->card.enumerations)
            if (e.name == setting.enumName)
                for (const EnumConstant& k : e.constants)
                    if (k.value == value) c = k;
        named.push_back(c);
    }
    return named;
}

std::vector<int> reachingOrder(const FilterDescriptor& descriptor) {
    auto rank = [&](int field) {
        switch (descriptor.settings[field].put) {
            case PutRule::EdgeRight:
                return 0;
            case PutRule::EdgeBottom:
                return 1;
            case PutRule::EdgeLeft:
                return 2;
            case PutRule::EdgeTop:
                return 3;
            default:
                // Marks a setting that is not an edge and so keeps its place.
                return -1;
        }
    };
    // The edges keep the table positions they hold together, reordered among
    // themselves; every other setting keeps its place.
    std::vector<int> order(descriptor.fieldCount());
    std::vector<int> edgeSlots, edges;
    for (int field = 0; field < descriptor.fieldCount(); ++field) {
        order[field] = field;
        if (rank(field) >= 0) {
            edgeSlots.push_back(field);
            edges.push_back(field);
        }
    }
    std::sort(edges.begin(), edges.end(), [&](int a, int b) { return rank(a) < rank(b); });
    // For a table of Left, Top, Right, Bottom at 0 to 3, the slots are 0, 1, 2, 3 and the sorted
    // edges 2, 3, 0, 1, so Right and Bottom are put first.
    for (size_t i = 0; i < edges.size(); ++i) order[edgeSlots[i]] = edges[i];
    return order;
}

Rgb rgbOf(int32_t colorref) {
    // The value is now 0xRRGGBB, so red is taken from bits 16 to 23 and the casts drop all higher
    // bits.
    const uint32_t rgb = rgbOfColorref(colorref);
    return {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
            static_cast<uint8_t>(rgb)};
}

int32_t colorrefOf(Rgb rgb) {
    return colorrefOfRgb(uint32_t{rgb.r} << 16 | uint32_t{rgb.g} << 8 | rgb.b);
}

}  // namespace zk::plugin
