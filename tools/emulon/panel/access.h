// Who may use the panel: a client that names this server in its Host header
// (so that a page from another name, made to resolve here, is refused) and
// carries the token printed at start.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace emulon::panel {

// 128 random bits from the system's generator, as 32 lowercase hex digits.
std::string newToken();

// The Authorization header "Bearer TOKEN"; compares in time independent of
// where the texts differ.
bool carriesToken(std::string_view authorization, std::string_view token);

// host is ADDRESS:PORT or localhost:PORT (any letter case), where ADDRESS is
// the one listened on ([ADDRESS] for IPv6).
bool namesServer(std::string_view host, const std::string& address, uint16_t port);

}  // namespace emulon::panel
