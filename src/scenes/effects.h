#pragma once
// Small art effects that play by themselves, as an engine's particle effects would.

#include "platform/engine/component.h"
#include "platform/engine/object.h"

// Plays once each time its object is shown: the spark grows and fades, the flash ring widens.
// The tap effects of the dial are shown by the game and hidden at the next tap.
class Burst : public engine::Component {
 public:
  std::string_view TypeName() const override { return "Burst"; }

  engine::GameObject* spark = nullptr;
  engine::GameObject* flash = nullptr;
  float duration = 0.35f;

  void OnEnable() override;
  void Update() override;

 private:
  void Apply();
  float t_ = 0;
};
