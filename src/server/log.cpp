#include "server/log.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>

namespace server::log {
namespace {

std::atomic<bool> g_enabled{true};

void Write(const char* level, const std::string& event, nlohmann::json fields) {
  if (!g_enabled.load(std::memory_order_relaxed)) return;
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  // Time, level and event first, as a reader scans the lines.
  nlohmann::ordered_json line = {{"time", ms / 1000.0}, {"level", level}, {"event", event}};
  if (fields.is_object())
    for (auto& [key, value] : fields.items()) line[key] = value;
  // Invalid UTF-8 from a request (a name refused for it) is shown as U+FFFD, never thrown on.
  const std::string text =
      line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
}

}  // namespace

void Info(const std::string& event, nlohmann::json fields) {
  Write("info", event, std::move(fields));
}
void Warn(const std::string& event, nlohmann::json fields) {
  Write("warn", event, std::move(fields));
}
void Error(const std::string& event, nlohmann::json fields) {
  Write("error", event, std::move(fields));
}
void SetEnabled(bool on) {
  g_enabled.store(on, std::memory_order_relaxed);
}

}  // namespace server::log
