// GameManager: creation, the first frame and the per-frame dispatch.

#include "core/game_manager.h"

#include "core/format.h"
#include "platform/engine/physics.h"
#include "platform/engine/time.h"
#include "progression/level_arrays.h"
#include "rewards/object_pooler.h"
#include "screens/menu_manager.h"

GameManager* GameManager::Instance = nullptr;

// Clears the pointer only if it is still this object's: a newer manager's Awake may have replaced
// it, and that one must stay reachable.
GameManager::~GameManager() {
  if (Instance == this) Instance = nullptr;
}

void GameManager::Awake() {
  Instance = this;
  // A layout with the coin flight kReferenceCoinFlight units long has the factor 1.
  float d =
      engine::Vec3::Distance(rubyStart->transform.position(), rubyTarget->transform.position());
  // Equals d / kReferenceCoinFlight, so a flight half as long as the reference gives 0.5. Start
  // multiplies the force fields by it, so it has to be set by then.
  resolutionFactor = 1.0f / (kReferenceCoinFlight / d);
}

// Runs once per manager: caches the components that the dial code uses without null checks, loads
// the game, then brings the displays, difficulty and menu in line with the fields. The steps
// depend on their order.
void GameManager::Start() {
  objectPooler = ObjectPooler::Instance;
  levelArrays->SetLevelArrays();
  lockLifeStoryChest = 5;

  // Kept the same length as heart, because the dial picks the animator to trigger with life as the
  // index. RunLockTimer does so without a bounds check, so life must not exceed the number of
  // hearts.
  heartAnimator.assign(heart.size(), nullptr);
  for (std::size_t i = 0; i < heart.size(); ++i)
    heartAnimator[i] = heart[i]->GetComponent<engine::Animator>();

  // Stays ahead of everything below that reads the balances, difficultyLevel, the chest fields and
  // stat_chestsOpened; moved down, the screen would show the values from before the load.
  LoadGame();

  // PlaceZone writes the arc's size and rotation through these pointers, and FadeZone and
  // PickTheLock use zoneAlpha, so no zone may be placed before they are set.
  zoneFill = zone->GetComponent<engine::Image>();
  zoneRotator = &zone->transform;
  zone2Fill = zone2->GetComponent<engine::Image>();
  zone2Rotator = &zone2->transform;
  zoneAlpha = zone->GetComponent<engine::CanvasGroup>();

  jewelsToDisplay = static_cast<float>(jewels);
  rubysToDisplay = static_cast<float>(rubys);
  rubysToDisplayTarget = static_cast<float>(rubys);
  // Shown from the balances themselves: a float holds whole numbers exactly only up to 2^24.
  jewelDisplay->SetText(std::to_string(jewels));
  rubyDisplay->SetText(std::to_string(rubys));

  // Set as code does: the slider does not report this as a change.
  difficultySlider->SetValueWithoutNotify(static_cast<float>(difficultyLevel));
  difficultyLevelDisplay->SetText(std::to_string(difficultyLevel));
  // The slider was set silently above, so the difficulty is applied by this direct call rather
  // than by a change event.
  SetDifficulty();

  menuManager->SetStarterChestActive(chestType, chestLevel);

  // Scales the pull of each target to the layout's flight length; a target without a field is
  // skipped. The factor is multiplied into the stored force, so a second pass over the same
  // objects would scale it twice.
  for (engine::GameObject* target : {rubyTarget, jewelTarget, dropTarget})
    if (auto* field = target->GetComponent<engine::RadialField2D>())
      field->forceMagnitude *= resolutionFactor;

  StorySizeUnlock();
  Achievement();

  // Menu buttons appear as the player opens chests.
  int hide_from = stat_chestsOpened == 0   ? 0
                  : stat_chestsOpened == 1 ? 1
                  : stat_chestsOpened == 2 ? 2
                                           : 3;
  // Hides the buttons from hide_from up: with no chest opened all of the first three go, with one
  // opened button 0 stays, and with three or more nothing is hidden. It never shows a button, so
  // those left alone keep the state the scene gave them. The size check covers a shorter
  // menuButton.
  for (std::size_t i = static_cast<std::size_t>(hide_from); i < 3 && i < menuButton.size(); ++i)
    menuButton[i]->SetActive(false);
}

// The flags are tested one after another, not as alternatives, and after the dial has run, so a
// flag that DialFrame changes already counts in this frame. The exception is a hit on the two-zone
// chest: the early return leaves the other steps, even after a winning hit, to the next frame.
void GameManager::Update() {
  if (isPlaying) {
    if (DialFrame() == DialResult::FrameEnds) return;  // a hit on the two-zone chest
  }
  if (isDead) FailureFrame();
  if (isWon) WonFrame();
  if (isTree) TreeFrame();
}

// The names given here are the keys under which Session::State reports the fields, so renaming one
// changes what scripts read. While the zone pointers are null, the fills read 0 and the alpha
// reads 1 instead of being dereferenced.
void GameManager::VisitFields(engine::FieldVisitor& v) const {
  // player state
  v("rubys", rubys)("jewels", jewels)("maxHealth", maxHealth)("difficultyLevel", difficultyLevel)(
      "chestType", chestType)("chestLevel", chestLevel)("lockLifeStoryChest", lockLifeStoryChest)(
      "chestBought", chestBought)("treeLevel", treeLevel)("treeNextCollect", treeNextCollect)(
      "autoWin", autoWin)("contractAccept", contractAccept)("wantGooglePlay", wantGooglePlay)(
      "version", version);
  // statistics
  v("stat_collectedCoins", stat_collectedCoins)("stat_chestsTotal", stat_chestsTotal)(
      "stat_chestsOpened", stat_chestsOpened)("stat_klickedPins", stat_klickedPins)(
      "stat_lostHearts", stat_lostHearts)("stat_shownVideos", stat_shownVideos);
  // activity flags
  v("isPlaying", isPlaying)("isDead", isDead)("isWon", isWon)("isTree", isTree)(
      "isJewelCollecting", isJewelCollecting)("isDropCollecting", isDropCollecting);
  // references and values
  v("resolutionFactor", resolutionFactor)("menuButton", menuButton);
  // lock parameters
  v("lockLife", lockLife)("levelStart", levelStart)("levelSize", levelSize)(
      "levelSpeed", levelSpeed)("zoneSize", zoneSize)("xtraCycles", xtraCycles)(
      "minDistance", minDistance)("midDistance", midDistance)("levelValue", levelValue)(
      "zigZag", zigZag)("endlessRun", endlessRun)("timeIsCountdown", timeIsCountdown);
  // dial
  v("actualValue", actualValue)("speed", speed)("startPoint", startPoint)("zonePointA", zonePointA)(
      "zonePointB", zonePointB)("zonePointC", zonePointC)("zonePointD", zonePointD)(
      "pickTargetA", pickTargetA)("pickTargetB", pickTargetB)("firstZone", firstZone)(
      "spinDirectionRight", spinDirectionRight)("hundredReached", hundredReached)(
      "actualLockLife", actualLockLife)("timeForChest", timeForChest)("zone", zone)("zone2", zone2)(
      "zoneFill", zoneFill ? zoneFill->fillAmount : 0.0f)("zone2Fill",
                                                          zone2Fill ? zone2Fill->fillAmount : 0.0f)(
      "zoneAlpha", zoneAlpha ? zoneAlpha->alpha : 1.0f)("lockLifeText", lockLifeText)(
      "timer", timer)("clickEffect", clickEffect)("nextClickEffect", nextClickEffect);
  // hearts and outcome panels
  v("life", life)("heart", heart)("startChestButton", startChestButton)(
      "getNewHeartsButton", getNewHeartsButton)("repeatInfinit", repeatInfinit)(
      "getRubysBonusButton", getRubysBonusButton)("lockPreciseDisplay", lockPreciseDisplay)(
      "leaderboard", leaderboard)("loadRotator", loadRotator);
  // coin payout
  v("coinsForWin", coinsForWin)("rubyDisplay", rubyDisplay)("rubysToDisplay", rubysToDisplay)(
      "rubysToDisplayTarget", rubysToDisplayTarget)("rubyTimer", rubyTimer)(
      "rubysPerRuby", rubysPerRuby)("rubysToCollect", rubysToCollect)(
      "rubysToActivate", rubysToActivate)("rubysToWinDisplay", rubysToWinDisplay);
  // jewel tree
  v("jewelDisplay", jewelDisplay)("jewelsToDisplay", jewelsToDisplay)(
      "jewelsToCollect", jewelsToCollect)("jewelsPerJewel", jewelsPerJewel)(
      "dropsToActivate", dropsToActivate)("dropTimer", dropTimer)(
      "sliderDropValue", sliderDropValue)("treeDiff", treeDiff)("treeMinutesLeft", treeMinutesLeft)(
      "treeSecondsLeft", treeSecondsLeft)("treeCollectCountdown", treeCollectCountdown)(
      "treeCollectJewels", treeCollectJewels)("treeGrowCostsDisplay", treeGrowCostsDisplay)(
      "treeGrowButton", treeGrowButton)("treeCollectButton", treeCollectButton)(
      "treeCollectTimer", treeCollectTimer)("treeExpSlider", treeExpSlider)(
      "jewelTarget", jewelTarget)("dropTarget", dropTarget);
  // difficulty controls
  v("difficultySlider", difficultySlider)("difficultyLevelDisplay", difficultyLevelDisplay);
  // leaderboard rows, advert bonus
  v("leaderboardName", leaderboardName)("leaderboardValue", leaderboardValue)(
      "leaderboardRank", leaderboardRank)("adBonusType", adBonusType);
}
