#pragma once
// A float's bits and back, as std::bit_cast gives them, on standard libraries without it (the
// browser build's libc++ 13).

#include <cstdint>
#include <cstring>

namespace engine {

inline std::uint32_t FloatBits(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

inline float BitsFloat(std::uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace engine
