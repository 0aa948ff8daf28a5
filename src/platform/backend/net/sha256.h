#pragma once
// SHA-256 of our own, for the browser build's outbox, which has no OpenSSL to digest its items
// with. The same digests as the desktop's OpenSSL (checked by a test), so an outbox file means
// the same on either.

#include <array>
#include <cstdint>
#include <span>

namespace backend::net {

std::array<std::uint8_t, 32> Sha256(std::span<const std::uint8_t> bytes);

}  // namespace backend::net
