/*
 * Finds the end of a request head and pulls out what admission needs: the Host value and the
 * query's token. parseRequestHead works on views into the caller's bytes, cutting off the request
 * line and then one header after another, and copies just the values it returns. The query goes
 * through findToken, which decodes names and values with decodeQueryValue.
 */
#include "hosts/studio/request_head.h"

#include <cctype>

#include "core/settings_table.h"

namespace zk::studio {
namespace {

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The first "token" parameter of a query ("a=1&token=...&b").
void findToken(std::string_view query, RequestHead& head) {
    while (!query.empty()) {
        const size_t end = query.find('&');
        const std::string_view pair = query.substr(0, end);
        query.remove_prefix(end == std::string_view::npos ? query.size() : end + 1);
        const size_t equals = pair.find('=');
        // The name is decoded before it is compared, so "%74oken=x" counts as a token too. Without
        // '=', substr takes the whole pair as the name.
        if (decodeQueryValue(pair.substr(0, equals)) != "token") continue;
        head.hasToken = true;
        head.token =
            equals == std::string_view::npos ? "" : decodeQueryValue(pair.substr(equals + 1));
        return;
    }
}

}  // namespace

std::optional<size_t> requestHeadLength(std::string_view bytes) {
    const size_t end = bytes.find("\r\n\r\n");
    if (end == std::string_view::npos) return std::nullopt;
    // For "GET / HTTP/1.1\r\n\r\n" the match is at 14 and the length is 18.
    return end + 4;
}

std::string decodeQueryValue(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 &&
                   hexDigit(text[i + 2]) >= 0) {
            // "%2F" gives 2 * 16 + 15 = 47, a slash. A '%' without two hex digits after it is kept
            // as it stands.
            out += static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::optional<RequestHead> parseRequestHead(std::string_view head) {
    const std::optional<size_t> length = requestHeadLength(head);
    if (!length) return std::nullopt;
    // Dropping the blank line's own CRLF leaves each line ended by one, so the searches below
    // cannot miss and the loop ends exactly on empty.
    head = head.substr(0, *length - 2);  // every line keeps its CRLF

    const size_t lineEnd = head.find("\r\n");
    const std::string_view line = head.substr(0, lineEnd);
    head.remove_prefix(lineEnd + 2);
    const size_t firstBlank = line.find(' ');
    const size_t lastBlank = line.rfind(' ');
    if (firstBlank == std::string_view::npos || firstBlank == 0 || lastBlank == firstBlank)
        return std::nullopt;
    const std::string_view target = line.substr(firstBlank + 1, lastBlank - firstBlank - 1);
    // With the check above this demands exactly two blanks: adjacent ones give an empty target, a
    // third one lands inside the target.
    if (target.empty() || target.find(' ') != std::string_view::npos ||
        !line.substr(lastBlank + 1).starts_with("HTTP/1."))
        return std::nullopt;

    RequestHead parsed;
    if (const size_t question = target.find('?'); question != std::string_view::npos)
        findToken(target.substr(question + 1), parsed);

    int hosts = 0;
    while (!head.empty()) {
        const size_t end = head.find("\r\n");
        const std::string_view header = head.substr(0, end);
        head.remove_prefix(end + 2);
        const size_t colon = header.find(':');
        if (colon == std::string_view::npos || colon == 0) return std::nullopt;
        if (!equalsIgnoringCase(header.substr(0, colon), "Host")) continue;
        // Two Host headers would leave open which one the admission check judged, so the head is
        // rejected even when both agree.
        if (++hosts > 1) return std::nullopt;
        parsed.host = std::string(trimBlanks(header.substr(colon + 1)));
    }
    if (hosts != 1) return std::nullopt;
    return parsed;
}

}  // namespace zk::studio
