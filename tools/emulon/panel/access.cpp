/*
 * Creates the panel's token and judges the Host and Authorization headers against values the
 * caller passes in; no state is kept here.
 */
#include "access.h"

#include <cctype>
#include <stdexcept>

#include "system_services.h"

namespace emulon::panel {

namespace {

constexpr std::size_t kTokenBytes = 16;
constexpr std::string_view kBearer = "Bearer ";

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // The casts matter: std::tolower is undefined for negative char values other than EOF.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

std::string newToken() {
    uint8_t bytes[kTokenBytes];
    if (!systemRandomBytes(bytes, sizeof bytes)) throw std::runtime_error("the system's random generator failed");
    static const char kHex[] = "0123456789abcdef";
    std::string token;
    // High half first: byte 0x3f becomes "3f".
    for (uint8_t byte : bytes) {
        token += kHex[byte >> 4];
        token += kHex[byte & 0xf];
    }
    return token;
}

bool carriesToken(std::string_view authorization, std::string_view token) {
    if (authorization.substr(0, kBearer.size()) != kBearer) return false;
    const std::string_view given = authorization.substr(kBearer.size());
    // Every character of the token is compared, whatever the length given.
    unsigned difference = given.size() == token.size() ? 0u : 1u;
    // Differences gather in one value instead of ending the loop. A short text is padded with
    // zeros, but its length has already set difference to 1.
    for (std::size_t i = 0; i < token.size(); ++i) {
        const char offered = i < given.size() ? given[i] : '\0';
        difference |= static_cast<unsigned char>(offered ^ token[i]);
    }
    return difference == 0;
}

bool namesServer(std::string_view host, const std::string& address, uint16_t port) {
    const std::string suffix = ":" + std::to_string(port);
    // The port is required, and "<=" also refuses a host with nothing before the colon.
    if (host.size() <= suffix.size() || host.substr(host.size() - suffix.size()) != suffix) return false;
    const std::string_view name = host.substr(0, host.size() - suffix.size());
    // Only an IPv6 address contains a colon: "::1" on port 8080 must arrive as "[::1]:8080".
    const bool ipv6 = address.find(':') != std::string::npos;
    return sameIgnoringCase(name, "localhost") || (ipv6 ? name == "[" + address + "]" : name == address);
}

}  // namespace emulon::panel
