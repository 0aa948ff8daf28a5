// The game scene: the controllers first (every control binds to them), then the world, then the
// canvas in drawing order, then the animation controllers that move it all. The views wire the
// fields of what they build; the cross-cutting references are set here.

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

}  // namespace

void BuildGameScene(engine::Scene& scene) {
  // Room for the scene and every pooled token, so that nothing grows once it runs.
  scene.Reserve(2048, 4096);
  scenes::GameSceneParts p;
  p.scene = &scene;

  p.levels = scene.CreateObject("levelArrays")->AddComponent<LevelArrays>();
  p.audio = scene.CreateObject("AudioManager")->AddComponent<AudioManager>();
  for (const CueSetting& cue : kCues)
    p.audio->sounds.push_back(
        Sound{std::string(cue.name), MakeCueClip(cue.name), cue.volume, 1.0f});
  p.gm = scene.CreateObject("GameManager")->AddComponent<GameManager>();
  p.mm = scene.CreateObject("menuManager")->AddComponent<MenuManager>();
  p.pooler = scene.CreateObject("ObjectPooler")->AddComponent<ObjectPooler>();
  p.ads = scene.CreateObject("adManager")->AddComponent<AdManager>();
  p.ads->testMode = AdvertTestMode();
  scene.CreateObject("GooglePlayManager")->AddComponent<GooglePlayManager>();

  // The world, behind every canvas.
  scenes::BuildCameraRig(p);
  scenes::BuildChestModels(p);
  scenes::BuildTreeWorld(p);

  p.canvas = scene.CreateObject("canvas");
  p.canvas->AddComponent<engine::Canvas>();
  p.canvas->transform.size = {engine::kReferenceWidth, engine::kReferenceHeight};
  scenes::BuildMainMenu(p);
  // The lock's UI shakes with the camera on a miss.
  p.lockUi = art::Node(scene, p.canvas, "lockUi", {0, 0}, {1080, 1920}, false);
  art::Group(p.lockUi);
  scenes::BuildDial(p);
  scenes::BuildHearts(p);
  scenes::BuildStartButton(p);
  scenes::BuildTopBar(p);
  scenes::BuildResultsPanel(p);
  scenes::BuildFailurePanel(p);
  scenes::BuildNewHeartsBanner(p);
  scenes::BuildChestSelector(p);
  scenes::BuildTreePanel(p);
  scenes::BuildDifficultyPanel(p);
  scenes::BuildSettingsPanel(p);
  scenes::BuildConsentPanel(p);
  scenes::BuildTokenPools(p);
  scenes::BuildFadeOverlay(p);

  scenes::BuildCameraAnimator(p);
  scenes::BuildLockAnimator(p);
  scenes::BuildMenuAnimator(p);

  GameManager* gm = p.gm;
  gm->adManager = p.ads;
  gm->menuManager = p.mm;
  gm->levelArrays = p.levels;
}
