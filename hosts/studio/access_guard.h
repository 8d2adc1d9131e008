#pragma once
// Who may talk to the studio: only a browser on this machine that was handed
// the address with its token. The token is drawn from the operating system's
// random source; the Host header must name the loopback address and the
// server's port, so that a page of another site whose name was made to point
// at 127.0.0.1 (DNS rebinding) is refused even before the token is looked at.

#include <string>
#include <string_view>

namespace zk::studio {

// 128 random bits as 32 lower-case hexadecimal digits. Throws std::runtime_error
// when the random source cannot be read.
std::string makeToken();

// Compares in time that depends only on the lengths, so that the answer time
// does not tell how much of a guess was right.
bool tokensEqual(std::string_view given, std::string_view expected);

// True for "127.0.0.1:PORT" and "localhost:PORT" (any case) with this port.
bool isLoopbackHost(std::string_view hostHeader, int port);

}  // namespace zk::studio
