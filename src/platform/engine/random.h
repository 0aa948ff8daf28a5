#pragma once
// The one seeded generator behind every random draw of the game. Its own mapping from bits to
// ranges (not <random>'s distributions) so that a seed gives the same draws on every platform.

#include <cstdint>

namespace engine {

class Random {
 public:
  static void Seed(std::uint64_t seed);
  // Uniform integer in [min, max); returns min when max <= min.
  static int Range(int min, int max);
  // Uniform float in [min, max], both bounds included.
  static float Range(float min, float max);
  // Uniform float in [0, 1].
  static float value();
  static std::uint32_t NextU32();
};

}  // namespace engine
