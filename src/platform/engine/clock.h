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

// The last tick of 31 December 9999, the latest moment the clock (and a save) can name.
inline constexpr std::uint64_t kEndOfYear9999Ticks = 3'155'378'975'999'999'999ULL;

// A wall clock within the years 1 to 9999: what the game's dates can hold.
bool WallClockInRange(std::uint64_t ticks);

}  // namespace engine
