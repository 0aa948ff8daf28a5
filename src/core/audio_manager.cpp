/*
 * Gives each entry of the sound table its own audio source at Awake, then plays entries by name.
 */
#include "core/audio_manager.h"

#include <algorithm>

#include "platform/engine/object.h"

AudioManager* AudioManager::instance = nullptr;

AudioManager::~AudioManager() {
  // A later instance may have registered itself in Awake; its registration must survive this one's
  // end.
  if (instance == this) instance = nullptr;
}

void AudioManager::Awake() {
  instance = this;
  // The table must be filled before this runs: an entry added later has no source, and Play stays
  // silent for it.
  for (auto& s : sounds) {
    s.source = gameObject()->AddComponent<engine::AudioSource>();
    s.source->clip = s.clip;
    s.source->pitch = s.pitch;
    s.source->volume = s.volume;
  }
}

void AudioManager::Play(std::string_view name) {
  // The first cue of that name; the game only plays names of the table, others are ignored.
  for (auto& s : sounds) {
    if (s.name != name) continue;
    if (!s.source) return;
    // The pitch climbs with the streak and replaces the table's: 0.8 at 0 picks, 1.4 at 5, at most
    // 3.8 from 25 on.
    if (name == cues::kPick.name())
      s.source->pitch = std::clamp(static_cast<float>(pickInARow) * 0.12f, 0.0f, 3.0f) + 0.8f;
    s.source->Play();
    return;
  }
}

void AudioManager::VisitFields(engine::FieldVisitor& v) const {
  v("pickInARow", pickInARow)("soundCount", static_cast<int>(sounds.size()));
}
