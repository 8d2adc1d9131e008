#include "hosts/cli/arguments.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <string_view>

#include "core/frame.h"
#include "hosts/cli/errors.h"

extern "C" {
#include <libavutil/imgutils.h>
}

namespace zk::cli {
namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// A decimal integer in the 32-bit range.
std::optional<int32_t> parseDecimal(std::string_view text) {
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    int32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<int32_t> parseInteger(std::string_view text) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        uint32_t value = 0;
        const auto [end, ec] =
            std::from_chars(text.data() + 2, text.data() + text.size(), value, 16);
        if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
        return static_cast<int32_t>(value);
    }
    return parseDecimal(text);
}

std::optional<bool> parseBoolean(std::string_view text) {
    const std::string word = lower(text);
    if (word == "1" || word == "true") return true;
    if (word == "0" || word == "false") return false;
    return std::nullopt;
}

PropertyStep parseSetting(const std::string& text) {
    const size_t eq = text.find('=');
    if (eq == std::string::npos || eq == 0)
        throw UsageError("--set " + text + ": expected PROPERTY=VALUE");
    return {text.substr(0, eq), text.substr(eq + 1)};
}

// Each edge put clamps against the stored opposite edge. Putting Right before
// Left (and Bottom before Top) yields the rectangle from any stored area: the
// first put leaves a valid pair whose left edge lies below the new right edge.
std::vector<PropertyStep> parseArea(const std::string& text) {
    std::string edges[4];
    std::string_view rest = text;
    for (int i = 0; i < 4; ++i) {
        const size_t comma = rest.find(',');
        const std::string_view part = rest.substr(0, comma);
        if (!parseDecimal(part) || (i < 3) == (comma == std::string_view::npos))
            throw UsageError("--area " + text + ": expected LEFT,TOP,RIGHT,BOTTOM in pixels");
        edges[i] = std::string(part);
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    }
    return {{"Right", edges[2]},
            {"Bottom", edges[3]},
            {"Left", edges[0]},
            {"Top", edges[1]},
            {"EffectAreaEnabled", "1"}};
}

std::pair<int32_t, int32_t> parseSize(const std::string& text) {
    const size_t x = text.find_first_of("xX");
    const auto bad = [&](const std::string& why) {
        return UsageError("--size " + text + ": " + why);
    };
    if (x == std::string::npos) throw bad("expected WIDTHxHEIGHT");
    const std::optional<int32_t> w = parseDecimal(std::string_view(text).substr(0, x));
    const std::optional<int32_t> h = parseDecimal(std::string_view(text).substr(x + 1));
    if (!w || !h) throw bad("expected WIDTHxHEIGHT");
    if (*w <= 0 || *h <= 0) throw bad("width and height must be positive");
    if (av_image_check_size(static_cast<unsigned>(*w), static_cast<unsigned>(*h), 0, nullptr) < 0 ||
        !makeFrameLayout(*w, *h, 24).layout)
        throw bad("frame too large");
    return {*w, *h};
}

}  // namespace zk::cli
