#include "platform/engine/log.h"

#include <cstdio>

namespace engine {
namespace {
struct LogState {
  std::vector<std::string> lines;
  std::size_t taken = 0;
  bool echo = true;
};
LogState& State() {
  static LogState s;
  return s;
}
}  // namespace

// The in-memory log keeps the newest lines within a fixed capacity, so that writing a line in a
// running scene does not grow the heap.
constexpr std::size_t kCapacity = 8192;

void Log::Write(std::string_view line) {
  auto& s = State();
  if (s.lines.capacity() < kCapacity) s.lines.reserve(kCapacity);
  if (s.lines.size() == kCapacity) {
    s.lines.erase(s.lines.begin(), s.lines.begin() + kCapacity / 2);
    s.taken = s.taken > kCapacity / 2 ? s.taken - kCapacity / 2 : 0;
  }
  s.lines.emplace_back(line);
  if (s.echo) std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

const std::vector<std::string>& Log::Lines() {
  return State().lines;
}

std::vector<std::string> Log::TakeNew() {
  auto& s = State();
  std::vector<std::string> out(s.lines.begin() + static_cast<std::ptrdiff_t>(s.taken),
                               s.lines.end());
  s.taken = s.lines.size();
  return out;
}

void Log::SetEcho(bool echo) {
  State().echo = echo;
}

void Log::Clear() {
  State().lines.clear();
  State().taken = 0;
}

}  // namespace engine
