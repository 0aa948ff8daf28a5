#pragma once
// The server's clock: UTC, with an offset that tests set to roll the periods over. Boards key every
// best score by its period, so a new day or week starts empty without any job running at midnight.

#include <atomic>
#include <cstdint>
#include <string>

namespace server {

enum class Period { kAll, kWeek, kDay };

// "all", "week", "day" as the API names them; nullptr-free: every Period has a name.
const char* PeriodName(Period period);
// The Period an API name stands for; false for any other text.
bool ParsePeriod(const std::string& text, Period* period);

// The keys under which a score posted at one instant is kept, one per period: "all",
// "week-2024-05-06" (the Monday the ISO week starts on) and "day-2024-05-08".
struct PeriodKeys {
  std::string all;
  std::string week;
  std::string day;
  const std::string& of(Period period) const;
};

class Clock {
 public:
  // offset_ms moves the clock from the system's real UTC time.
  explicit Clock(std::int64_t offset_ms = 0) : offset_ms_(offset_ms) {}
  // Milliseconds since 1970-01-01T00:00:00Z.
  std::int64_t NowMs() const;
  // Tests move a running server's clock.
  void SetOffsetMs(std::int64_t offset_ms) { offset_ms_.store(offset_ms); }

 private:
  std::atomic<std::int64_t> offset_ms_;
};

PeriodKeys KeysAt(std::int64_t unix_ms);

// "2024-05-08T12:34:56Z", to the second (rounded down).
std::string IsoUtc(std::int64_t unix_ms);

}  // namespace server
