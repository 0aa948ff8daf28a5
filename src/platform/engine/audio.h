#pragma once
// Audio on OpenAL Soft: clips of PCM samples and one source per cue. Without an audio device the
// game runs silent (said once in the log); plays are still recorded for scripts and tests.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/component.h"

namespace engine {

// Mono 16-bit PCM.
struct AudioClip {
  std::string name;
  int sampleRate = 44100;
  std::vector<std::int16_t> samples;
  float length() const {
    return samples.empty() ? 0.f : static_cast<float>(samples.size()) / sampleRate;
  }
};

class AudioSource : public Component {
 public:
  AudioSource();
  ~AudioSource() override;
  std::string_view TypeName() const override { return "AudioSource"; }

  std::shared_ptr<const AudioClip> clip;
  float pitch = 1.0f;
  float volume = 1.0f;
  // Plays the clip from its beginning, cutting off a play that is still sounding.
  void Play();
  // With no device: whether the last play would still sound, by game time (so scripts agree).
  bool isPlaying() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

struct PlayedCue {
  std::string clip;
  float pitch;
  float volume = 1.0f;
  bool operator==(const PlayedCue&) const = default;
};

class Audio {
 public:
  // Opens the default device; false (and one log line) when there is none. Idempotent.
  static bool Open();
  // Never opens a device (headless runs).
  static void DisableDevice();
  static bool deviceOpen();
  // Every play since the previous call, in order (the script's `sounds` command). The record
  // keeps the latest kMaxPlayed plays: a run that never reads it must not grow without bound.
  static std::vector<PlayedCue> TakePlayed();
  static constexpr std::size_t kMaxPlayed = 1024;
  // Releases the device; back to the start state, so a later Open may try again.
  static void Close();
  // The player's sound switch: muted cues are still played and recorded, only not heard.
  static void SetMuted(bool muted);
  static bool muted();
};

}  // namespace engine
