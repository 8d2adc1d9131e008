/*
 * Builds the Python-facing texts from the settings tables. typeName, valuesText and defaultText
 * each word one aspect of a setting, settingsDoc joins them into lines, and filterDoc puts those
 * under each effect after the fixed usage text. stubText instead writes Python source, with fixed
 * parts around one constructor overload per effect. Both walk effectNames, so a new catalog entry
 * appears in each without a change here.
 */
#include "hosts/python/settings_text.h"

#include "core/colorref.h"
#include "hosts/python/effect_catalog.h"

namespace zk::py {
namespace {

// The upper bound is text so that it can name a frame size: 0 and "W - 1" give "0 .. W - 1".
std::string range(int32_t lo, const std::string& hi) {
    return std::to_string(lo) + " .. " + hi;
}

std::string str(std::string_view s) {
    return std::string(s);
}

// Colours are caught before the plain number, which would otherwise show them as a bare integer.
// An enumeration's default is given as its number.
std::string defaultText(const SettingDef& s) {
    if (s.type == SettingType::Bool) return s.defaultValue ? "True" : "False";
    if (s.isColour()) return colourText(s.defaultValue);
    return std::to_string(s.defaultValue);
}

std::string listText(std::span<const int32_t> values) {
    std::string text;
    for (const int32_t v : values) {
        if (!text.empty()) text += ", ";
        text += std::to_string(v);
    }
    return text;
}

// A raw string: its line breaks and spacing reach the reader exactly as typed. Only the effect
// lists are generated, so statements here about behaviour must be kept in step with the code by
// hand.
constexpr const char* kUsage = R"(A zkefx filter on NumPy frames.

Filter(effect, *, seed=1, threads=0, **settings)

effect is one of zkefx.effects(); settings are the effect's properties by
name (any case), as ints, bools or the strings `zkefx render --set` takes.
The filter starts from the settings table's defaults, never from or into
the user's stored settings. seed starts the random generator of the effects
that have one; threads is the number of row-slice threads (0: every
hardware thread); the output is the same for any number.

f(frame, out=None) runs one frame: an (H, W, 3) BGR or (H, W) grey uint8
array, top line first (as OpenCV stores frames). It returns a new array, or
writes into `out` (same shape) and returns it. A C-contiguous frame whose
rows are a whole number of 4-byte words long (every width divisible by 4)
goes in and out without a copy; other layouts are copied once. The first
frame connects the filter for its size, which is when settings given before
it are put (so that they clamp against the real frame); a frame of another
size reconnects it. The GIL is released while the frame is processed.

f.set(**settings) puts settings in the order given (the edges of the effect
area far edges first, so that any order reaches the area asked for) and
returns the values stored (a clamped value is also warned about);
f.get(name), f.settings,
f.area = (left, top, right, bottom) in pixels (top and bottom counted from
the picture's top) or None, f.set_map(array) (Bump Map), f.reset() (the
stream starts over: Rain and Dizzy begin again, the generators from the
seed; Aging's scratches on screen go on, as the filter's do after a stop).
)";

// Each setting adds a piece such as ", Name: int | str = ...". The leading comma is right because
// the text always follows the threads parameter. Enumerations and colours are typed as int here,
// since only Bool is told apart.
void appendStubSettings(std::string& out, const FilterDescriptor& d) {
    for (const SettingDef& s : d.settings)
        out += ", " + str(s.property) + ": " + (s.type == SettingType::Bool ? "bool" : "int") +
               " | str = ...";
}

}  // namespace

std::string typeName(const SettingDef& s) {
    switch (s.type) {
        case SettingType::Bool:
            return "bool";
        case SettingType::Int:
            return "int";
        case SettingType::Enum:
            return str(s.enumName);
    }
    // Reached only by a type value outside the enumerators above.
    return "int";
}

// The wording has to match what the filter does for each put rule, as nothing here asks the
// filter. A new rule needs its own case, or its values come out as an empty text.
std::string valuesText(const SettingDef& s) {
    const std::string width = " (W: the frame's width)";
    const std::string height = " (H: the frame's height)";
    switch (s.put) {
        case PutRule::Bool:
            return "False / True";
        case PutRule::Any:
            return s.isColour() ? "a colour: '#RRGGBB' (as --set takes it) or its COLORREF int "
                                  "0x00BBGGRR (as the interface stores it)"
                                : "any 32-bit value";
        case PutRule::Range:
            return range(s.lo, std::to_string(s.hi));
        // Left and top stop one short of the size while right and bottom start at 1, so the far
        // edges are exclusive: for a width of 640, left runs 0 .. 639 and right 1 .. 640.
        case PutRule::EdgeLeft:
            return range(0, "W - 1") + width;
        case PutRule::EdgeTop:
            return range(0, "H - 1") + height;
        case PutRule::EdgeRight:
            return range(1, "W") + width;
        case PutRule::EdgeBottom:
            return range(1, "H") + height;
        // An offset may go either way by up to one less than the size: -639 .. 639 for a width of
        // 640.
        case PutRule::OffsetX:
            return "1 - W .. W - 1" + width;
        case PutRule::OffsetY:
            return "1 - H .. H - 1" + height;
        case PutRule::UpToHeight:
            return range(s.lo, "H") + height;
        // The two list rules differ in what a value off the list does: here the old setting stays,
        // in the next case the fallback replaces it.
        case PutRule::OneOf:
            return "one of " + listText(s.allowed) + " (others leave the setting as it is)";
        case PutRule::OneOfOrFallback:
            return "one of " + listText(s.allowed) + " (others store " +
                   std::to_string(s.fallback) + ")";
    }
    return "";
}

std::string settingsDoc(const FilterDescriptor& d) {
    std::string out;
    // A Range setting from 1 to 100 with default 10 reads "Name (int, 1 .. 100, default 10):
    // description", indented by four spaces under its effect's heading.
    for (const SettingDef& s : d.settings)
        out += "    " + str(s.property) + " (" + typeName(s) + ", " + valuesText(s) + ", default " +
               defaultText(s) + "): " + str(s.description) + "\n";
    return out;
}

std::string filterDoc() {
    std::string doc = kUsage;
    for (const std::string_view name : effectNames()) {
        // The EffectEntry is a temporary, but its member is a reference to the catalog's
        // descriptor, so d stays valid after this statement.
        const FilterDescriptor& d = findEffect(name).descriptor;
        doc.append("\n").append(name).append(" (").append(d.effectName).append("):\n");
        doc += settingsDoc(d);
    }
    return doc;
}

std::string stubText() {
    // The quoted host names, separated by commas, that fill the Literal type in the stub.
    std::string names;
    for (const std::string_view name : effectNames()) {
        if (!names.empty()) names += ", ";
        names.append("\"").append(name).append("\"");
    }
    // The raw string is split around names, so the closing bracket opens the second part. Text
    // inside is Python, where indentation counts.
    std::string out = R"(# The zkefx extension module's interface, for editors and type checkers
# (written by the build from the settings tables).
from typing import Any, Literal, Sequence, overload

import numpy

EffectName = Literal[)" +
                      names + R"(]
Frame = numpy.ndarray
Area = tuple[int, int, int, int]

__version__: str

def effects() -> list[str]: ...
def describe(name: EffectName | str) -> list[dict[str, Any]]: ...

class Filter:
)";
    // One overload per effect, indented as a member of the class begun above. The Literal type of
    // effect ties each settings list to its name, which lets an editor offer just that effect's
    // keywords.
    for (const std::string_view name : effectNames()) {
        out += "    @overload\n    def __init__(self, effect: Literal[\"" + str(name) +
               "\"], *, seed: int = ..., threads: int = ...";
        appendStubSettings(out, findEffect(name).descriptor);
        out += ") -> None: ...\n";
    }
    // The general overload comes last because type checkers try overloads in order: placed first,
    // it would match every call and hide the specific ones. It serves effect names known only at
    // run time and accepts any keyword.
    out += R"(    @overload
    def __init__(self, effect: str, *, seed: int = ..., threads: int = ..., **settings: int | bool | str) -> None: ...
    def __call__(self, frame: Frame, out: Frame | None = None) -> Frame: ...
    def set(self, **settings: int | bool | str) -> dict[str, int]: ...
    def get(self, name: str) -> int: ...
    def set_map(self, map: Frame) -> None: ...
    def reset(self) -> None: ...
    @property
    def effect(self) -> str: ...
    @property
    def seed(self) -> int: ...
    @property
    def threads(self) -> int: ...
    @property
    def settings(self) -> dict[str, int]: ...
    @property
    def area(self) -> Area | None: ...
    @area.setter
    def area(self, value: Area | None) -> None: ...

class Chain:
    def __init__(self, filters: Sequence[Filter | str]) -> None: ...
    def __call__(self, frame: Frame, out: Frame | None = None) -> Frame: ...
    def reset(self) -> None: ...
    @property
    def filters(self) -> list[Filter]: ...
)";
    return out;
}

}  // namespace zk::py
