// MenuManager: menus, settings, the consent panel, the fade that reloads the scene, the heart
// refill chain and the tree view (its toggle, the camera and model switch, the grow animation).

#include "screens/menu_manager.h"

#include "core/audio_manager.h"
#include "core/format.h"
#include "core/game_manager.h"
#include "platform/engine/application.h"
#include "platform/engine/random.h"
#include "platform/engine/scene.h"
#include "platform/engine/settings.h"
#include "progression/chest_catalogue.h"
#include "progression/level_arrays.h"
#include "rewards/object_pooler.h"
#include "services/gpgs_ids.h"

namespace {

// The hidden developer functions of the consent panel, by the number of taps on the hidden target.
// They answer only in a developer's run (--developer): made-up scores must never reach a board
// that other players see.
constexpr int kCheatFakeScores = 5;
constexpr int kCheatClearScores = 8;
constexpr int kCheatAutoWin = 12;

// The infinity boards from the hardest difficulty down: i = 0 is level 9.
const char* InfinityBoardDown(std::size_t i) {
  return GPGSIds::kInfinityBoards[GPGSIds::kInfinityBoards.size() - 1 - i];
}

void Submit(int score, const char* board) {
  if (GameManager::Instance) GameManager::Instance->ReportScore(score, board);
}
}  // namespace

void MenuManager::Start() {
  gameManager = GameManager::Instance;
  chestCost.clear();
  chestCostTypeIsRuby.clear();
  for (const chest::Row& row : chest::kCatalogue) {
    chestCost.push_back(row.price);
    chestCostTypeIsRuby.push_back(row.currency == chest::Currency::kCoins);
  }
  buyButtonBackgroundColor = {engine::Color{0.93f, 0.18f, 0.73f, 1.0f},
                              engine::Color{0.14f, 0.65f, 0.62f, 1.0f}};
  googlePlayButtonColor = {engine::Color{0.4f, 0.4f, 0.53f, 1.0f},
                           engine::Color{0.4f, 0.83f, 0.37f, 1.0f}};
}

void MenuManager::ExitMainMenu() {
  AudioManager::PlayCue(cues::kButton);
}

void MenuManager::ChooseDifficulty() {
  AudioManager::PlayCue(cues::kButton);
  animator->SetBool(kDifficulty, !animator->GetBool(kDifficulty));
  gameManager->SetText();
}

void MenuManager::Settings() {
  AudioManager::PlayCue(cues::kButton);
  animator->SetBool(kSettings, !animator->GetBool(kSettings));
  SetSettingButtons();
}

void MenuManager::SetSettingButtons() {
  bool on = gameManager->wantGooglePlay || gameManager->IsSignedIn();
  if (googlePlayButtons.size() < 2) return;
  if (auto* image = googlePlayButtons[0]->GetComponent<engine::Image>())
    image->color = googlePlayButtonColor[on ? 1 : 0];
  googlePlayButtons[1]->SetActive(on);
}

void MenuManager::DatenschutzNutzung() {
  AudioManager::PlayCue(cues::kButton);
  if (datenschutzNutzung->activeInHierarchy()) {
    if (cheat == kCheatFakeScores) {
      int s = engine::Random::Range(0, 10);
      Submit(s, InfinityBoardDown(0));
      for (std::size_t i = 1; i < GPGSIds::kInfinityBoards.size(); ++i) {
        s += engine::Random::Range(0, 5);
        Submit(s, InfinityBoardDown(i));
      }
      Submit(engine::Random::Range(5, 30), GPGSIds::leaderboard_normal_chest);
    } else if (cheat == kCheatClearScores) {
      for (std::size_t i = 0; i < GPGSIds::kInfinityBoards.size(); ++i)
        Submit(0, InfinityBoardDown(i));
      Submit(4, GPGSIds::leaderboard_normal_chest);
    } else if (cheat == kCheatAutoWin) {
      gameManager->autoWin = !gameManager->autoWin;
    }
    cheat = 0;
    datenschutzNutzung->SetActive(false);
    gameManager->SaveGame();
  } else {
    datenschutzNutzung->SetActive(true);
    AcceptContract();
  }
}

void MenuManager::AcceptContract() {
  AudioManager::PlayCue(cues::kButton);
  gameManager->contractAccept = !gameManager->contractAccept;
  acceptCheckbox->SetActive(gameManager->contractAccept);
  startGame->interactable = gameManager->contractAccept;
}

void MenuManager::OpenDatenschutz() {
  AudioManager::PlayCue(cues::kButton);
  engine::Browser::OpenURL(privacyPolicyUrl);
}

void MenuManager::OpenNutzungsbedinungen() {
  AudioManager::PlayCue(cues::kButton);
  engine::Browser::OpenURL(termsOfUseUrl);
}

void MenuManager::Cheat() {
  if (engine::Application::developer()) cheat += 1;
}

void MenuManager::SoundToggle() {
  // Switched before the cue: turned on, its own click is heard.
  engine::Settings::SetSound(!engine::Settings::sound());
  AudioManager::PlayCue(cues::kButton);
}

void MenuManager::FullscreenToggle() {
  AudioManager::PlayCue(cues::kButton);
  engine::Settings::SetFullscreen(!engine::Settings::fullscreen());
}

void MenuManager::ResetGame() {
  AudioManager::PlayCue(cues::kButton);
  gameManager->RepeatLevel();
}

void MenuManager::SetTimerPrecise() {
  gameManager->timer->SetText(FormatF2(gameManager->timeForChest) + "s");
}

void MenuManager::FadeToLevel() {
  animator->SetTrigger(kFade);
}

void MenuManager::OnFadeComplete() {
  // Built in the background behind the black fade, a little every frame, so the reload shows
  // no hitch; it takes over as soon as it is built.
  engine::SceneManager::LoadSceneAsync(1);
  animator->ResetTrigger(kFade);
}

void MenuManager::HeartPlus() {
  animator->ResetTrigger(kNewHearts);
  activeHearts += 1;
  if (activeHearts < gameManager->maxHealth) {
    AudioManager::PlayCue(cues::kHeartPlus);
    gameManager->heartAnimator[static_cast<std::size_t>(activeHearts)]->SetTrigger("Revive");
  } else {
    gameManager->isDead = false;
    gameManager->startChestButton->SetActive(true);
    activeHearts = 0;
  }
}

// The tree view. The menu's tree transition runs SetCameraToTree once per toggle.
void MenuManager::GotToTree() {
  AudioManager::PlayCue(cues::kButton);
  bool open = animator->GetBool(kTree);
  gameManager->isTree = !open;
  animator->SetBool(kTree, !open);
}

void MenuManager::SetCameraToTree() {
  gameManager->SetTreeButtons();
  gameManager->SetSlider();
  gameManager->SetText();
  // True while the camera is at the tree: the view is being left.
  bool leaving = cameraAnimator->GetBool(kTree);
  cameraAnimator->SetBool(kTree, !leaving);
  chestHolder->SetActive(leaving);
  const auto& stages = gameManager->levelArrays->treeStageLevel;
  const int level = gameManager->treeLevel;
  const int stage = level >= 0 && static_cast<std::size_t>(level) < stages.size()
                        ? stages[static_cast<std::size_t>(level)]
                        : 0;
  for (std::size_t i = 0; i < treeModels.size(); ++i)
    treeModels[i]->SetActive(!leaving && static_cast<int>(i) == stage);
  treeHolder->SetActive(!leaving);
  if (leaving) {
    // Falling drops go; a jewel payout goes on when the view is entered again.
    gameManager->isDropCollecting = false;
    if (ObjectPooler::Instance) ObjectPooler::Instance->SetPoolInactive(2);
    gameManager->dropsToActivate = 0;
  }
}

void MenuManager::StartGrowTreeAnimation(int i) {
  treeAnimator = treeHolder->GetComponent<engine::Animator>();
  treeAnimator->SetInteger("target_Tree", i);
  treeAnimator->SetTrigger("Grow");
}

namespace {
std::vector<float> Rgba(const engine::Color& c) {
  return {c.r, c.g, c.b, c.a};
}
}  // namespace

// In declaration order as the design lists them (the tree controller's parameters are added by
// the script driver as treeAnimator), then the menu controller's bools and this build's own rows.
void MenuManager::VisitFields(engine::FieldVisitor& v) const {
  v("gameManager", gameManager)("datenschutzNutzung", datenschutzNutzung)(
      "acceptCheckbox", acceptCheckbox)("startGame", startGame)("treeHolder", treeHolder)(
      "chestHolder", chestHolder)("animator", animator)("cameraAnimator", cameraAnimator)(
      "activeHearts", activeHearts)("chestModel", chestModel)("treeModels", treeModels)(
      "chestModelId", chestModelId)("chestSize", chestSize)("chestCost", chestCost)(
      "chestCostTypeIsRuby", chestCostTypeIsRuby)("smallerButton", smallerButton)(
      "biggerButton", biggerButton)("buyButton", buyButton)("costDisplay", costDisplay)(
      "chestButton", chestButton)("temporaryChestType", temporaryChestType)(
      "temporaryChestLevel", temporaryChestLevel)("targetChestType", targetChestType)(
      "targetChestLevel", targetChestLevel)("cheat", cheat)("currencyIcons", currencyIcons)(
      "buyButtonBackground", buyButtonBackground)("buyButtonBackgroundColor[0]",
                                                  Rgba(buyButtonBackgroundColor[0]))(
      "buyButtonBackgroundColor[1]", Rgba(buyButtonBackgroundColor[1]))(
      "googlePlayButtonColor[0]", Rgba(googlePlayButtonColor[0]))(
      "googlePlayButtonColor[1]", Rgba(googlePlayButtonColor[1]))("googlePlayButtons",
                                                                  googlePlayButtons);
  if (animator) {
    for (const char* panel : {kDifficulty, kSettings, kTree, kChestSelector})
      v(panel, animator->GetBool(panel));
  }
  v("leaveChestButton", leaveChestButton)("soundToggle", soundToggle)(
      "fullscreenToggle", fullscreenToggle)("sound", engine::Settings::sound())(
      "fullscreen", engine::Settings::fullscreen());
}
