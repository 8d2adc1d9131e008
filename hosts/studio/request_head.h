#pragma once
// The head of an HTTP/1.1 request as the studio's door reads it, before any
// worker takes the connection: where the head ends, the Host header and the
// token in the query. Nothing here allocates beyond the decoded values.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zk::studio {

// The longest head the door reads; a longer one is refused.
inline constexpr size_t kMaxRequestHead = 16384;

// The length of the head (through its blank line) at the start of `bytes`, or
// nothing while the blank line has not arrived.
std::optional<size_t> requestHeadLength(std::string_view bytes);

struct RequestHead {
    std::string host;   // the Host header's value, blanks around it removed
    std::string token;  // the first "token" parameter of the query, decoded
    bool hasToken = false;
};

// Reads a complete head: "METHOD TARGET HTTP/1.x" and header lines, each ended
// by CRLF. Nothing when it is not such a head or names Host other than once.
std::optional<RequestHead> parseRequestHead(std::string_view head);

// %XX sequences and '+' (a blank) decoded, as query values are read.
std::string decodeQueryValue(std::string_view text);

}  // namespace zk::studio
