/*
 * Feeds the game's random draws from one process-wide PCG32 generator. The number of raw values a
 * call takes matters to a replay: a float draw takes one, an integer draw takes none for an empty
 * range and may take several otherwise. A draw added in one place therefore shifts those that
 * follow it.
 */
#include "platform/engine/random.h"

namespace engine {
namespace {
// PCG32 (O'Neill): small state, good statistics, fully specified output.
struct Pcg32 {
  std::uint64_t state = 0x853c49e6748fea9bULL;
  std::uint64_t inc = 0xda3e39cb94b95bdbULL;
  std::uint32_t Next() {
    std::uint64_t old = state;
    state = old * 6364136223846793005ULL + inc;
    auto xorshifted = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
    auto rot = static_cast<std::uint32_t>(old >> 59u);
    return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
  }
  void Seed(std::uint64_t seed) {
    state = 0;
    // The low bit keeps the increment odd, which the generator needs for its full period.
    inc = (0x14057b7ef767814fULL << 1u) | 1u;
    Next();
    state += seed;
    Next();
  }
};
Pcg32& Gen() {
  static Pcg32 g;
  return g;
}
}  // namespace

void Random::Seed(std::uint64_t seed) {
  Gen().Seed(seed);
}

Random::State Random::GetState() {
  return {Gen().state, Gen().inc};
}

void Random::SetState(State s) {
  Gen().state = s.state;
  Gen().inc = s.inc;
}

std::uint32_t Random::NextU32() {
  return Gen().Next();
}

int Random::Range(int min, int max) {
  if (max <= min) return min;
  // Subtracted in 64 bits, since max - min can overflow an int.
  auto span = static_cast<std::uint32_t>(static_cast<std::int64_t>(max) - min);
  // Rejection sampling keeps the draw exactly uniform.
  std::uint32_t limit = UINT32_MAX - (UINT32_MAX % span);
  // The limit is a multiple of span: for span 10 it is 4294967290, so the top 6 values are drawn
  // again and no remainder is favoured.
  std::uint32_t r;
  do {
    r = Gen().Next();
  } while (r >= limit);
  return static_cast<int>(static_cast<std::int64_t>(min) + r % span);
}

float Random::value() {
  // 24 bits of mantissa over [0, 2^24] inclusive: both ends reachable.
  std::uint32_t r = Gen().Next() % ((1u << 24) + 1);
  return static_cast<float>(r) / static_cast<float>(1u << 24);
}

float Random::Range(float min, float max) {
  return min + (max - min) * value();
}

}  // namespace engine
