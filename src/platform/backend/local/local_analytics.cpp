#include "platform/backend/local/local_analytics.h"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <vector>

#include "platform/engine/clock.h"
#include "platform/engine/log.h"
#include "platform/engine/storage.h"

namespace backend {
namespace {

// "YYYY-MM-DDTHH:MM:SS" from wall-clock ticks: the local time with no zone, as the clock keeps it.
std::string IsoLocal(std::uint64_t ticks) {
  const std::uint64_t seconds = ticks / engine::Clock::kTicksPerSecond;
  // Days since 0001-01-01 to a civil date (proleptic Gregorian), by 400-year eras.
  std::int64_t days = static_cast<std::int64_t>(seconds / 86400);
  const auto in_day = static_cast<int>(seconds % 86400);
  // Shift to days since 0000-03-01, so that a leap day ends its year.
  days += 306;
  const std::int64_t era = days / 146097;
  const auto doe = static_cast<int>(days - era * 146097);
  const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int mp = (5 * doy + 2) / 153;
  const int day = doy - (153 * mp + 2) / 5 + 1;
  const int month = mp < 10 ? mp + 3 : mp - 9;
  const auto year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", year, month, day, in_day / 3600,
                in_day / 60 % 60, in_day % 60);
  return text;
}

}  // namespace

std::string LocalAnalytics::Line(std::uint64_t ticks, std::string_view event,
                                 std::string_view version) {
  nlohmann::ordered_json j;
  j["time"] = IsoLocal(ticks);
  j["event"] = event;
  j["version"] = version;
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void LocalAnalytics::LogEvent(const std::string& name) {
  const std::string& folder = engine::Storage::persistentDataPath();
  if (folder.empty()) return;
  AppendKeepingNewest(folder + "/" + kFileName, Line(engine::Clock::NowTicks(), name, version_),
                      kMaxBytes);
}

bool AppendKeepingNewest(const std::string& path, std::string_view line, std::size_t max_bytes) {
  std::vector<std::uint8_t> bytes;
  if (engine::file::Exists(path)) {
    // A file that cannot be read (or grew far beyond what this writes) starts over: it holds
    // nothing the game needs.
    if (auto old = engine::file::ReadAll(path, 2 * max_bytes + 4096)) bytes = std::move(*old);
    if (!bytes.empty() && bytes.back() != '\n') bytes.push_back('\n');
  }
  bytes.insert(bytes.end(), line.begin(), line.end());
  bytes.push_back('\n');
  if (bytes.size() > max_bytes) {
    // Keep the newest lines that fit in half the limit.
    std::size_t cut = bytes.size() - max_bytes / 2;
    while (cut < bytes.size() && bytes[cut - 1] != '\n') ++cut;
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
  }
  if (!engine::file::WriteAtomic(path, bytes)) {
    engine::Log::Write("Analytics: cannot write " + path);
    return false;
  }
  return true;
}

}  // namespace backend
