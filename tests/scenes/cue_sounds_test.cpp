#include "scenes/cue_sounds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <numbers>
#include <string>
#include <type_traits>

#include "core/audio_manager.h"

namespace {

// A cue is played by its constant: a string, misspelt or not, does not compile.
static_assert(!std::is_convertible_v<const char*, Cue>);
static_assert(!std::is_invocable_v<decltype(&AudioManager::PlayCue), const char*>);
static_assert(std::is_invocable_v<decltype(&AudioManager::PlayCue), Cue>);

constexpr double kFullScale = 32767.0;

// Widening to int before abs lets -32768 count as 32768, a peak just over 1. An empty clip gives
// 0.
double Peak(const engine::AudioClip& clip) {
  int peak = 0;
  for (auto s : clip.samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
  return peak / kFullScale;
}

// An empty clip gives 0/0, a NaN, which fails the greater-than check.
double Rms(const engine::AudioClip& clip) {
  double sum = 0;
  for (auto s : clip.samples) sum += static_cast<double>(s) * s;
  return std::sqrt(sum / static_cast<double>(clip.samples.size())) / kFullScale;
}

TEST(CueSoundsTest, EveryCueIsAShortCleanDistinctClip) {
  const std::vector<std::string_view> expected{"Button", "Pick",  "Heart-",  "Heart+", "Win",
                                               "Lose",   "Spawn", "Collect", "Open"};
  ASSERT_EQ(CueNames(), expected);

  std::vector<std::shared_ptr<const engine::AudioClip>> made;
  for (auto name : CueNames()) {
    SCOPED_TRACE(std::string(name));
    auto clip = MakeCueClip(name);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->name, name);
    EXPECT_EQ(clip->sampleRate, 44100);
    EXPECT_GE(clip->length(), 0.05f);
    EXPECT_LE(clip->length(), 1.0f);
    EXPECT_LT(Peak(*clip), 0.95);  // headroom: never at full scale
    EXPECT_GT(Rms(*clip), 0.03);   // clearly audible
    // Starts and ends at rest, so neither end clicks.
    EXPECT_LT(std::abs(clip->samples.front()), 0.01 * kFullScale);
    EXPECT_LT(std::abs(clip->samples.back()), 0.01 * kFullScale);
    // Comparing with the earlier clips only still covers each pair once.
    for (const auto& other : made) EXPECT_NE(other->samples, clip->samples) << other->name;
    made.push_back(clip);
  }
}

TEST(CueSoundsTest, EveryBuildOfACueIsTheSame) {
  for (auto name : CueNames()) {
    EXPECT_EQ(MakeCueClip(name)->samples, MakeCueClip(name)->samples) << name;
  }
}

TEST(CueSoundsTest, UnknownNamesHaveNoClip) {
  // Near misses: lookup must respect case, trailing spaces and the sign after "Heart".
  for (std::string_view name : {"", "button", "Heart", "Pick ", "Coin", "Heart+ "}) {
    EXPECT_EQ(MakeCueClip(name), nullptr) << '"' << name << '"';
  }
}

// The game raises "Pick" up to 3.8 times for a run of hits; anything above 22050 / 3.8 Hz in the
// clip would then fold back as a harsh whistle.
TEST(CueSoundsTest, PickStaysCleanAtItsHighestPitch) {
  auto clip = MakeCueClip("Pick");
  ASSERT_NE(clip, nullptr);
  const std::size_t n = std::min<std::size_t>(2048, clip->samples.size());
  // About 5803 Hz. With n = 2048 the bins lie about 21.5 Hz apart, so k = 270 is the first one
  // counted as above.
  const double fold = 44100.0 / 2 / 3.8;
  double total = 0, above = 0;
  // Bin 0 is the constant offset, and the bins past n / 2 mirror these for real samples.
  for (std::size_t k = 1; k < n / 2; ++k) {
    std::complex<double> bin = 0;
    for (std::size_t i = 0; i < n; ++i) {
      bin += static_cast<double>(clip->samples[i]) *
             std::polar(1.0, -2 * std::numbers::pi * static_cast<double>(k * i) / n);
    }
    const double energy = std::norm(bin);
    total += energy;
    if (static_cast<double>(k) * 44100.0 / n > fold) above += energy;
  }
  EXPECT_LT(above / total, 0.01);
}

}  // namespace
