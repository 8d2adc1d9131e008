// Writes the filters' help pages, one HTML page per effect under
// OUTDIR/Filters/, named as the help lookup names them (the filter's display
// name cleaned, ".htm"): what the filter does, what each control of its page
// does, and each setting with its range and default, all from the cards.
//
//   zk_make_help_pages OUTDIR

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/colorref.h"
#include "effects/effect_cards.h"
#include "module/pages/help_names.h"

namespace {

// Each character is looked at once, so the ampersand of an entity just added is not escaped again.
// UTF-8 text passes unharmed, since its multi-byte sequences contain no ASCII bytes.
std::string escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// A control's caption as people read it: without the mnemonic marks.
std::string caption(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A mark is dropped when another character follows it, so "&Apply" gives "Apply". In
        // "Black && White" the first mark is kept because a second follows, and the second is
        // dropped because a space follows, which leaves "Black & White".
        if (text[i] == '&' && i + 1 < text.size() && text[i + 1] != '&') continue;
        out += text[i];
    }
    return out;
}

// The first entry with the id wins. An empty answer means there is no help, and pageOf then leaves
// the control out.
std::string_view helpText(const zk::EffectCard& card, int id) {
    for (const zk::win::StringEntry& e : card.strings)
        if (e.id == id) return e.text;
    return {};
}

// The values a put keeps, W and H standing for the frame's width and height.
std::string rangeOf(const zk::SettingDef& s) {
    using zk::PutRule;
    auto span = [](std::string lo, std::string hi) { return lo + " to " + hi; };
    // pageOf adds these texts without escaping them, which lets the minus signs be HTML entities;
    // a new text here must be valid HTML as it stands.
    switch (s.put) {
        case PutRule::Bool:
            return "on or off";
        case PutRule::Any:
            return "a colour, #RRGGBB";
        case PutRule::Range:
            return span(std::to_string(s.lo), std::to_string(s.hi));
        case PutRule::EdgeLeft:
            return "0 to W &minus; 1, left of Right";
        case PutRule::EdgeTop:
            return "0 to H &minus; 1, above Bottom";
        case PutRule::EdgeRight:
            return "1 to W, right of Left";
        case PutRule::EdgeBottom:
            return "1 to H, below Top";
        case PutRule::OffsetX:
            return "1 &minus; W to W &minus; 1";
        case PutRule::OffsetY:
            return "1 &minus; H to H &minus; 1";
        case PutRule::UpToHeight:
            return span(std::to_string(s.lo), "H");
        default: {
            std::string values;
            // The separator goes before each value but the first: 1, 2 and 4 give "one of 1, 2,
            // 4".
            for (int32_t v : s.allowed) values += (values.empty() ? "" : ", ") + std::to_string(v);
            return "one of " + values;
        }
    }
}

// The default is held as a number whatever the setting's type, so the type picks the spelling: a
// Bool holding 0 reads "off", a colour goes through colourText, and the rest are printed in
// decimal.
std::string defaultOf(const zk::SettingDef& s) {
    if (s.type == zk::SettingType::Bool) return s.defaultValue ? "on" : "off";
    if (s.isColour()) return zk::colourText(s.defaultValue);
    return std::to_string(s.defaultValue);
}

std::string pageOf(const zk::EffectCard& card) {
    const zk::FilterDescriptor& d = card.descriptor;
    std::string html = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    html += "<title>" + escaped(d.displayName) + "</title>\n";
    html +=
        "<style>body{font-family:sans-serif;max-width:50em;margin:2em auto;line-height:1.4}"
        "table{border-collapse:collapse}td,th{border:1px solid #bbb;padding:.3em .6em;"
        "text-align:left;vertical-align:top}</style>\n</head>\n<body>\n";
    html += "<h1>" + escaped(d.displayName) + "</h1>\n<p>" + escaped(card.summary) + "</p>\n";
    html += "<h2>The page</h2>\n<table>\n<tr><th>Control</th><th>What it does</th></tr>\n";
    const auto controls = card.dialog.controls;
    for (size_t i = 0; i < controls.size(); ++i) {
        const zk::win::ControlTemplate& c = controls[i];
        const std::string_view help = helpText(card, c.id);
        // A control skipped here can still name the next one, because the label search below reads
        // the template's controls and not the rows written.
        if (help.empty()) continue;
        // A control without a caption of its own (a slider, an edit) goes by the
        // setting it moves, else by the label before it.
        std::string label = caption(c.text);
        // Only an empty label is filled, so a caption wins over the slider's setting, and the
        // first matching slider over later ones.
        for (const zk::pages::SliderDef& slider : card.page.sliders)
            if (label.empty() && slider.id == c.id) label = std::string(slider.setting) + " slider";
        // Only the control directly before counts, and it must be a static text; the test of i
        // keeps the first control from reading before the array.
        if (label.empty() && i > 0 && controls[i - 1].windowClass == zk::win::WindowClass::Static)
            label = caption(controls[i - 1].text);
        // The last resort keeps the cell from being empty: id 1005 would read "control 1005".
        if (label.empty()) label = "control " + std::to_string(c.id);
        html += "<tr><td>";
        html += escaped(label);
        html += "</td><td>";
        html += escaped(help);
        html += "</td></tr>\n";
    }
    html += "</table>\n<h2>Settings</h2>\n<p>W and H are the frame's width and height.</p>\n";
    html +=
        "<table>\n<tr><th>Setting</th><th>What it does</th><th>Values</th>"
        "<th>Default</th></tr>\n";
    for (const zk::SettingDef& s : d.settings)
        html += "<tr><td>" + escaped(s.property) + "</td><td>" + escaped(s.description) +
                "</td><td>" + rangeOf(s) + "</td><td>" + escaped(defaultOf(s)) + "</td></tr>\n";
    html += "</table>\n</body>\n</html>\n";
    return html;
}

}  // namespace

int main(int argc, char** argv) {
    // Exit code 2 means a wrong call, 1 a page that could not be written.
    if (argc != 2) {
        std::fprintf(stderr, "usage: zk_make_help_pages OUTDIR\n");
        return 2;
    }
    const std::filesystem::path dir = std::filesystem::path(argv[1]) / "Filters";
    // An output stream does not create missing directories, so this comes before the first file. A
    // directory that already exists is accepted; a failure throws, as no error code is passed.
    std::filesystem::create_directories(dir);
    for (const zk::EffectCard* card : zk::effectCards()) {
        const std::string name = zk::pages::helpTopicName(card->descriptor.displayName);
        // Truncating replaces the page of an earlier run, and binary mode keeps the line ends as
        // pageOf wrote them.
        std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
        out << pageOf(*card);
        // A failed open leaves the stream in a failed state and the output does nothing, so this
        // test covers that case too. The run stops at the first such page, and those already
        // written stay.
        if (!out) {
            std::fprintf(stderr, "zk_make_help_pages: cannot write %s\n", (dir / name).c_str());
            return 1;
        }
    }
    return 0;
}
