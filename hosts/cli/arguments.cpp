/*
 * Turns option texts into checked values before any frame is processed, throwing UsageError with
 * the offending text in the message. Settings and areas become property steps that still carry
 * text, while counts and sizes become numbers. The checks run from syntax to range to limits, and
 * later ones rely on what earlier ones have ruled out.
 */
#include "hosts/cli/arguments.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>

#include "core/frame.h"
#include "hosts/cli/errors.h"
#include "hosts/cli/pixel_limit.h"
#include "hosts/common/property_value.h"

extern "C" {
#include <libavutil/imgutils.h>
}

namespace zk::cli {

using host::parseDecimal;

PropertyStep parseSetting(const std::string& text) {
    // Only the first '=' splits, so the value may contain more: "A=b=c" gives "A" and "b=c". "A="
    // gives an empty value, and "=c" is refused for want of a name.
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
        // The first three parts must end at a comma and the fourth must not. "1,2,3" fails at i =
        // 2, where no comma is left, and "1,2,3,4,5" at i = 3, where one still follows.
        if (!parseDecimal(part) || (i < 3) == (comma == std::string_view::npos))
            throw UsageError("--area " + text + ": expected LEFT,TOP,RIGHT,BOTTOM in pixels");
        edges[i] = std::string(part);
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    }
    // The loop has already parsed each edge, so these optionals hold values.
    const int32_t left = *parseDecimal(edges[0]), top = *parseDecimal(edges[1]);
    const int32_t right = *parseDecimal(edges[2]), bottom = *parseDecimal(edges[3]);
    if (left >= right || top >= bottom)
        throw UsageError("--area " + text +
                         ": the rectangle is empty (LEFT must be less than RIGHT and TOP less "
                         "than BOTTOM)");
    return {{"Right", edges[2]},
            {"Bottom", edges[3]},
            {"Left", edges[0]},
            {"Top", edges[1]},
            {"EffectAreaEnabled", "1"}};
}

int64_t parseCount(const char* option, const std::string& text) {
    std::string_view number = text;
    // from_chars takes no '+', so one is removed here; "++5" leaves "+5", which the digits test
    // refuses.
    if (!number.empty() && number[0] == '+') number.remove_prefix(1);
    int64_t value = 0;
    const bool digits = !number.empty() && std::all_of(number.begin(), number.end(),
                                                       [](char c) { return c >= '0' && c <= '9'; });
    // A number above the 64-bit range, such as 9223372036854775808, sets ec and is refused instead
    // of wrapping.
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value, 10);
    if (!digits || ec != std::errc() || end != number.data() + number.size() || value < 1)
        throw UsageError(std::string(option) + " " + text +
                         ": expected a whole number from 1 to 9223372036854775807");
    return value;
}

std::pair<int32_t, int32_t> parseSize(const std::string& text) {
    const size_t x = text.find_first_of("xX");
    const auto bad = [&](const std::string& why) {
        return UsageError("--size " + text + ": " + why);
    };
    // This has to come before the split: npos + 1 wraps to 0, so both halves of "640" would be the
    // whole text and it would read as 640x640.
    if (x == std::string::npos) throw bad("expected WIDTHxHEIGHT");
    const std::optional<int32_t> w = parseDecimal(std::string_view(text).substr(0, x));
    const std::optional<int32_t> h = parseDecimal(std::string_view(text).substr(x + 1));
    if (!w || !h) throw bad("expected WIDTHxHEIGHT");
    // Tested before the casts to unsigned below, which would turn -1 into 4294967295.
    if (*w <= 0 || *h <= 0) throw bad("width and height must be positive");
    if (av_image_check_size(static_cast<unsigned>(*w), static_cast<unsigned>(*h), 0, nullptr) < 0 ||
        !makeFrameLayout(*w, *h, 24).layout)
        throw bad("frame too large");
    requireWithinPixelLimit(*w, *h, "--size " + text, true);
    return {*w, *h};
}

}  // namespace zk::cli
