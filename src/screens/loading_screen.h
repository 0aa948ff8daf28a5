#pragma once
// The loading scene's one component: the intro, then the game scene loading in the background
// behind the progress bar, the consent panel on a first start (or after consent was withdrawn),
// and the fade-out that hands over once the load is complete and consent is settled.

#include <string>

#include "platform/engine/animator.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/scene.h"
#include "platform/engine/task.h"
#include "platform/engine/ui.h"

class LoadingScreen : public engine::Component {
 public:
  std::string_view TypeName() const override { return "LoadingScreen"; }
  void VisitFields(engine::FieldVisitor& v) const override;

  engine::Slider* slider = nullptr;  // the progress bar
  bool nextSceen = false;            // the fade-out has played: the game scene may take over

 private:
  float progress = 0;  // the load, 0 to 1
  engine::Animator* animator = nullptr;

 public:
  engine::GameObject* datenschutz = nullptr;  // the consent panel; hidden at start

 private:
  bool contractAccept = false;     // consent is settled for this launch
  bool contracAcceptTemp = false;  // the panel's box is ticked

 public:
  engine::GameObject* acceptCheckbox = nullptr;  // the tick in the box; hidden at start
  engine::Button* startGame = nullptr;  // the confirm button: interactable while the box is ticked

  // The pages the panel links to: by default the game's own copies, shipped beside it.
  std::string privacyPolicyUrl;
  std::string termsOfUseUrl;

  void Start() override;
  void Update() override;

  engine::Task LoadAsynchronously();
  void ToNextScreen();
  void AcceptContract();
  void CloseDatenschutz();
  void OpenDatenschutz();
  void OpenNutzungsbedinungen();

  // The load the task follows; null before ContinueGame.
  const engine::AsyncOperation* operation() const { return operation_; }

 private:
  // Called once, by the intro's animation event (bound where the scene is built).
  void ContinueGame();
  friend void BuildLoadingScene(engine::Scene& scene);
  friend struct LoadingScreenTestPeer;

  engine::AsyncOperation* operation_ = nullptr;  // the loading task's scene load
};
