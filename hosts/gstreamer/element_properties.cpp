#include "hosts/gstreamer/element_properties.h"

#include <gst/gst.h>

#include <algorithm>
#include <cctype>
#include <list>
#include <map>
#include <mutex>
#include <vector>

#include "module/catalog.h"

namespace zk::gst {
namespace {

constexpr GParamFlags kSettingFlags = static_cast<GParamFlags>(
    G_PARAM_READWRITE | GST_PARAM_CONTROLLABLE | GST_PARAM_MUTABLE_PLAYING);

// "MOVIE_COLORS" → "GstZkefxMovieColors": one GEnum type per enumeration of the
// type library, with the values a put keeps.
GType enumType(const SettingDef& setting) {
    static std::mutex mutex;
    static std::map<std::string, GType, std::less<>> types;
    // GLib keeps the value tables of registered types for the process.
    static std::list<std::vector<GEnumValue>> tables;
    std::lock_guard lock(mutex);
    if (auto it = types.find(setting.enumName); it != types.end()) return it->second;

    std::string typeName = "GstZkefx";
    bool upper = true;
    for (const char c : setting.enumName) {
        if (c == '_') {
            upper = true;
            continue;
        }
        typeName += upper ? c : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        upper = false;
    }
    const std::vector<int32_t> choices = plugin::choicesOf(setting);
    std::vector<GEnumValue>* values = &tables.emplace_back();
    for (const com::TypeDesc& t : catalog::typeLibrary()->types) {
        if (t.kind != TKIND_ENUM || t.name != setting.enumName) continue;
        for (const com::EnumValue& v : t.values) {
            if (std::find(choices.begin(), choices.end(), v.value) == choices.end()) continue;
            std::string nick = v.name;
            for (char& c : nick)
                c = c == '_' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            values->push_back({static_cast<gint>(v.value), g_intern_string(v.name.c_str()),
                               g_intern_string(nick.c_str())});
        }
    }
    values->push_back({0, nullptr, nullptr});
    const GType type = g_enum_register_static(g_intern_string(typeName.c_str()), values->data());
    types.emplace(std::string(setting.enumName), type);
    return type;
}

uint32_t rgbValue(int32_t colorref) {
    const plugin::Rgb c = plugin::rgbOf(colorref);
    return uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b;
}

GParamSpec* settingSpec(const SettingDef& s) {
    const std::string name = kebabName(s.property);
    const std::string blurb(s.description);
    const char* n = g_intern_string(name.c_str());
    const char* nick = g_intern_string(std::string(s.property).c_str());
    const char* b = g_intern_string(blurb.c_str());
    switch (plugin::shapeOf(s)) {
        case plugin::Shape::Switch:
            return g_param_spec_boolean(n, nick, b, s.defaultValue != 0, kSettingFlags);
        case plugin::Shape::Number: {
            const PutRange r = s.hostRange();
            return g_param_spec_int(n, nick, b, r.lo, r.hi, s.defaultValue, kSettingFlags);
        }
        case plugin::Shape::Choice:
            return g_param_spec_enum(n, nick, b, enumType(s), s.defaultValue, kSettingFlags);
        case plugin::Shape::Colour:
            return g_param_spec_uint(n, nick, b, 0, 0xFFFFFF, rgbValue(s.defaultValue),
                                     kSettingFlags);
    }
    return nullptr;
}

}  // namespace

std::string kebabName(std::string_view property) {
    std::string out;
    for (size_t i = 0; i < property.size(); ++i) {
        const auto c = static_cast<unsigned char>(property[i]);
        if (std::isupper(c) && i > 0) {
            const auto before = static_cast<unsigned char>(property[i - 1]);
            const bool nextLower = i + 1 < property.size() &&
                                   std::islower(static_cast<unsigned char>(property[i + 1]));
            // A word starts after a lower-case letter or digit, or at the last
            // capital of a run that a lower-case letter follows ("XOffset").
            if (std::islower(before) || std::isdigit(before) || nextLower) out += '-';
        }
        out += static_cast<char>(std::tolower(c));
    }
    return out;
}

guint seedPropertyId(const FilterDescriptor& d) {
    return static_cast<guint>(d.fieldCount()) + 1;
}

guint mapPropertyId(const FilterDescriptor& d) {
    return static_cast<guint>(d.fieldCount()) + 2;
}

guint threadsPropertyId(const FilterDescriptor& d) {
    return static_cast<guint>(d.fieldCount()) + 3;
}

guint passGrayPropertyId(const FilterDescriptor& d) {
    return static_cast<guint>(d.fieldCount()) + 4;
}

void installProperties(GObjectClass* klass, const plugin::PluginFilter& filter) {
    const FilterDescriptor& d = filter.descriptor();
    for (int field = 0; field < d.fieldCount(); ++field)
        g_object_class_install_property(klass, settingPropertyId(field),
                                        settingSpec(d.settings[field]));
    if (filter.hasGenerator)
        g_object_class_install_property(
            klass, seedPropertyId(d),
            g_param_spec_uint(
                "seed", "Seed",
                "Starting state of the random generator, taken when the stream "
                "starts (as zkefx render --seed)",
                0, G_MAXUINT, 1,
                static_cast<GParamFlags>(G_PARAM_READWRITE | GST_PARAM_MUTABLE_READY)));
    g_object_class_install_property(
        klass, threadsPropertyId(d),
        g_param_spec_uint("n-threads", "Threads",
                          "Maximum number of threads for each frame's row slices (0: as many "
                          "as the machine has, 1: the streaming thread alone); the elements of "
                          "a process share them",
                          0, kMaxThreads, 0,
                          static_cast<GParamFlags>(G_PARAM_READWRITE | GST_PARAM_MUTABLE_READY)));
    g_object_class_install_property(
        klass, passGrayPropertyId(d),
        g_param_spec_boolean(
            "pass-gray", "Pass gray",
            "Also take GRAY8 frames, which go through unchanged (the effects work on colour); "
            "off, a grey source is converted to colour first and the effect applies",
            FALSE, static_cast<GParamFlags>(G_PARAM_READWRITE | GST_PARAM_MUTABLE_READY)));
    if (filter.hasMap())
        g_object_class_install_property(
            klass, mapPropertyId(d),
            g_param_spec_string(
                "map-location", "Map location",
                "Image file whose first frame is the height map (as zkefx "
                "render --map); switches use-buffer on",
                nullptr, static_cast<GParamFlags>(G_PARAM_READWRITE | GST_PARAM_MUTABLE_PLAYING)));
}

int32_t settingFromValue(const SettingDef& setting, const GValue* value) {
    switch (plugin::shapeOf(setting)) {
        case plugin::Shape::Switch:
            return g_value_get_boolean(value) ? 1 : 0;
        case plugin::Shape::Number:
            return g_value_get_int(value);
        case plugin::Shape::Choice:
            return g_value_get_enum(value);
        case plugin::Shape::Colour: {
            const guint rgb = g_value_get_uint(value);
            return plugin::colorrefOf({static_cast<uint8_t>(rgb >> 16),
                                       static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb)});
        }
    }
    return 0;
}

void settingToValue(const SettingDef& setting, int32_t stored, GValue* value) {
    switch (plugin::shapeOf(setting)) {
        case plugin::Shape::Switch:
            return g_value_set_boolean(value, stored != 0);
        case plugin::Shape::Number:
            return g_value_set_int(value, stored);
        case plugin::Shape::Choice:
            return g_value_set_enum(value, stored);
        case plugin::Shape::Colour:
            return g_value_set_uint(value, rgbValue(stored));
    }
}

}  // namespace zk::gst
