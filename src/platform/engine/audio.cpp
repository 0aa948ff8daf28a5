#include "platform/engine/audio.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "platform/engine/log.h"
#include "platform/engine/time.h"

namespace engine {
namespace {

// One AL buffer per clip, shared by every source that plays the clip. Only sources hold it, so
// it goes when the last of them moves on; the cache below just finds it again.
struct ClipBuffer {
  ALuint id = 0;
  const AudioClip* key = nullptr;
  std::weak_ptr<const AudioClip> owner;  // a dead clip's address may be reused by a new one
  ~ClipBuffer() {
    if (id != 0) alDeleteBuffers(1, &id);
  }
  bool Holds(const AudioClip* clip) const { return key == clip && !owner.expired(); }
};

struct PlayRecord {
  // Holding the clip keeps its name alive until the record is read, even across a scene reload.
  std::shared_ptr<const AudioClip> clip;
  float pitch = 1;
  float volume = 1;
};

struct AudioState {
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  bool disabled = false;
  bool said_silent = false;
  bool muted = false;
  std::vector<std::weak_ptr<ClipBuffer>> buffers;
  std::vector<AudioSource::Impl*> live;  // sources holding an AL source, released by Close
  // A fixed ring, so that Play never allocates.
  std::array<PlayRecord, Audio::kMaxPlayed> played;
  std::size_t played_head = 0;  // oldest
  std::size_t played_count = 0;
};

// Never destroyed: sources in scenes that outlive main's statics may still be torn down late.
AudioState& State() {
  static AudioState* state = new AudioState;
  return *state;
}

void SaySilent() {
  auto& s = State();
  if (s.said_silent) return;
  s.said_silent = true;
  Log::Write("Audio: no audio device, running silent");
}

void Record(const std::shared_ptr<const AudioClip>& clip, float pitch, float volume) {
  auto& s = State();
  std::size_t slot;
  if (s.played_count < s.played.size()) {
    slot = (s.played_head + s.played_count) % s.played.size();
    ++s.played_count;
  } else {  // full: the oldest play gives way
    slot = s.played_head;
    s.played_head = (s.played_head + 1) % s.played.size();
  }
  s.played[slot] = PlayRecord{clip, pitch, volume};
}

// OpenAL wants a positive pitch and a non-negative gain; a stray value must not stall a source.
float SafePitch(float pitch) {
  if (!std::isfinite(pitch)) return 1.0f;
  return std::clamp(pitch, 0.01f, 100.0f);
}
float SafeVolume(float volume) {
  if (!std::isfinite(volume)) return 0.0f;
  return std::clamp(volume, 0.0f, 1.0f);
}

std::shared_ptr<ClipBuffer> BufferFor(const std::shared_ptr<const AudioClip>& clip) {
  auto& s = State();
  for (auto& weak : s.buffers) {
    if (auto buffer = weak.lock(); buffer && buffer->Holds(clip.get())) return buffer;
  }
  std::erase_if(s.buffers, [](const std::weak_ptr<ClipBuffer>& w) { return w.expired(); });

  const std::size_t bytes = clip->samples.size() * sizeof(std::int16_t);
  if (bytes > static_cast<std::size_t>(std::numeric_limits<ALsizei>::max())) {
    Log::Write("Audio: clip too long: " + clip->name);
    return nullptr;
  }
  auto buffer = std::make_shared<ClipBuffer>();
  buffer->key = clip.get();
  buffer->owner = clip;
  alGetError();
  alGenBuffers(1, &buffer->id);
  if (alGetError() != AL_NO_ERROR) {
    buffer->id = 0;
    Log::Write("Audio: could not make a buffer for " + clip->name);
    return nullptr;
  }
  alBufferData(buffer->id, AL_FORMAT_MONO16, clip->samples.data(), static_cast<ALsizei>(bytes),
               clip->sampleRate);
  if (alGetError() != AL_NO_ERROR) {
    Log::Write("Audio: could not load clip " + clip->name);
    return nullptr;
  }
  s.buffers.push_back(buffer);
  return buffer;
}

}  // namespace

struct AudioSource::Impl {
  ALuint source = 0;
  std::shared_ptr<ClipBuffer> buffer;  // attached to `source`
  // Without a device: the span of game time the last play would sound for.
  double silent_start = 0;
  double silent_end = 0;

  void Release() {
    if (source != 0) {
      alSourceStop(source);
      alSourcei(source, AL_BUFFER, 0);
      alDeleteSources(1, &source);
      source = 0;
      std::erase(State().live, this);
    }
    buffer.reset();  // after the source let go of it, so that AL can delete it
  }

  bool EnsureSource() {
    if (source != 0) return true;
    alGetError();
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR) {
      source = 0;
      Log::Write("Audio: could not make a source");
      return false;
    }
    // Cues are not placed in space: play them straight, centred.
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(source, AL_POSITION, 0, 0, 0);
    State().live.push_back(this);
    return true;
  }
};

namespace {

void ReleaseDevice() {
  auto& s = State();
  if (!s.context) return;
  // Sources outlive the device: take their AL names back now, while the context is current.
  while (!s.live.empty()) s.live.back()->Release();
  s.buffers.clear();
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(s.context);
  alcCloseDevice(s.device);
  s.context = nullptr;
  s.device = nullptr;
}

}  // namespace

AudioSource::AudioSource() : impl_(std::make_unique<Impl>()) {}

AudioSource::~AudioSource() {
  if (State().context) impl_->Release();
}

void AudioSource::Play() {
  if (!clip) return;
  Record(clip, pitch, volume);
  const bool playable = !clip->samples.empty() && clip->sampleRate > 0;
  auto& s = State();
  if (!s.context) {
    impl_->silent_start = Time::time();
    impl_->silent_end =
        playable ? impl_->silent_start + clip->length() / SafePitch(pitch) : impl_->silent_start;
    return;
  }
  if (!playable) {  // nothing to hear, but the old play is still cut off
    if (impl_->source != 0) alSourceStop(impl_->source);
    return;
  }
  if (!impl_->EnsureSource()) return;
  const ALuint src = impl_->source;
  if (!impl_->buffer || !impl_->buffer->Holds(clip.get())) {
    alSourceStop(src);
    alSourcei(src, AL_BUFFER, 0);
    impl_->buffer = BufferFor(clip);
    if (!impl_->buffer) return;
    alSourcei(src, AL_BUFFER, static_cast<ALint>(impl_->buffer->id));
  }
  alSourceRewind(src);
  alSourcef(src, AL_PITCH, SafePitch(pitch));
  alSourcef(src, AL_GAIN, SafeVolume(volume));
  alSourcePlay(src);
}

bool AudioSource::isPlaying() const {
  if (!State().context) {
    const double now = Time::time();
    return now >= impl_->silent_start && now < impl_->silent_end;
  }
  if (impl_->source == 0) return false;
  ALint state = AL_STOPPED;
  alGetSourcei(impl_->source, AL_SOURCE_STATE, &state);
  return state == AL_PLAYING;
}

bool Audio::Open() {
  auto& s = State();
  if (s.context) return true;
  if (s.disabled) {
    SaySilent();
    return false;
  }
  s.device = alcOpenDevice(nullptr);
  if (s.device) {
    s.context = alcCreateContext(s.device, nullptr);
    if (s.context && alcMakeContextCurrent(s.context) == ALC_TRUE) {
      alListenerf(AL_GAIN, s.muted ? 0.0f : 1.0f);
      Log::Write("Audio: device open");
      return true;
    }
    if (s.context) alcDestroyContext(s.context);
    alcCloseDevice(s.device);
    s.context = nullptr;
    s.device = nullptr;
  }
  SaySilent();
  return false;
}

void Audio::DisableDevice() {
  ReleaseDevice();
  State().disabled = true;
  SaySilent();
}

bool Audio::deviceOpen() {
  return State().context != nullptr;
}

std::vector<PlayedCue> Audio::TakePlayed() {
  auto& s = State();
  std::vector<PlayedCue> out;
  out.reserve(s.played_count);
  for (std::size_t i = 0; i < s.played_count; ++i) {
    auto& record = s.played[(s.played_head + i) % s.played.size()];
    out.push_back(PlayedCue{record.clip->name, record.pitch, record.volume});
    record.clip.reset();
  }
  s.played_head = 0;
  s.played_count = 0;
  return out;
}

void Audio::SetMuted(bool muted) {
  auto& s = State();
  s.muted = muted;
  // The listener's gain silences what sounds now as well as what comes.
  if (s.context) alListenerf(AL_GAIN, muted ? 0.0f : 1.0f);
}

bool Audio::muted() {
  return State().muted;
}

void Audio::Close() {
  ReleaseDevice();
  auto& s = State();
  s.disabled = false;
  s.said_silent = false;
}

}  // namespace engine
