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
  // Appends the event's line (a write failure is logged and the event is dropped). A file that
  // is not the game's to write (see AppendKeepingNewest) is left alone for the rest of the run.
  void LogEvent(const std::string& name) override;

  // The line for an event at a wall-clock time (100 ns ticks since 0001-01-01, local), without
  // its newline.
  static std::string Line(std::uint64_t ticks, std::string_view event, std::string_view version);

 private:
  std::string version_;
  bool leftAlone_ = false;
};

enum class AppendResult {
  kWritten,
  kLeftAlone,  // a link, something that is no regular file, or a file that cannot be read
  kFailed,     // the write failed (a full disk); the file is as it was
};

// Appends `line` and a newline to the file at `path` (created when missing); when the result is
// longer than `max_bytes`, the older lines are dropped until at most half of `max_bytes` is
// left, cut at a line: the newer half stays, however long the file had grown. The file is
// rewritten whole and atomically. Only a file of the game's own is written: a link (its target
// may be anyone's), a folder, a FIFO or a file that cannot be read is left as it is (the reason
// in why). Logged when it is not written.
AppendResult AppendKeepingNewest(const std::string& path, std::string_view line,
                                 std::size_t max_bytes, std::string* why = nullptr);

}  // namespace backend
