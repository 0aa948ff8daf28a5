/*
 * Converts system time to local wall-clock ticks, unless a nonzero pinned value takes its place.
 */
#include "platform/engine/clock.h"

#include <chrono>
#include <ctime>

namespace engine {
namespace {
std::uint64_t g_override = 0;
}

std::uint64_t Clock::NowTicks() {
  if (g_override != 0) return g_override;
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t t = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  auto since = duration_cast<nanoseconds>(now.time_since_epoch()).count() / 100;
  // tm_gmtoff counts seconds east of UTC: at UTC+1, 3600 adds 36,000,000,000 ticks, so the sum
  // reads as local time.
  std::int64_t local_ticks = since + static_cast<std::int64_t>(local.tm_gmtoff) * 10'000'000LL;
  return kUnixEpochTicks + static_cast<std::uint64_t>(local_ticks);
}

void Clock::SetOverride(std::uint64_t ticks) {
  g_override = ticks;
}

bool WallClockInRange(std::uint64_t ticks) {
  return ticks <= kEndOfYear9999Ticks;
}

}  // namespace engine
