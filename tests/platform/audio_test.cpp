/*
 * These tests check playback from two sides: the record of plays that the engine keeps, and the
 * sound that OpenAL Soft mixed into a wave file. The device and the play record belong to the
 * whole process, so the fixture switches the device off and empties the record around each test.
 * Device tests turn sound back on with OpenWaveDevice, play clips made by Tone, wait in real time,
 * and close the device before reading the file. ReadWave then turns the file into samples and
 * Bursts splits them into separate sounds whose length and peak can be compared.
 */
#include "platform/engine/audio.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/log.h"
#include "platform/engine/time.h"

namespace {

using engine::Audio;
using engine::AudioClip;
using engine::AudioSource;
using engine::PlayedCue;

// A steady sine with short fades, so that its start and end are easy to find in a recording.
std::shared_ptr<const AudioClip> Tone(std::string name, float seconds, float amplitude = 0.5f) {
  auto clip = std::make_shared<AudioClip>();
  clip->name = std::move(name);
  const int n = static_cast<int>(seconds * clip->sampleRate);
  // A two-hundredth of a second, 5 ms at whatever rate the clip has.
  const int fade = clip->sampleRate / 200;
  for (int i = 0; i < n; ++i) {
    // The smallest of three limits: full level, the rise from the start and the fall to the end.
    // Sample 0 gets 0 and the last one 1/fade, so the tone neither starts nor stops with a click.
    const float ramp =
        std::min({1.0f, static_cast<float>(i) / fade, static_cast<float>(n - i) / fade});
    const double v =
        amplitude * ramp * std::sin(2 * std::numbers::pi * 440.0 * i / clip->sampleRate);
    clip->samples.push_back(static_cast<std::int16_t>(std::lround(v * 32767)));
  }
  return clip;
}

// Where the device tests have OpenAL Soft write what it mixed.
std::filesystem::path WaveDir() {
  // The process id keeps test processes that run side by side out of each other's recordings.
  return std::filesystem::temp_directory_path() / ("pinpick-audio-" + std::to_string(getpid()));
}

class AudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Audio::DisableDevice();
    Audio::TakePlayed();
    engine::Time::Reset();
  }
  // The device is closed before its folder goes, since the wave writer may still hold the file
  // there. Silent tests never make the folder, and the error code keeps the removal from throwing.
  void TearDown() override {
    Audio::Close();
    Audio::TakePlayed();
    engine::Time::Reset();
    std::error_code ignored;
    std::filesystem::remove_all(WaveDir(), ignored);
  }
};

TEST_F(AudioTest, EveryPlayIsRecordedInOrderWithItsOwnPitchAndVolume) {
  AudioSource pick, hurt;
  pick.clip = Tone("Pick", 0.1f);
  hurt.clip = Tone("Heart-", 0.1f);

  pick.Play();
  pick.pitch = 1.2f;
  pick.volume = 0.5f;
  pick.Play();
  hurt.Play();
  pick.pitch = 3.8f;
  pick.Play();
  pick.pitch = 9.0f;  // a later change does not rewrite the plays before it

  // The fourth play still has volume 0.5, set before the second one, while the other source keeps
  // its own defaults.
  const std::vector<PlayedCue> expected{
      {"Pick", 1.0f, 1.0f}, {"Pick", 1.2f, 0.5f}, {"Heart-", 1.0f, 1.0f}, {"Pick", 3.8f, 0.5f}};
  EXPECT_EQ(Audio::TakePlayed(), expected);
  // Taking the record also empties it, so the next take returns only what was played since.
  EXPECT_TRUE(Audio::TakePlayed().empty());
  pick.Play();
  EXPECT_EQ(Audio::TakePlayed(), (std::vector<PlayedCue>{{"Pick", 9.0f, 0.5f}}));
}

TEST_F(AudioTest, ASourceWithoutAClipDoesNothing) {
  AudioSource source;
  source.Play();
  EXPECT_FALSE(source.isPlaying());
  EXPECT_TRUE(Audio::TakePlayed().empty());
}

TEST_F(AudioTest, ThePlayRecordOutlivesTheClipAndItsSource) {
  {
    // The inner block destroys the source and the last reference to the clip before the record is
    // read, so the record must hold its own copy of the name.
    AudioSource source;
    source.clip = Tone("a clip whose name is too long to be kept inline", 0.05f);
    source.Play();
  }
  auto played = Audio::TakePlayed();
  ASSERT_EQ(played.size(), 1u);
  EXPECT_EQ(played[0].clip, "a clip whose name is too long to be kept inline");
}

TEST_F(AudioTest, AnUnreadRecordKeepsOnlyTheLatestPlays) {
  AudioSource source;
  source.clip = Tone("Pick", 0.05f);
  // Five plays too many, with pitches counting from 0: plays 0 to 4 are dropped, so the oldest one
  // left has pitch 5.
  const std::size_t plays = Audio::kMaxPlayed + 5;
  for (std::size_t i = 0; i < plays; ++i) {
    source.pitch = static_cast<float>(i);
    source.Play();
  }
  auto played = Audio::TakePlayed();
  ASSERT_EQ(played.size(), Audio::kMaxPlayed);
  EXPECT_EQ(played.front().pitch, 5.0f);
  EXPECT_EQ(played.back().pitch, static_cast<float>(plays - 1));
}

TEST_F(AudioTest, RunningSilentIsSaidOnce) {
  // The fixture has already disabled the device, which may have used up the message. Closing lets
  // it be said once more.
  Audio::Close();
  const auto said = [] {
    return std::count(engine::Log::Lines().begin(), engine::Log::Lines().end(),
                      "Audio: no audio device, running silent");
  };
  // The log may hold the same line from earlier tests, so only the difference counts.
  const auto before = said();
  Audio::DisableDevice();
  Audio::DisableDevice();
  EXPECT_FALSE(Audio::Open());
  EXPECT_FALSE(Audio::deviceOpen());
  AudioSource source;
  source.clip = Tone("Pick", 0.05f);
  source.Play();
  source.Play();
  EXPECT_EQ(said() - before, 1);
}

// Without a device a play still lasts as long as it would sound, in game time, so scripts that
// wait on a cue behave as they would with sound.
TEST_F(AudioTest, ASilentPlayLastsItsLengthOverItsPitch) {
  AudioSource source;
  source.clip = Tone("Win", 0.5f);
  source.pitch = 2.0f;
  source.Play();
  EXPECT_TRUE(source.isPlaying());
  // Half a second at pitch 2 lasts 0.25 s: still playing at 0.2 s, over at 0.3 s.
  engine::Time::BeginFrame(0.2f);
  EXPECT_TRUE(source.isPlaying());
  engine::Time::BeginFrame(0.1f);
  EXPECT_FALSE(source.isPlaying());
  source.Play();  // from the start again
  EXPECT_TRUE(source.isPlaying());
}

// --- on a real OpenAL Soft device: its wave-file writer, so that what was mixed can be read ---

struct Recording {
  std::vector<float> samples;  // first channel, full scale 1
  int rate = 0;
};

// OpenAL Soft reads its configuration once per process; every device test asks for the same one.
bool OpenWaveDevice() {
  const auto dir = WaveDir();
  std::filesystem::create_directories(dir);
  const auto conf = dir / "alsoft.conf";
  if (!std::filesystem::exists(conf)) {
    std::ofstream out(conf);
    // One channel suits ReadWave, which keeps only the first. The limiter would disturb the ratio
    // between loud and quiet plays, and dither would put noise into the silence.
    out << "[general]\nchannels=mono\nsample-type=int16\nfrequency=44100\n"
           "output-limiter=false\ndither=false\nresampler=linear\n"
           "[wave]\nfile="
        << (dir / "out.wav").string() << "\n";
  }
  // Both variables must be set before the library first reads its configuration, so they come
  // before the device is opened.
  setenv("ALSOFT_DRIVERS", "wave", 1);
  setenv("ALSOFT_CONF", conf.c_str(), 1);
  // Lifts the fixture's DisableDevice; without this, Open would return false.
  Audio::Close();
  return Audio::Open();
}

std::uint32_t Le(const std::vector<char>& b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  // Goes from the highest byte down, so the bytes 44 AC give 0xAC44, which is 44100. The cast
  // stops a negative char from filling the upper bits.
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(b[at + i]);
  return v;
}

// Walks the chunks that follow the 12-byte RIFF header; the format chunk has to come before the
// data. A missing file or one of another kind gives an empty recording, which the caller must
// check for.
Recording ReadWave(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Recording rec;
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0) return rec;
  int channels = 0, bits = 0, tag = 0;
  for (std::size_t at = 12; at + 8 <= b.size();) {
    const std::uint32_t size = Le(b, at + 4, 4);
    const std::size_t body = at + 8;
    if (std::memcmp(&b[at], "fmt ", 4) == 0) {
      tag = static_cast<int>(Le(b, body, 2));
      channels = static_cast<int>(Le(b, body + 2, 2));
      rec.rate = static_cast<int>(Le(b, body + 4, 4));
      bits = static_cast<int>(Le(b, body + 14, 2));
      if (tag == 0xFFFE) tag = static_cast<int>(Le(b, body + 24, 2));  // the sub-format's code
    } else if (std::memcmp(&b[at], "data", 4) == 0 && channels > 0) {
      const std::size_t frame = static_cast<std::size_t>(channels * bits / 8);
      // The stated size may run past the end of the file, so the smaller bound wins; an incomplete
      // last frame is left out.
      const std::size_t end = std::min(b.size(), body + size);
      for (std::size_t f = body; f + frame <= end; f += frame) {
        if (tag == 1 && bits == 16) {
          rec.samples.push_back(static_cast<std::int16_t>(Le(b, f, 2)) / 32768.0f);
        } else if (tag == 3 && bits == 32) {
          float v;
          std::memcpy(&v, &b[f], 4);
          rec.samples.push_back(v);
        }
      }
    }
    // RIFF pads chunks to an even length: a body of 5 bytes takes up 6.
    at = body + size + (size & 1);
  }
  return rec;
}

struct Burst {
  std::size_t length;  // samples from the first to the last loud one
  float peak;
};

// Stretches of sound separated by at least 20 ms of silence.
std::vector<Burst> Bursts(const Recording& rec) {
  std::vector<Burst> out;
  // 882 samples at 44100 Hz.
  const std::size_t gap = static_cast<std::size_t>(rec.rate / 50);
  std::size_t first = 0, last = 0;
  float peak = 0;
  bool in = false;
  for (std::size_t i = 0; i < rec.samples.size(); ++i) {
    const float v = std::abs(rec.samples[i]);
    // A sine is also quiet around each zero crossing, about every 50 samples for 440 Hz at 44100,
    // so a quiet sample ends a burst only once the gap has passed.
    if (v < 0.01f) {
      if (in && i - last > gap) {
        out.push_back({last - first + 1, peak});
        in = false;
      }
      continue;
    }
    if (!in) {
      in = true;
      first = i;
      peak = 0;
    }
    last = i;
    peak = std::max(peak, v);
  }
  // A sound that runs up to the end of the recording has no gap after it to close it.
  if (in) out.push_back({last - first + 1, peak});
  return out;
}

// Polls in real time, because a device plays on its own clock and not in game time. The assertion
// leaves only this helper, so the calling test carries on after a failure.
void WaitUntilQuiet(const AudioSource& source) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (source.isPlaying() && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_FALSE(source.isPlaying()) << "the play never ended";
}

TEST_F(AudioTest, ADeviceHearsEachPlayAtItsPitchAndVolume) {
  if (!OpenWaveDevice()) GTEST_SKIP() << "no OpenAL Soft wave writer in this process";
  const auto wave = WaveDir() / "out.wav";
  AudioSource source;
  source.clip = Tone("Pick", 0.2f, 0.5f);
  source.Play();
  ASSERT_TRUE(source.isPlaying());
  WaitUntilQuiet(source);
  // Leaves more than the 20 ms of silence that Bursts needs to tell the two plays apart.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  source.pitch = 2.0f;
  source.volume = 0.5f;
  source.Play();
  WaitUntilQuiet(source);
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  Audio::Close();  // the writer completes the file

  const Recording rec = ReadWave(wave);
  if (rec.samples.empty()) GTEST_SKIP() << "the AL library was set up before this test";
  ASSERT_EQ(rec.rate, 44100);
  const auto bursts = Bursts(rec);
  ASSERT_EQ(bursts.size(), 2u);
  // 8820 samples: the first burst should be near that and the second near 4410. The 5% allowance
  // covers the ends of the fades that fall below the loudness threshold.
  const double clip_samples = 0.2 * 44100;
  EXPECT_NEAR(bursts[0].length / clip_samples, 1.0, 0.05);
  EXPECT_NEAR(bursts[1].length / clip_samples, 0.5, 0.05);  // twice as fast
  // Comparing the peaks with each other cancels any gain the mixer applies to both.
  EXPECT_NEAR(bursts[1].peak / bursts[0].peak, 0.5, 0.05);  // half as loud
  EXPECT_EQ(Audio::TakePlayed(),
            (std::vector<PlayedCue>{{"Pick", 1.0f, 1.0f}, {"Pick", 2.0f, 0.5f}}));
}

TEST_F(AudioTest, SourcesOutliveTheDeviceAndShareTheirClips) {
  if (!OpenWaveDevice()) GTEST_SKIP() << "no OpenAL Soft wave writer in this process";
  const auto coin = Tone("Collect", 0.5f);
  auto first = std::make_unique<AudioSource>();
  AudioSource second;
  first->clip = coin;
  second.clip = coin;
  first->Play();
  second.Play();
  EXPECT_TRUE(first->isPlaying());
  EXPECT_TRUE(second.isPlaying());
  first->Play();  // restarts
  EXPECT_TRUE(first->isPlaying());
  // The clip is still shared with the second source, so destroying this one must not take the
  // sound data away from it.
  first.reset();  // gone while sounding
  second.clip = Tone("Open", 0.5f);
  second.Play();
  EXPECT_TRUE(second.isPlaying());

  Audio::Close();
  EXPECT_FALSE(Audio::deviceOpen());
  second.Play();  // silent now, still recorded
  EXPECT_TRUE(second.isPlaying());

  // The second source was made before the device closed and must work again on the new one, with a
  // clip already used on the old one.
  ASSERT_TRUE(Audio::Open());
  second.clip = coin;
  second.Play();
  EXPECT_TRUE(second.isPlaying());
  std::vector<std::string> names;
  for (const auto& cue : Audio::TakePlayed()) names.push_back(cue.clip);
  // In order: both sources, the restart, the new clip with sound, the same clip after closing, and
  // the shared clip on the reopened device.
  EXPECT_EQ(names,
            (std::vector<std::string>{"Collect", "Collect", "Collect", "Open", "Open", "Collect"}));
}

}  // namespace
