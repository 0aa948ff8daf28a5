#pragma once
// The loading scene: a progress bar while the game scene loads in the background, then a fade
// and the hand-over.

#include "platform/engine/component.h"
#include "platform/engine/scene.h"
#include "platform/engine/task.h"
#include "platform/engine/ui.h"

class LoadingScreen : public engine::Component {
 public:
  std::string_view TypeName() const override { return "LoadingScreen"; }
  void VisitFields(engine::FieldVisitor& v) const override;

  engine::Slider* progressBar = nullptr;
  engine::Text* progressText = nullptr;
  engine::CanvasGroup* fade = nullptr;
  float minimumShowTime = 1.2f;  // seconds the intro stays up even when loading is quicker

  void Start() override;
  engine::Task LoadGameScene();

 private:
  engine::AsyncOperation* operation = nullptr;
};
