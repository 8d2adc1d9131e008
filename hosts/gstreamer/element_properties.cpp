/*
 * Turns a filter's property rows into GObject param specs and converts setting values between
 * GValues and the 32-bit integers the session stores. installProperties walks the rows and pairs
 * an id from propertyId with a spec from specOf, which fetches an enumeration's GType from
 * enumType. The same ids come back in the element's property calls, where settingFromValue and
 * settingToValue read or write the GValue by the setting's shape. That shape has to match the kind
 * of the row the spec was made from, or the GValue accessor meets the wrong type.
 */
#include "hosts/gstreamer/element_properties.h"

#include <gst/gst.h>

#include <list>
#include <map>
#include <mutex>
#include <vector>

#include "core/colorref.h"

namespace zk::gst {
namespace {

// One GEnum type per enumeration of the type library ("GstZkefxMovieColors"),
// with the values a put keeps: the card's readable title as the value's name,
// its plain nick ("luminance") as the nick.
GType enumType(const plugin::ElementProperty& p) {
    static std::mutex mutex;
    static std::map<std::string, GType, std::less<>> types;
    // GLib keeps the value tables of registered types for the process.
    static std::list<std::vector<GEnumValue>> tables;
    // GLib refuses a second registration of a type name, so lookup and registration happen under
    // one lock. Filters that share an enumeration then get the same GType.
    std::lock_guard lock(mutex);
    if (auto it = types.find(p.enumType); it != types.end()) return it->second;
    // A list never moves its elements, so earlier tables stay where GLib points when later ones
    // are added. The vector itself may still reallocate, so it has to be complete before its data
    // pointer is registered.
    std::vector<GEnumValue>* values = &tables.emplace_back();
    for (const EnumConstant& c : p.choices) {
        const std::string number = std::to_string(c.value);
        // A missing title or nick falls back to the constant's name, and a missing name to the
        // number: a constant of value 3 with no texts gets "3" for both.
        const std::string name(c.title.empty() ? c.name : c.title);
        const std::string nick(c.nick.empty() ? c.name : c.nick);
        values->push_back({static_cast<gint>(c.value),
                           g_intern_string(name.empty() ? number.c_str() : name.c_str()),
                           g_intern_string(nick.empty() ? number.c_str() : nick.c_str())});
    }
    // GLib reads the table up to an entry of zeros, so this one has to come last.
    values->push_back({0, nullptr, nullptr});
    const GType type = g_enum_register_static(g_intern_string(p.enumType.c_str()), values->data());
    types.emplace(p.enumType, type);
    return type;
}

// The mutable flags tell applications in which states a change is meant to be made; nothing here
// enforces them. The controllable flag is what lets a control binding attach, whose values
// beforeTransform then applies.
GParamFlags flagsOf(const plugin::ElementProperty& p) {
    int flags = G_PARAM_READWRITE;
    flags |= p.whilePlaying ? GST_PARAM_MUTABLE_PLAYING : GST_PARAM_MUTABLE_READY;
    if (p.controllable) flags |= GST_PARAM_CONTROLLABLE;
    return static_cast<GParamFlags>(flags);
}

// Each default must lie within lo and hi, because GLib rejects a spec whose default is out of
// range. The returned spec is floating and is taken over by the class that installs it.
GParamSpec* specOf(const plugin::ElementProperty& p) {
    const char* name = g_intern_string(p.name.c_str());
    const char* nick = g_intern_string(p.title.c_str());
    const char* blurb = g_intern_string(p.blurb.c_str());
    const GParamFlags flags = flagsOf(p);
    switch (p.kind) {
        case plugin::ElementKind::Boolean:
            return g_param_spec_boolean(name, nick, blurb, p.defaultValue != 0, flags);
        case plugin::ElementKind::Integer:
            return g_param_spec_int(name, nick, blurb, static_cast<gint>(p.lo),
                                    static_cast<gint>(p.hi), static_cast<gint>(p.defaultValue),
                                    flags);
        case plugin::ElementKind::Unsigned:
        case plugin::ElementKind::Colour:
            return g_param_spec_uint(name, nick, blurb, static_cast<guint>(p.lo),
                                     static_cast<guint>(p.hi), static_cast<guint>(p.defaultValue),
                                     flags);
        case plugin::ElementKind::Enumeration:
            // GLib also demands that the default is one of the registered values, so p.choices has
            // to contain it.
            return g_param_spec_enum(name, nick, blurb, enumType(p),
                                     static_cast<gint>(p.defaultValue), flags);
        case plugin::ElementKind::FileName:
            return g_param_spec_string(name, nick, blurb, nullptr, flags);
    }
    return nullptr;
}

// Rows that are not settings get their id from their role, and their field is not read.
guint propertyId(const FilterDescriptor& d, const plugin::ElementProperty& p) {
    switch (p.role) {
        case plugin::ElementRole::Setting:
            break;
        case plugin::ElementRole::Seed:
            return seedPropertyId(d);
        case plugin::ElementRole::Threads:
            return threadsPropertyId(d);
        case plugin::ElementRole::PassGray:
            return passGrayPropertyId(d);
        case plugin::ElementRole::MapLocation:
            return mapPropertyId(d);
    }
    return settingPropertyId(p.field);
}

}  // namespace

guint seedPropertyId(const FilterDescriptor& d) {
    // Settings take ids 1 to fieldCount, so the four extras follow without overlap. With 5 fields
    // the settings are 1 to 5, seed 6, the map 7, threads 8 and pass-gray 9.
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
    for (const plugin::ElementProperty& p : plugin::elementProperties(filter))
        g_object_class_install_property(klass, propertyId(filter.descriptor(), p), specOf(p));
}

// Colours change representation here and change back in settingToValue, so the two switches have
// to be kept in step.
int32_t settingFromValue(const SettingDef& setting, const GValue* value) {
    switch (plugin::shapeOf(setting)) {
        case plugin::Shape::Switch:
            return g_value_get_boolean(value) ? 1 : 0;
        case plugin::Shape::Number:
            return g_value_get_int(value);
        case plugin::Shape::Choice:
            return g_value_get_enum(value);
        case plugin::Shape::Colour:
            return colorrefOfRgb(g_value_get_uint(value));
    }
    return 0;
}

// A switch reads as TRUE for any nonzero stored value; writing that TRUE back stores 1.
void settingToValue(const SettingDef& setting, int32_t stored, GValue* value) {
    switch (plugin::shapeOf(setting)) {
        case plugin::Shape::Switch:
            return g_value_set_boolean(value, stored != 0);
        case plugin::Shape::Number:
            return g_value_set_int(value, stored);
        case plugin::Shape::Choice:
            return g_value_set_enum(value, stored);
        case plugin::Shape::Colour:
            return g_value_set_uint(value, rgbOfColorref(stored));
    }
}

}  // namespace zk::gst
