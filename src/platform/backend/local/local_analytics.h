#pragma once
// The local analytics backend: every event becomes one JSON line in "analytics.jsonl" in the data
// folder, {"time": local time as ISO 8601, "event": name, "version": the game's version}.
// Nothing leaves the machine. Past kMaxBytes the older half of the file is dropped, so the file
// stays small however long the game is played.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/analytics.h"

namespace backend {

class LocalAnalytics : public platform::Analytics {
 public:
  static constexpr std::size_t kMaxBytes = 1u << 20;
  static constexpr const char* kFileName = "analytics.jsonl";

  explicit LocalAnalytics(std::string version) : version_(std::move(version)) {}
  // Appends the event's line (a write failure is logged and the event is dropped).
  void LogEvent(const std::string& name) override;

  // The line for an event at a wall-clock time (100 ns ticks since 0001-01-01, local), without
  // its newline.
  static std::string Line(std::uint64_t ticks, std::string_view event, std::string_view version);

 private:
  std::string version_;
};

// Appends `line` and a newline to the file at `path` (created when missing); when the result is
// longer than `max_bytes`, the older lines are dropped until at most half of `max_bytes` is
// left, cut at a line. The file is rewritten whole and atomically. False (and a log line) when it
// could not be written.
bool AppendKeepingNewest(const std::string& path, std::string_view line, std::size_t max_bytes);

}  // namespace backend
