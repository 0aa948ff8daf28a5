#include "screens/loading_screen.h"

#include <algorithm>
#include <string>

#include "platform/analytics.h"
#include "platform/engine/time.h"

// The launch event goes out at every start, not only the first.
void LoadingScreen::Start() {
  platform::Analytics::Get().LogEvent(platform::Analytics::kTutorialComplete);
  StartCoroutine(LoadGameScene());
}

engine::Task LoadingScreen::LoadGameScene() {
  operation = engine::SceneManager::LoadSceneAsync(1);
  operation->allowSceneActivation = false;
  float shown = 0;
  // The bar follows the load up to its hold point (0.9), and the intro stays a moment.
  while (operation->progress < 0.9f || shown < minimumShowTime) {
    shown += engine::Time::deltaTime();
    float p = operation->progress / 0.9f;
    float eased = std::min(p, shown / minimumShowTime);
    if (progressBar) progressBar->SetValueWithoutNotify(eased);
    if (progressText) progressText->SetText(std::to_string(static_cast<int>(eased * 100.0f + 0.5f)) + "%");
    co_await engine::NextFrame{};
  }
  if (progressBar) progressBar->SetValueWithoutNotify(1.0f);
  if (progressText) progressText->SetText("100%");
  for (float t = 0; t < 0.35f; t += engine::Time::deltaTime()) {
    if (fade) fade->alpha = t / 0.35f;
    co_await engine::NextFrame{};
  }
  if (fade) fade->alpha = 1.0f;
  operation->allowSceneActivation = true;
}

void LoadingScreen::VisitFields(engine::FieldVisitor& v) const {
  v("progressBar", progressBar)("progressText", progressText)("progress", operation ? operation->progress : 0.0f);
}
