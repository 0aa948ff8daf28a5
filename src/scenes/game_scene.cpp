// The game scene: the controllers first (every control binds to them), then the world, then the
// canvas in drawing order, then the animation controllers that move it all. The views wire the
// fields of what they build; the cross-cutting references are set here.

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
#include "scenes/scenes.h"
#include "screens/menu_manager.h"
#include "services/ad_manager.h"
#include "services/google_play_manager.h"

namespace {

struct CueSetting {
  std::string_view name;
  float volume;
};
// Every cue the game plays, in the order of the cue table. Taps and token clicks sit back so
// that hits and outcomes stand out.
constexpr CueSetting kCues[] = {{"Button", 0.55f}, {"Pick", 0.9f},    {"Heart-", 0.9f},
                                {"Heart+", 0.8f},  {"Win", 1.0f},     {"Lose", 0.9f},
                                {"Spawn", 0.45f},  {"Collect", 0.6f}, {"Open", 1.0f}};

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
      p.lockUi = art::Node(*p.scene, p.canvas, "lockUi", {0, 0}, {1080, 1920}, false);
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
      scenes::BuildCameraAnimator(p);
      scenes::BuildLockAnimator(p);
      scenes::BuildMenuAnimator(p);
      GameManager* gm = p.gm;
      gm->adManager = p.ads;
      gm->menuManager = p.mm;
      gm->levelArrays = p.levels;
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
    p.levels = scene.CreateObject("levelArrays")->AddComponent<LevelArrays>();
    p.audio = scene.CreateObject("AudioManager")->AddComponent<AudioManager>();
    p.gm = scene.CreateObject("GameManager")->AddComponent<GameManager>();
    p.mm = scene.CreateObject("menuManager")->AddComponent<MenuManager>();
    p.pooler = scene.CreateObject("ObjectPooler")->AddComponent<ObjectPooler>();
    p.ads = scene.CreateObject("adManager")->AddComponent<AdManager>();
    scene.CreateObject("GooglePlayManager")->AddComponent<GooglePlayManager>();
  });
  std::size_t view = 0;
  for (const CueSetting& cue : kCues) {
    step([cue](scenes::GameSceneParts& p) {
      p.audio->sounds.push_back(Sound{std::string(cue.name), CueClip(cue.name), cue.volume, 1.0f});
    });
    if (view < std::size(kViews)) step(kViews[view++]);
  }
  while (view < std::size(kViews)) step(kViews[view++]);
}
