#pragma once
// Balances and counters stop at the 32-bit limits instead of wrapping (signed overflow is
// undefined in C++, and a wrapped balance would turn a rich player poor).

#include <cstdint>
#include <limits>

inline int SaturatingAdd(int a, std::int64_t b) {
  std::int64_t r = static_cast<std::int64_t>(a) + b;
  if (r > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (r < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(r);
}

inline void AddSaturating(int& target, std::int64_t amount) {
  target = SaturatingAdd(target, amount);
}
