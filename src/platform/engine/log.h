#pragma once
// The debug log. Every line goes to standard error and is kept in memory, so that the script
// driver and the tests can read what the game wrote.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Log {
 public:
  // Writes one line. Never fails and never throws.
  static void Write(std::string_view line);
  // Every line written so far, oldest first.
  static const std::vector<std::string>& Lines();
  // Lines written since the previous call to TakeNew (the script's `log` command).
  static std::vector<std::string> TakeNew();
  // Whether lines also go to standard error (off in the headless runs that print JSON).
  static void SetEcho(bool echo);
  static void Clear();
};

}  // namespace engine
