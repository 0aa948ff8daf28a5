// The game scene: the controllers first (every control binds to them), then the world, then the
// canvas in drawing order, then the animation controllers that move it all. The views wire the
// fields of what they build; the cross-cutting references are set here.

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "core/audio_manager.h"
#include "core/game_manager.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui.h"
#include "progression/level_arrays.h"
#include "rewards/object_pooler.h"
#include "scenes/art.h"
#include "scenes/cue_sounds.h"
#include "scenes/game_scene_parts.h"
#include "scenes/notice_view.h"
#include "scenes/run_recorder.h"
#include "scenes/scenes.h"
#include "screens/menu_manager.h"
#include "services/ad_manager.h"
#include "services/google_play_manager.h"

namespace {

// The volume of every cue, in the order of kCueNames. Taps and token clicks sit back so that
// hits and outcomes stand out.
constexpr std::array<float, kCueNames.size()> kCueVolumes{
    0.55f,  // Button
    0.9f,   // Pick
    0.9f,   // Heart-
    0.8f,   // Heart+
    1.0f,   // Win
    0.9f,   // Lose
    0.45f,  // Spawn
    0.6f,   // Collect
    1.0f,   // Open
};

// A cue sounds the same at every build: made on the first load, then shared by every scene built
// after it, so the reload at the end of a visit makes none.
std::shared_ptr<const engine::AudioClip> CueClip(std::string_view name) {
  static std::map<std::string, std::shared_ptr<const engine::AudioClip>, std::less<>> made;
  auto it = made.find(name);
  if (it == made.end()) it = made.emplace(std::string(name), MakeCueClip(name)).first;
  return it->second;
}

// The views of the scene, in building order, each a step of the build.
using View = void (*)(scenes::GameSceneParts&);
constexpr View kViews[] = {
    // The world, behind every canvas.
    scenes::BuildCameraRig,
    scenes::BuildChestModels,
    scenes::BuildTreeWorld,
    [](scenes::GameSceneParts& p) {
      p.canvas = p.scene->CreateObject("canvas");
      p.canvas->AddComponent<engine::Canvas>();
      p.canvas->transform.size = {engine::kReferenceWidth, engine::kReferenceHeight};
      scenes::BuildMainMenu(p);
      // The lock's UI shakes with the camera on a miss.
      p.lockUi = art::Node(*p.scene, p.canvas, "lockUi", {0, 0}, engine::kReferenceSize, false);
      art::Group(p.lockUi);
    },
    scenes::BuildDial,
    [](scenes::GameSceneParts& p) {
      scenes::BuildHearts(p);
      scenes::BuildStartButton(p);
      scenes::BuildTopBar(p);
    },
    [](scenes::GameSceneParts& p) {
      scenes::BuildResultsPanel(p);
      scenes::BuildFailurePanel(p);
      scenes::BuildNewHeartsBanner(p);
    },
    scenes::BuildChestSelector,
    scenes::BuildTreePanel,
    [](scenes::GameSceneParts& p) {
      scenes::BuildDifficultyPanel(p);
      scenes::BuildSettingsPanel(p);
      scenes::BuildConsentPanel(p);
    },
    scenes::BuildTokenPools,
    [](scenes::GameSceneParts& p) {
      scenes::BuildFadeOverlay(p);
      scenes::BuildNotice(*p.scene, p.canvas);
      scenes::BuildCameraAnimator(p);
      scenes::BuildLockAnimator(p);
      scenes::BuildMenuAnimator(p);
      scenes::BuildBackKey(p);
      GameManager* gm = p.gm;
      gm->adManager = p.ads;
      gm->menuManager = p.mm;
      gm->levelArrays = p.levels;
      scenes::BindRunRecorder(p);  // last: it wraps controls built above
    },
};

}  // namespace

// The scene is built in steps of a few milliseconds at most, so that a load in the background
// can spread them over frames. Making a cue's sound costs as much as building several views (the
// longest, "Win", more than all of them together), so every cue is a step of its own and the
// cues alternate with the views: a frame of the load makes at most one sound.
void BuildGameScene(engine::Scene& scene) {
  // Room for the scene and every pooled token, so that nothing grows once it runs.
  scene.Reserve(2048, 4096);
  auto parts = std::make_shared<scenes::GameSceneParts>();
  parts->scene = &scene;
  auto step = [&scene, parts](auto build) {
    scene.QueueBuildStep([parts, build] { build(*parts); });
  };

  step([](scenes::GameSceneParts& p) {
    engine::Scene& scene = *p.scene;
    scenes::BuildRunRecorder(p);  // first: its first frame comes before the controller's
    p.levels = scene.CreateObject("levelArrays")->AddComponent<LevelArrays>();
    p.audio = scene.CreateObject("AudioManager")->AddComponent<AudioManager>();
    p.gm = scene.CreateObject("GameManager")->AddComponent<GameManager>();
    p.mm = scene.CreateObject("menuManager")->AddComponent<MenuManager>();
    p.pooler = scene.CreateObject("ObjectPooler")->AddComponent<ObjectPooler>();
    p.ads = scene.CreateObject("adManager")->AddComponent<AdManager>();
    p.ads->testMode = AdvertTestMode();
    scene.CreateObject("GooglePlayManager")->AddComponent<GooglePlayManager>();
  });
  std::size_t view = 0;
  for (std::size_t i = 0; i < kCueNames.size(); ++i) {
    step([i](scenes::GameSceneParts& p) {
      p.audio->sounds.push_back(
          Sound{std::string(kCueNames[i]), CueClip(kCueNames[i]), kCueVolumes[i], 1.0f});
    });
    if (view < std::size(kViews)) step(kViews[view++]);
  }
  while (view < std::size(kViews)) step(kViews[view++]);
}
