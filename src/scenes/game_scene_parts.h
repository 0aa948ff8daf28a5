#pragma once
// What the views of the game scene hand each other while the scene is built: the controllers,
// the layers of the canvas, and the layout they agree on. game_scene.cpp calls the builders in
// drawing order (later objects draw over earlier ones and take the pointer first).

#include <array>
#include <iterator>
#include <vector>

#include "core/game_manager.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui.h"
#include "progression/chest_catalogue.h"

class AdManager;
class AudioManager;
class GameManager;
class LevelArrays;
class MenuManager;
class ObjectPooler;

namespace anim {
class Clip;
}

namespace scenes {

struct GameSceneParts;

// --- layout (reference units; origin at the screen centre, y up) ---
inline constexpr engine::Vec2 kDialCentre{0, 40};
inline constexpr float kDialFace = 800;      // the dark face
inline constexpr float kZoneDiameter = 700;  // the zone ring's outer edge
inline constexpr float kZoneThickness = 0.16f;
inline constexpr float kZoneRadius = 322;  // middle of the zone ring
inline constexpr engine::Vec2 kCoinIcon{-430, 858};
inline constexpr engine::Vec2 kJewelIcon{190, 858};
// The coin flight from the chest to the counter: a layout of this length has resolution 1.
inline constexpr float kCoinFlight = GameManager::kReferenceCoinFlight;
inline constexpr float kSheetTop = -70;  // top edge of the selector and tree sheets
inline constexpr engine::Vec2 kTreeOnScreen{0, 330};

// --- the world ---
// Chest models stand with their lid seam at the world origin. Their scale follows the camera
// size class of the model (0-4): bigger chests, the camera zooms less.
inline constexpr float kChestScale[] = {0.9f, 1.0f, 1.1f, 1.22f, 1.35f};
static_assert(std::size(kChestScale) == chest::kSizeClasses, "a scale for every size class");
inline constexpr int kChestModels = chest::kModelCount;
inline constexpr engine::Vec2 kTreeWorld{14, -1.2f};  // foot of the tree

// Where the chest's seam sits on the results screen: the start of the coin flight.
engine::Vec2 RubyStartOnScreen();

// A panel or sheet over the menu. The list of them (MenuPanels, menus_view.cpp, topmost first) is
// the one place a panel is declared: the menu's controller gets its open and close states from it,
// its root takes every press from the frame it starts to open until it has closed (the press rule
// of platform/engine/ui.h) while its controls leave with it, the menu's idle motion stops under
// it, and Escape presses its back control.
struct MenuPanel {
  enum class Look {
    kCard,    // pops over a veil
    kSheet,   // slides up from below the screen
    kByCode,  // shown and hidden by MenuManager's code, at once (the consent panel)
  };
  const char* param = nullptr;  // the menu controller's bool (MenuManager::k...); null: by code
  Look look = Look::kCard;
  engine::GameObject* root = nullptr;  // full screen
  engine::GameObject* face = nullptr;  // the card or the sheet
  const char* back = nullptr;          // the name of its back or close control
  const char* openState = nullptr;     // the controller's states
  const char* closeState = nullptr;
  // What the view does besides as the panel opens and closes (the camera, what steps aside).
  void (*extras)(GameSceneParts& p, anim::Clip& open, anim::Clip& close) = nullptr;
};

struct GameSceneParts {
  engine::Scene* scene = nullptr;

  GameManager* gm = nullptr;
  MenuManager* mm = nullptr;
  AudioManager* audio = nullptr;
  ObjectPooler* pooler = nullptr;
  LevelArrays* levels = nullptr;
  AdManager* ads = nullptr;

  // world
  engine::GameObject* cameraRig = nullptr;  // carries the camera's animation controller
  engine::GameObject* cameraObject = nullptr;
  engine::GameObject* backdrop = nullptr;
  engine::GameObject* chestHolder = nullptr;
  engine::GameObject* treeHolder = nullptr;

  // canvas layers, in drawing order
  engine::GameObject* canvas = nullptr;
  engine::GameObject* mainMenu = nullptr;
  engine::GameObject* lockUi = nullptr;  // shakes with the camera
  engine::GameObject* timerPill = nullptr;
  engine::GameObject* heartsRow = nullptr;
  engine::GameObject* topBar = nullptr;
  engine::GameObject* coinCounter = nullptr;
  engine::GameObject* resultsPanel = nullptr;
  engine::GameObject* resultsContent = nullptr;
  engine::GameObject* failurePanel = nullptr;
  engine::GameObject* failureCard = nullptr;
  engine::GameObject* newHeartsBanner = nullptr;
  engine::GameObject* selectorPanel = nullptr;
  engine::GameObject* selectorSheet = nullptr;
  engine::GameObject* treePanel = nullptr;
  engine::GameObject* treeSheet = nullptr;
  engine::GameObject* difficultyPanel = nullptr;
  engine::GameObject* difficultyCard = nullptr;
  engine::GameObject* settingsPanel = nullptr;
  engine::GameObject* settingsCard = nullptr;
  engine::GameObject* consentPanel = nullptr;
  engine::GameObject* fadeOverlay = nullptr;

  // controller objects
  engine::GameObject* menuAnimatorObject = nullptr;

  // Once every panel is built (BuildMenuAnimator).
  std::vector<MenuPanel> menuPanels;
};

// camera_rig.cpp
void BuildCameraRig(GameSceneParts& p);
void BuildCameraAnimator(GameSceneParts& p);
// chests_view.cpp
void BuildChestModels(GameSceneParts& p);
void BuildChestSelector(GameSceneParts& p);
// tree_view.cpp
void BuildTreeWorld(GameSceneParts& p);
void BuildTreePanel(GameSceneParts& p);
// dial_view.cpp
void BuildDial(GameSceneParts& p);
// hearts_panels_view.cpp
void BuildHearts(GameSceneParts& p);
void BuildStartButton(GameSceneParts& p);
void BuildResultsPanel(GameSceneParts& p);
void BuildFailurePanel(GameSceneParts& p);
void BuildNewHeartsBanner(GameSceneParts& p);
void BuildLockAnimator(GameSceneParts& p);
// outcome_notes.cpp: after the results and failure panels
void BuildOutcomeNotes(GameSceneParts& p);
// first_lock_hint.cpp: after the dial and the hearts
void BuildFirstLockHint(GameSceneParts& p);
// menus_view.cpp
void BuildMainMenu(GameSceneParts& p);
void BuildDifficultyPanel(GameSceneParts& p);
void BuildSettingsPanel(GameSceneParts& p);
void BuildConsentPanel(GameSceneParts& p);
void BuildFadeOverlay(GameSceneParts& p);
void BuildMenuAnimator(GameSceneParts& p);
// Escape on the top panel; after every panel and controller is built.
void BuildBackKey(GameSceneParts& p);
// rewards_view.cpp
void BuildTopBar(GameSceneParts& p);
void BuildTokenPools(GameSceneParts& p);

}  // namespace scenes
