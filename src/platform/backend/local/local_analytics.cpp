#include "platform/backend/local/local_analytics.h"

#include <sys/stat.h>

#include <algorithm>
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
  if (folder.empty() || leftAlone_) return;
  const std::string path = folder + "/" + kFileName;
  std::string why;
  if (AppendKeepingNewest(path, Line(engine::Clock::NowTicks(), name, version_), kMaxBytes, &why) ==
      AppendResult::kLeftAlone) {
    // Said once: nothing more goes there this run, whatever becomes of the file.
    leftAlone_ = true;
    engine::Log::Write("Analytics: " + path + " is left as it is (" + why +
                       "); no events are written this run");
  }
}

AppendResult AppendKeepingNewest(const std::string& path, std::string_view line,
                                 std::size_t max_bytes, std::string* why) {
  auto set_why = [&](std::string text) {
    if (why != nullptr) *why = std::move(text);
  };
  // A link is never followed: what it names may be any file of anyone's, and the rewrite below
  // would replace it.
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    set_why("it is a link");
    return AppendResult::kLeftAlone;
  }
  // Only the newest half is ever kept, so that much of the end is all that is read.
  engine::file::ReadResult old = engine::file::ReadTail(path, max_bytes);
  std::vector<std::uint8_t> bytes;
  switch (old.status) {
    case engine::file::ReadStatus::Missing:
      break;
    case engine::file::ReadStatus::Ok:
      bytes = std::move(old.bytes);
      if (old.tail) {
        // The first line read is most likely cut: it goes with the older half.
        auto newline = std::find(bytes.begin(), bytes.end(), std::uint8_t{'\n'});
        bytes.erase(bytes.begin(), newline == bytes.end() ? newline : newline + 1);
      }
      if (!bytes.empty() && bytes.back() != '\n') bytes.push_back('\n');
      break;
    case engine::file::ReadStatus::NotRegular:
    case engine::file::ReadStatus::Unreadable:
    case engine::file::ReadStatus::TooLarge:
      set_why(old.reason);
      return AppendResult::kLeftAlone;
  }
  bytes.insert(bytes.end(), line.begin(), line.end());
  bytes.push_back('\n');
  // A file that had grown past the limit by other means is brought down as one that reached it.
  if ((old.tail || bytes.size() > max_bytes) && bytes.size() > max_bytes / 2) {
    // Keep the newest lines that fit in half the limit.
    std::size_t cut = bytes.size() - max_bytes / 2;
    while (cut < bytes.size() && bytes[cut - 1] != '\n') ++cut;
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
  }
  std::string failure;
  if (!engine::file::WriteAtomic(path, bytes, &failure)) {
    engine::Log::Write("Analytics: cannot write " + path);
    set_why(failure);
    return AppendResult::kFailed;
  }
  return AppendResult::kWritten;
}

}  // namespace backend
