#include "screens/loading_screen.h"

#include <algorithm>

#include "platform/analytics.h"
#include "platform/engine/application.h"
#include "services/save_system.h"

// The launch event goes out at every start, not only the first.
void LoadingScreen::Start() {
  animator = gameObject()->GetComponent<engine::Animator>();
  contractAccept = false;
  platform::Analytics::Get().LogEvent(platform::Analytics::kTutorialComplete);
}

// Consent given once stays given until the player withdraws it in the settings; until a save
// point has stored it, every start asks again.
void LoadingScreen::ContinueGame() {
  std::optional<SaveSystem::SaveData> saved = SaveSystem::LoadGame();
  if (saved && saved->contractAccept) {
    contractAccept = true;
  } else {
    datenschutz->SetActive(true);
  }
  StartCoroutine(LoadAsynchronously());
}

engine::Task LoadingScreen::LoadAsynchronously() {
  engine::AsyncOperation* op = engine::SceneManager::LoadSceneAsync(1);
  op->allowSceneActivation = false;
  operation_ = op;
  while (!op->isDone) {
    // Held back, the load stops at 0.9: the bar is full exactly when the scene is ready.
    progress = std::clamp(op->progress / 0.9f, 0.0f, 1.0f);
    slider->SetValue(progress);
    if (nextSceen) op->allowSceneActivation = true;
    co_await engine::NextFrame{};
  }
}

void LoadingScreen::Update() {
  if (progress > 0.99f && contractAccept) animator->SetTrigger("FadeOut");
}

void LoadingScreen::ToNextScreen() {
  nextSceen = true;
}

void LoadingScreen::AcceptContract() {
  contracAcceptTemp = !contracAcceptTemp;
  acceptCheckbox->SetActive(contracAcceptTemp);
  startGame->interactable = contracAcceptTemp;
}

void LoadingScreen::CloseDatenschutz() {
  datenschutz->SetActive(false);
  contractAccept = true;
}

void LoadingScreen::OpenDatenschutz() {
  engine::Browser::OpenURL(privacyPolicyUrl);
}

void LoadingScreen::OpenNutzungsbedinungen() {
  engine::Browser::OpenURL(termsOfUseUrl);
}

void LoadingScreen::VisitFields(engine::FieldVisitor& v) const {
  v("slider", slider)("nextSceen", nextSceen)("progress", progress)("animator", animator);
  v("datenschutz", datenschutz)("contractAccept", contractAccept)("contracAcceptTemp",
                                                                  contracAcceptTemp);
  v("acceptCheckbox", acceptCheckbox)("startGame", startGame);
  v("privacyPolicyUrl", privacyPolicyUrl)("termsOfUseUrl", termsOfUseUrl);
  v("operation", operation_ ? operation_->progress : 0.0f);
}
