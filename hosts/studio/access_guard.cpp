/*
 * Draws a random token and writes it as text, compares two tokens, and checks a Host header
 * against the loopback names and a port; the functions share no state.
 */
#include "hosts/studio/access_guard.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <stdexcept>

#include "core/settings_table.h"

namespace zk::studio {

std::string makeToken() {
    uint8_t bytes[16];
    size_t filled = 0;
    while (filled < sizeof bytes) {
        // The call may deliver fewer bytes than asked for or be interrupted by a signal, so the
        // loop goes on from what is filled.
        const ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("cannot read the system's random source");
        }
        filled += static_cast<size_t>(got);
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string token;
    for (uint8_t byte : bytes) {
        token += kDigits[byte >> 4];
        token += kDigits[byte & 15];
    }
    return token;
}

bool tokensEqual(std::string_view given, std::string_view expected) {
    if (given.size() != expected.size()) return false;
    // Collects the differing bits of all characters; leaving at the first mismatch would reveal
    // its position.
    unsigned difference = 0;
    for (size_t i = 0; i < given.size(); ++i)
        difference |=
            static_cast<unsigned char>(given[i]) ^ static_cast<unsigned char>(expected[i]);
    return difference == 0;
}

bool isLoopbackHost(std::string_view hostHeader, int port) {
    // A header without a port is refused, even for port 80.
    const size_t colon = hostHeader.rfind(':');
    if (colon == std::string_view::npos) return false;
    const std::string_view name = hostHeader.substr(0, colon);
    if (hostHeader.substr(colon + 1) != std::to_string(port)) return false;
    return name == "127.0.0.1" || equalsIgnoringCase(name, "localhost");
}

}  // namespace zk::studio
