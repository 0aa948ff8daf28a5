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

  // The generator's whole state. A run record keeps it, so that a replay can draw the same
  // numbers again from where the run drew them; reading it draws nothing.
  struct State {
    std::uint64_t state = 0;
    std::uint64_t inc = 0;
    bool operator==(const State&) const = default;
  };
  static State GetState();
  static void SetState(State s);
};

}  // namespace engine
