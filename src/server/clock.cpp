/*
 * Turns instants in UTC milliseconds into the period keys and timestamps the server uses. KeysAt
 * and IsoUtc both go through DayOf and Date, so they agree on where a day begins.
 */
#include "server/clock.h"

#include <chrono>
#include <cstdio>

namespace server {
namespace {

using Days = std::chrono::sys_days;

// For -1 ms the sum is -86'400'000 / 86'400'000 = -1, which is 1969-12-31; plain division would
// give day 0.
Days DayOf(std::int64_t unix_ms) {
  // Floor, not truncation: an instant before 1970 still belongs to the day it falls in.
  const std::int64_t day = (unix_ms >= 0 ? unix_ms : unix_ms - 86'399'999) / 86'400'000;
  return Days{std::chrono::days{day}};
}

std::string Date(Days day) {
  const std::chrono::year_month_day ymd{day};
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
  return text;
}

}  // namespace

const char* PeriodName(Period period) {
  switch (period) {
    case Period::kWeek:
      return "week";
    case Period::kDay:
      return "day";
    case Period::kAll:
      break;
  }
  return "all";
}

bool ParsePeriod(const std::string& text, Period* period) {
  // Matches through PeriodName, so the names stand in one place, but a new Period must be added to
  // this list too.
  for (Period p : {Period::kAll, Period::kWeek, Period::kDay}) {
    if (text == PeriodName(p)) {
      *period = p;
      return true;
    }
  }
  return false;
}

const std::string& PeriodKeys::of(Period period) const {
  switch (period) {
    case Period::kWeek:
      return week;
    case Period::kDay:
      return day;
    case Period::kAll:
      break;
  }
  return all;
}

std::int64_t Clock::NowMs() const {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() + offset_ms_;
}

// Wednesday 2024-05-08 gives (3 + 6) % 7 = 2 days back, to 2024-05-06; a Sunday goes back 6.
PeriodKeys KeysAt(std::int64_t unix_ms) {
  const Days day = DayOf(unix_ms);
  // ISO weeks start on Monday; c_encoding counts Sunday as 0.
  const unsigned since_monday = (std::chrono::weekday{day}.c_encoding() + 6) % 7;
  return {"all", "week-" + Date(day - std::chrono::days{since_monday}), "day-" + Date(day)};
}

std::string IsoUtc(std::int64_t unix_ms) {
  const Days day = DayOf(unix_ms);
  // Never negative, because DayOf rounds down: 45'296'789 ms into the day gives 12:34:56.
  const std::int64_t in_day = unix_ms - day.time_since_epoch().count() * 86'400'000;
  const auto seconds = static_cast<int>(in_day / 1000);
  char time[40];
  std::snprintf(time, sizeof time, "T%02d:%02d:%02dZ", seconds / 3600, seconds / 60 % 60,
                seconds % 60);
  return Date(day) + time;
}

}  // namespace server
