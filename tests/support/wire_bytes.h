#pragma once
// Writers for hand-built serialization messages, appending to `bytes`: a byte, a little-endian
// Int32, and a string with its one-byte length prefix (names under 128 bytes).
//
//   Bytes b;
//   auto [u8, i32, str] = pinpick::test::WireWriters(b);
//   u8(12), i32(2), str("L");  // a library record

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace pinpick::test {

inline auto WireWriters(std::vector<std::uint8_t>& bytes) {
  auto u8 = [&bytes](std::uint8_t v) { bytes.push_back(v); };
  auto i32 = [&bytes](std::int32_t v) {
    for (int i = 0; i < 4; ++i)
      bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
  };
  auto str = [&bytes](const std::string& s) {
    bytes.push_back(static_cast<std::uint8_t>(s.size()));
    bytes.insert(bytes.end(), s.begin(), s.end());
  };
  return std::tuple{u8, i32, str};
}

}  // namespace pinpick::test
