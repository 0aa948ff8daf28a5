#pragma once
// The device's local wall clock, as ticks of 100 ns since midnight, 1 January of year 1.

#include <cstdint>

namespace engine {

class Clock {
 public:
  static constexpr std::uint64_t kTicksPerSecond = 10'000'000ULL;
  // Ticks from 0001-01-01 to 1970-01-01.
  static constexpr std::uint64_t kUnixEpochTicks = 621'355'968'000'000'000ULL;
  static std::uint64_t NowTicks();
  // Tests and scripts can pin the clock; 0 returns to the real clock.
  static void SetOverride(std::uint64_t ticks);
};

// Whether a wall-clock time lies in the years 1 to 9999 (the range of a calendar date).
bool WallClockInRange(std::uint64_t ticks);

}  // namespace engine
