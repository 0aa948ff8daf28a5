#pragma once
// Every sound of the game is a named cue (core/cues.h), played with AudioManager::PlayCue(cue)
// through the scene's instance.

#include <memory>
#include <string>
#include <vector>

#include "core/cues.h"
#include "platform/engine/audio.h"
#include "platform/engine/component.h"

struct Sound {
  std::string name;
  std::shared_ptr<const engine::AudioClip> clip;
  float volume = 1.0f;
  float pitch = 1.0f;
  engine::AudioSource* source = nullptr;
};

class AudioManager : public engine::Component {
 public:
  static AudioManager* instance;
  std::string_view TypeName() const override { return "AudioManager"; }
  void VisitFields(engine::FieldVisitor& v) const override;

  std::vector<Sound> sounds;
  int pickInARow = 0;

  ~AudioManager() override;
  void Awake() override;
  void Play(std::string_view name);
  // Plays through the scene's instance; silent when there is none (a test's bare scene).
  static void PlayCue(Cue cue) {
    if (instance) instance->Play(cue.name());
  }
};
