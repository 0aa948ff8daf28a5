#pragma once
// The menus of the game scene: panels, settings, the consent panel, the fade that reloads the
// scene, the chest selector, the tree view and the heart refill chain.
//   screens/menu_manager.cpp          menus, settings, consent, fade, hearts, the tree view
//   progression/chest_selector.cpp    the chest selector and the chest models

#include <array>
#include <string>
#include <vector>

#include "platform/engine/animator.h"
#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/engine/ui.h"

class GameManager;

class MenuManager : public engine::Component {
 public:
  std::string_view TypeName() const override { return "MenuManager"; }
  void VisitFields(engine::FieldVisitor& v) const override;

  // The menu controller's parameters: a bool for each panel or view, true while it is open (the
  // camera's controller follows the selector and the tree by the same names), and its triggers.
  static constexpr const char* kDifficulty = "Difficulty";
  static constexpr const char* kSettings = "Settings";
  static constexpr const char* kTree = "Tree";
  static constexpr const char* kChestSelector = "ChestSelector";
  static constexpr const char* kFade = "Fade";
  static constexpr const char* kGetRubys = "GetRubys";
  static constexpr const char* kNewHearts = "NewHearts";

  engine::GameObject* datenschutzNutzung = nullptr;
  engine::GameObject* acceptCheckbox = nullptr;
  engine::Button* startGame = nullptr;
  engine::GameObject* treeHolder = nullptr;
  engine::GameObject* chestHolder = nullptr;
  engine::Animator* animator = nullptr;
  engine::Animator* cameraAnimator = nullptr;
  // chest selector
  std::vector<engine::GameObject*> chestModel;
  std::vector<engine::GameObject*> treeModels;
  int chestModelId = 0;
  int chestSize = 0;
  engine::GameObject* smallerButton = nullptr;
  engine::GameObject* biggerButton = nullptr;
  engine::GameObject* buyButton = nullptr;
  engine::Text* costDisplay = nullptr;
  std::vector<engine::Image*> chestButton;
  std::vector<engine::GameObject*> currencyIcons;
  std::vector<engine::Image*> buyButtonBackground;
  std::vector<engine::GameObject*> googlePlayButtons;
  // The ready screen's way back to the menu before START, and the settings' two switch rows.
  engine::GameObject* leaveChestButton = nullptr;
  engine::Button* soundToggle = nullptr;
  engine::Button* fullscreenToggle = nullptr;

  // The two pages of the consent panel: by default the game's own copies, shipped beside it.
  std::string privacyPolicyUrl;
  std::string termsOfUseUrl;

  void Start() override;

  // menus
  void ExitMainMenu();
  void ChooseDifficulty();
  void Settings();
  void SetSettingButtons();
  void DatenschutzNutzung();
  void AcceptContract();
  void OpenDatenschutz();
  void OpenNutzungsbedinungen();
  void Cheat();
  // The settings rows: sound on or off, full screen or a window. Kept in settings.json.
  void SoundToggle();
  void FullscreenToggle();
  void ResetGame();
  void SetTimerPrecise();
  void FadeToLevel();
  void OnFadeComplete();
  void HeartPlus();
  // tree
  void GotToTree();
  void SetCameraToTree();
  void StartGrowTreeAnimation(int i);
  // chest selector
  void ChooseChest();
  void SetCameraToSelector();
  void SelectChestType(int index);
  void ChangeChestSize(bool bigger);
  void BuyChest();
  void SetChest();
  // The selector closes: the chest on the stand is the committed one again.
  void ShowCommittedChest();
  void SetChestSizeButtons();
  void StartChangeChestModel();
  void SetChestAsTarget();
  void ChangeModel();
  void CalculateModelId(int type, int level);
  void SetStarterChestActive(int type, int level);
  void OpenChest();

  int heartsRefilled() const { return activeHearts; }
  int cheatTaps() const { return cheat; }
  // The chest a commit takes: the last owned one browsed.
  int targetType() const { return targetChestType; }

 private:
  GameManager* gameManager = nullptr;
  engine::Animator* treeAnimator = nullptr;
  int activeHearts = 0;
  int cheat = 0;
  std::array<engine::Color, 2> googlePlayButtonColor{};
  std::vector<int> chestCost;
  std::vector<bool> chestCostTypeIsRuby;
  std::array<engine::Color, 2> buyButtonBackgroundColor{};
  int temporaryChestType = 0;
  int temporaryChestLevel = 0;
  int targetChestType = 0;
  int targetChestLevel = 0;
  // The model that stands in play: the one computed when the lock was entered.
  int playedModelId = -1;
  friend class GameManager;
};
