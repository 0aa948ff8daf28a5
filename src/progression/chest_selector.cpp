// The chest selector: browsing, buying and committing chests, and the chest models.

#include <string>

#include "core/audio_manager.h"
#include "core/format.h"
#include "core/game_manager.h"
#include "core/saturating.h"
#include "platform/engine/log.h"
#include "progression/chest.h"
#include "progression/chest_catalogue.h"
#include "progression/level_arrays.h"
#include "screens/menu_manager.h"

namespace {
// Button tints: an owned chest sits at half opacity until it is the browsed one, while a chest not
// owned is black either way.
constexpr engine::Color kOwned{1, 1, 1, 0.5f};
constexpr engine::Color kOwnedBrowsed{1, 1, 1, 1};
constexpr engine::Color kNotOwned{0, 0, 0, 1};

// A null object, or one without a Button, is left alone, so callers need no check of their own.
void SetInteractable(engine::GameObject* o, bool on) {
  if (!o) return;
  if (auto* b = o->GetComponent<engine::Button>()) b->interactable = on;
}
}  // namespace

// The result goes into chestModelId and chestSize, which the methods below share, and a later call
// with another type or level overwrites it. They therefore call this just before indexing
// chestModel. A chest with a single model accepts any level; one with several accepts 0 to models
// - 1.
void MenuManager::CalculateModelId(int type, int level) {
  const chest::Row* row = chest::Find(type);
  // No chest, or a size it has no model for: the model stays as it was.
  if (!row || (row->models > 1 && (level < 0 || level >= row->models))) return;
  chestModelId = chest::ModelId(type, level);
  chestSize = row->sizeClass == chest::kClassBySize ? level : row->sizeClass;
}

void MenuManager::ChooseChest() {
  bool was_open = animator->GetBool(kChestSelector);
  AudioManager::PlayCue(cues::kButton);
  animator->SetBool(kChestSelector, !was_open);
  if (was_open) return;  // closing commits nothing
  // Browsing starts from the committed chest. Setting both values first sends SelectChestType down
  // its same-chest branch, which refreshes the arrows and starts no fade.
  temporaryChestType = gameManager->chestType;
  temporaryChestLevel = gameManager->chestLevel;
  SelectChestType(gameManager->chestType);
  engine::Log::Write("IM In");  // as it stands: log readers match this line
  animator->SetBool(kDifficulty, false);
}

void MenuManager::SetCameraToSelector() {
  cameraAnimator->SetBool(kChestSelector, !cameraAnimator->GetBool(kChestSelector));
}

// Previews a chest without committing it. The choice is held in temporaryChestType and
// temporaryChestLevel, and SetChestAsTarget decides whether it also becomes the target that
// SetChest commits.
void MenuManager::SelectChestType(int index) {
  auto& owned = gameManager->chestBought;
  auto is_owned = [&](int i) {
    return i >= 0 && static_cast<std::size_t>(i) < owned.size() &&
           owned[static_cast<std::size_t>(i)];
  };
  for (std::size_t i = 0; i < chestButton.size(); ++i)
    chestButton[i]->color = is_owned(static_cast<int>(i)) ? kOwned : kNotOwned;
  if (index >= 0 && static_cast<std::size_t>(index) < chestButton.size())
    chestButton[static_cast<std::size_t>(index)]->color =
        is_owned(index) ? kOwnedBrowsed : kNotOwned;
  AudioManager::PlayCue(cues::kButton);
  if (index == temporaryChestType) {
    SetChestSizeButtons();
  } else {
    // Has to come before the two assignments below: it fades the model of whatever is browsed at
    // that moment, which must still be the chest being left.
    StartChangeChestModel();
    temporaryChestType = index;
    // The story chest opens at its largest unlocked size: with 3 sizes unlocked, the level is 2.
    temporaryChestLevel = index == 0 ? gameManager->levelArrays->chestLevel[0] - 1 : 0;
  }
  SetChestAsTarget();
}

void MenuManager::SetChestSizeButtons() {
  auto& sizes = gameManager->levelArrays->chestLevel;
  int n = temporaryChestType >= 0 && static_cast<std::size_t>(temporaryChestType) < sizes.size()
              ? sizes[static_cast<std::size_t>(temporaryChestType)]
              : 1;
  // Levels run from 0 to n - 1. A chest with one size hides both arrows at level 0; the story
  // chest with 3 sizes hides only the bigger one at level 2.
  smallerButton->SetActive(temporaryChestLevel != 0);
  biggerButton->SetActive(temporaryChestLevel != n - 1);
}

void MenuManager::ChangeChestSize(bool bigger) {
  StartChangeChestModel();
  AudioManager::PlayCue(cues::kButton);
  // Only the lower end is clamped here; the upper end relies on biggerButton being hidden at the
  // last size.
  temporaryChestLevel = bigger ? temporaryChestLevel + 1 : std::max(0, temporaryChestLevel - 1);
  SetChestAsTarget();
  // The arrows stay disabled during the swap so that a second press cannot change the level
  // halfway; ChangeModel enables them again.
  SetInteractable(biggerButton, false);
  SetInteractable(smallerButton, false);
}

void MenuManager::StartChangeChestModel() {
  CalculateModelId(temporaryChestType, temporaryChestLevel);
  if (auto* a =
          chestModel[static_cast<std::size_t>(chestModelId)]->GetComponent<engine::Animator>())
    a->SetBool("Deactivate", true);
}

// Second half of the swap that StartChangeChestModel begins. The id is worked out afresh from the
// browsed values, which by now name the new chest rather than the one that faded.
void MenuManager::ChangeModel() {
  CalculateModelId(temporaryChestType, temporaryChestLevel);
  chestModel[static_cast<std::size_t>(chestModelId)]->SetActive(true);
  SetInteractable(biggerButton, true);
  SetInteractable(smallerButton, true);
  SetChestSizeButtons();
}

// An owned chest becomes the target. For any other the target keeps its earlier value and the
// price is shown, so confirming then returns to the earlier chest.
void MenuManager::SetChestAsTarget() {
  CalculateModelId(temporaryChestType, temporaryChestLevel);
  Chest* model = chestModel[static_cast<std::size_t>(chestModelId)]->GetComponent<Chest>();
  auto& owned = gameManager->chestBought;
  bool is_owned = temporaryChestType >= 0 &&
                  static_cast<std::size_t>(temporaryChestType) < owned.size() &&
                  owned[static_cast<std::size_t>(temporaryChestType)];
  if (is_owned) {
    targetChestType = temporaryChestType;
    targetChestLevel = temporaryChestLevel;
    buyButton->SetActive(false);
    if (model) model->unlocked = true;
    return;
  }
  buyButton->SetActive(true);
  auto t = static_cast<std::size_t>(temporaryChestType);
  int price = chestCost[t];
  bool in_coins = chestCostTypeIsRuby[t];
  engine::Log::Write(in_coins ? "True" : "False");
  engine::Log::Write(std::to_string(temporaryChestType));
  int balance;
  // In the colour and icon arrays, index 0 belongs to rubys and index 1 to jewels.
  if (in_coins) {
    for (auto* img : buyButtonBackground) img->color = buyButtonBackgroundColor[0];
    currencyIcons[0]->SetActive(true);
    currencyIcons[1]->SetActive(false);
    balance = gameManager->rubys;
  } else {
    for (auto* img : buyButtonBackground) img->color = buyButtonBackgroundColor[1];
    currencyIcons[0]->SetActive(false);
    currencyIcons[1]->SetActive(true);
    balance = gameManager->jewels;
  }
  // BuyChest does not compare price and balance itself, so it depends on this button state. A
  // balance equal to the price is enough.
  SetInteractable(buyButton, balance >= price);
  costDisplay->SetText(FormatF0(price));
  if (model) model->unlocked = false;
}

void MenuManager::BuyChest() {
  AudioManager::PlayCue(cues::kButton);
  auto t = static_cast<std::size_t>(temporaryChestType);
  if (chestCostTypeIsRuby[t]) {
    // The price is widened to 64 bits before the minus sign, so the negation cannot overflow.
    AddSaturating(gameManager->rubys, -static_cast<std::int64_t>(chestCost[t]));
    gameManager->rubyDisplay->SetText(std::to_string(gameManager->rubys));
  } else {
    AddSaturating(gameManager->jewels, -static_cast<std::int64_t>(chestCost[t]));
    gameManager->jewelDisplay->SetText(std::to_string(gameManager->jewels));
  }
  // Set before SaveGame, so that the payment and the ownership go into the same save.
  gameManager->chestBought[t] = true;
  gameManager->SaveGame();
  CalculateModelId(temporaryChestType, temporaryChestLevel);
  if (auto* model = chestModel[static_cast<std::size_t>(chestModelId)]->GetComponent<Chest>())
    model->unlocked = true;
  // With the flag set, this call takes the owned branch: the chest becomes the target and the buy
  // button disappears.
  SetChestAsTarget();
  StartChangeChestModel();
}

void MenuManager::SetChest() {
  gameManager->chestType = targetChestType;
  gameManager->chestLevel = targetChestLevel;
  // When the browsed chest is the target, no other model has to be brought in and only the lock is
  // recalculated.
  if (temporaryChestType == targetChestType && temporaryChestLevel == targetChestLevel) {
    gameManager->CalculateChest();
    return;
  }
  CalculateModelId(temporaryChestType, temporaryChestLevel);
  // Hiding comes before showing, so if both chests resolve to the same model it still ends up
  // visible.
  chestModel[static_cast<std::size_t>(chestModelId)]->SetActive(false);
  CalculateModelId(targetChestType, targetChestLevel);
  chestModel[static_cast<std::size_t>(chestModelId)]->SetActive(true);
  SetInteractable(biggerButton, true);
  SetInteractable(smallerButton, true);
  SetChestSizeButtons();
  gameManager->CalculateChest();
  temporaryChestType = targetChestType;
  temporaryChestLevel = targetChestLevel;
}

// Drops whatever was being browsed and leaves exactly one model active, that of the committed
// chest.
void MenuManager::ShowCommittedChest() {
  temporaryChestType = gameManager->chestType;
  temporaryChestLevel = gameManager->chestLevel;
  CalculateModelId(temporaryChestType, temporaryChestLevel);
  const auto committed = static_cast<std::size_t>(chestModelId);
  for (std::size_t i = 0; i < chestModel.size(); ++i) {
    // A fade still running from browsing would hide the model or bring in another at its end.
    if (auto* a = chestModel[i]->GetComponent<engine::Animator>()) a->SetBool("Deactivate", false);
    chestModel[i]->SetActive(i == committed);
  }
  if (auto* chest = chestModel[committed]->GetComponent<Chest>()) chest->unlocked = true;
  SetInteractable(biggerButton, true);
  SetInteractable(smallerButton, true);
}

// Shows the model of the given chest without touching the browsed or target values; the other
// models stay as they are.
void MenuManager::SetStarterChestActive(int type, int level) {
  CalculateModelId(type, level);
  engine::GameObject* model = chestModel[static_cast<std::size_t>(chestModelId)];
  if (auto* chest = model->GetComponent<Chest>()) chest->unlocked = true;
  model->SetActive(true);
  if (auto* a = model->GetComponent<engine::Animator>()) a->SetBool("Deactivate", false);
}

// A negative playedModelId stands for no recorded model, and the last calculated chestModelId is
// used instead.
void MenuManager::OpenChest() {
  AudioManager::PlayCue(cues::kButton);
  animator->SetTrigger(kGetRubys);
  // The model that stood in play opens, even if this win advanced the story to a larger size.
  int id = playedModelId >= 0 ? playedModelId : chestModelId;
  if (auto* a = chestModel[static_cast<std::size_t>(id)]->GetComponent<engine::Animator>())
    a->SetTrigger("Open");
  gameManager->isWon = true;
}
