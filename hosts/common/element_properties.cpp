/*
 * Turns a filter's descriptor into the list of properties its element offers: one record per
 * setting, then the element's own. Names, titles and the names quoted inside blurbs all come from
 * kebabName, so a change to its word rule moves them together. The functions keep no state and
 * build the list anew on each call.
 */
#include "hosts/common/element_properties.h"

#include <cctype>

#include "core/colorref.h"

namespace zk::plugin {
namespace {

bool isWordChar(char c) {
    // The cast matters: isalnum is undefined for a negative char, which a byte above 127 is where
    // char is signed.
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

// The description with the filter's property names in it as the element names
// them ("instead of DustDensity" → "instead of dust-density"), and the map
// handed over by SetMapBuffer as the element takes it (map-location). The first
// word stays: it starts the sentence ("Left value of the effect rectangle.").
std::string withElementNames(std::string_view text, const PluginFilter& filter) {
    const FilterDescriptor& d = filter.descriptor();
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        if (!isWordChar(text[i])) {
            out += text[i++];
            continue;
        }
        size_t end = i;
        while (end < text.size() && isWordChar(text[end])) ++end;
        const std::string_view word = text.substr(i, end - i);
        bool named = false;
        // Only a whole word equal to a property name is replaced, and at i = 0 the search is
        // skipped so that the opening word keeps its form. SetMapBuffer below is replaced at any
        // position.
        if (i > 0)
            for (const SettingDef& s : d.settings) named = named || s.property == word;
        if (filter.hasMap() && word == "SetMapBuffer")
            out += "map-location";
        else
            out += named ? kebabName(word) : std::string(word);
        i = end;
    }
    return out;
}

// "MOVIE_COLORS" → "GstZkefxMovieColors".
std::string enumTypeName(std::string_view enumName) {
    std::string name = "GstZkefx";
    bool upper = true;
    for (const char c : enumName) {
        if (c == '_') {
            upper = true;
            continue;
        }
        // The first letter of each word is copied as it stands and the others are lowered, so the
        // capitals of the type name come from an enum name written in capitals.
        name += upper ? c : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        upper = false;
    }
    return name;
}

// "DustColorType" → "Dust color type".
std::string titleOf(std::string_view property) {
    // Going through kebabName gives the title the same word breaks as the name: "XOffset" becomes
    // "x-offset" and then "X offset".
    std::string title = kebabName(property);
    for (char& c : title)
        if (c == '-') c = ' ';
    if (!title.empty())
        title[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(title[0])));
    return title;
}

// "0x101010": a stored COLORREF as the element's colour properties write it.
std::string colourHex(int32_t colorref) {
    // The first character of colourText's result is dropped and 0x put in its place, so that text
    // must not be empty.
    return "0x" + colourText(colorref).substr(1);
}

ElementProperty settingProperty(const PluginFilter& filter, int field) {
    const SettingDef& s = filter.descriptor().settings[field];
    // The role stays at its default, Setting, and lo at 0 except for numbers. An enumeration
    // leaves hi at 0 as well, since its valid values are the choices.
    ElementProperty p;
    p.field = field;
    p.name = kebabName(s.property);
    p.title = titleOf(s.property);
    p.blurb = withElementNames(s.description, filter);
    p.whilePlaying = p.controllable = true;
    p.defaultValue = s.defaultValue;
    switch (shapeOf(s)) {
        case Shape::Switch:
            p.kind = ElementKind::Boolean;
            p.hi = 1;
            break;
        case Shape::Number: {
            p.kind = ElementKind::Integer;
            const PutRange r = s.hostRange();
            p.lo = r.lo;
            p.hi = r.hi;
            break;
        }
        case Shape::Choice:
            p.kind = ElementKind::Enumeration;
            p.enumType = enumTypeName(s.enumName);
            p.choices = namedChoicesOf(filter, s);
            break;
        case Shape::Colour:
            p.kind = ElementKind::Colour;
            p.hi = 0xFFFFFF;
            // A COLORREF has red in the low byte and the property has it in the high one, so the
            // default must be converted: stored 0x0000FF is 0xFF0000 here. The blurb text starts
            // from the stored value for the same colour.
            p.defaultValue = rgbOfColorref(s.defaultValue);
            p.blurb += " As 0xRRGGBB, red in the high byte (0xff0000 is red); default " +
                       colourHex(s.defaultValue) + ".";
            break;
    }
    return p;
}

// A property of the element's own, changeable in the NULL and READY states.
ElementProperty extra(ElementRole role, std::string name, std::string title, std::string blurb,
                      ElementKind kind, int64_t hi, int64_t defaultValue) {
    // What is not set here keeps its default: field is -1, lo is 0, and both whilePlaying and
    // controllable are false.
    ElementProperty p;
    p.role = role;
    p.name = std::move(name);
    p.title = std::move(title);
    p.blurb = std::move(blurb);
    p.kind = kind;
    p.hi = hi;
    p.defaultValue = defaultValue;
    return p;
}

}  // namespace

// Puts a dash before a capital that starts a word and lowers everything. "RGBColor" gives
// "rgb-color", as only the C of the run has a lower-case letter after it; "OffsetXY" gives
// "offset-xy". A digit never starts a word: "Color2Type" becomes "color2-type".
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

std::vector<ElementProperty> elementProperties(const PluginFilter& filter) {
    std::vector<ElementProperty> all;
    // Settings go in first and in field order, so a setting's position in the list equals its
    // field index; the properties added below must stay behind them.
    for (int field = 0; field < filter.descriptor().fieldCount(); ++field)
        all.push_back(settingProperty(filter, field));
    if (filter.hasGenerator)
        all.push_back(extra(ElementRole::Seed, "seed", "Seed",
                            "Starting state of the random generator, taken when the stream "
                            "starts (as zkefx render --seed).",
                            ElementKind::Unsigned, 4294967295, 1));
    all.push_back(extra(ElementRole::Threads, "n-threads", "Threads",
                        "Maximum number of threads for each frame's row slices (0: as many as "
                        "the machine has, 1: the streaming thread alone); the elements of a "
                        "process share them.",
                        ElementKind::Unsigned, kElementMaxThreads, 0));
    all.push_back(extra(ElementRole::PassGray, "pass-gray", "Pass gray",
                        "Also take GRAY8 frames, which go through unchanged (the effects work on "
                        "colour); off, a grey source is converted to colour first and the effect "
                        "applies.",
                        ElementKind::Boolean, 1, 0));
    if (filter.hasMap()) {
        all.push_back(extra(ElementRole::MapLocation, "map-location", "Map location",
                            "Image file whose first frame is the height map (as zkefx render "
                            "--map); switches use-buffer on.",
                            ElementKind::FileName, 0, 0));
        // extra() leaves the property fixed during playback, so the exception is made here. It
        // stays out of control bindings, because controllable remains false.
        all.back().whilePlaying = true;
    }
    return all;
}

}  // namespace zk::plugin
