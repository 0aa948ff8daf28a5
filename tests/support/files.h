#pragma once
// Files on disk as the tests look at them: whole files in and out, and the files that a damaged
// one was moved aside to.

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

}  // namespace pinpick::test
