#pragma once
// What the server needs of cryptography, from Debian's OpenSSL: the SHA-256 that identifies a run
// record and that a token is kept as, and tokens from the system's CSPRNG.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace server {

// Lower-case hex of the SHA-256 of the bytes.
std::string Sha256Hex(std::span<const std::uint8_t> bytes);
std::string Sha256Hex(std::string_view text);

// A new secret token: 32 bytes from OpenSSL's CSPRNG, as 64 lower-case hex digits; nullopt when
// the generator cannot be seeded (no token is better than a guessable one).
std::optional<std::string> NewToken();

// Whether text has the form of a token NewToken gives (64 lower-case hex digits).
bool LooksLikeToken(std::string_view text);

}  // namespace server
