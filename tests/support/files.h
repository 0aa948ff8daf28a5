#pragma once
// Files on disk as the tests look at them: whole files in and out, and the files that a damaged
// one was moved aside to.

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace pinpick::test {

// A whole file's bytes; none when it cannot be read.
template <class Bytes = std::vector<std::uint8_t>>
Bytes ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

// Replaces the file with these bytes.
template <class Bytes>
void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The names of the files in `folder` that begin with `prefix`, sorted.
inline std::vector<std::string> NamesStartingWith(const std::string& folder,
                                                  std::string_view prefix) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    auto name = e.path().filename().string();
    if (name.starts_with(prefix)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The pid of a process that has just ended: what a killed writer's leftovers are named after.
// (The kernel hands pids out in turn, so it is not given again before the pids wrap around.)
inline pid_t DeadPid() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  int status = 0;
  if (pid > 0) ::waitpid(pid, &status, 0);
  return pid;
}

}  // namespace pinpick::test
