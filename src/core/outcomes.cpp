// The outcome of a lock: entering it, starting, failing, reviving, repeating, winning, leaving.

#include "core/audio_manager.h"
#include "core/format.h"
#include "core/game_manager.h"
#include "core/lock_time.h"
#include "core/saturating.h"
#include "platform/engine/application.h"
#include "progression/chest_catalogue.h"
#include "screens/menu_manager.h"
#include "services/ad_manager.h"
#include "services/gpgs_ids.h"

// Takes a lock from entry to its result by switching the state flags, firing animator triggers and
// setting the counters the dial works on. GoToChest prepares hearts and zone, but play begins only
// when StartGame sets isPlaying. Dead stops play and either offers another go or, for an endless
// lock, passes straight into GameWon, which scores, pays and saves. Revive and RepeatLevel both
// refill life; only the latter also resets the needle, pin count and time. Neither sets isPlaying,
// so StartGame has to follow.
void GameManager::GoToChest() {
  if (chestType == chest::kTwoZones) zone2->SetActive(true);
  AudioManager::PlayCue(cues::kButton);
  for (int i = 0; i < maxHealth && static_cast<std::size_t>(i) < heart.size(); ++i)
    heart[static_cast<std::size_t>(i)]->SetActive(true);
  AddSaturating(stat_chestsTotal, 1);
  menuManager->CalculateModelId(chestType, chestLevel);
  menuManager->playedModelId = menuManager->chestModelId;
  cameraAnimator->SetInteger("Chest", menuManager->chestSize);
  cameraAnimator->SetTrigger("Start");
  menuAnimator->SetTrigger("Start");
  life = maxHealth;
  SetZone();
}

void GameManager::StartGame() {
  startChestButton->SetActive(false);
  // A Revive trigger still pending on a heart would otherwise play its refill animation during the
  // new round.
  for (std::size_t i = 0; i < heart.size(); ++i)
    if (auto* a = heart[i]->GetComponent<engine::Animator>()) a->ResetTrigger("Revive");
  isPlaying = true;
  isDead = false;
}

void GameManager::Dead(bool noHearts) {
  if (AudioManager::instance) AudioManager::instance->pickInARow = 0;
  AudioManager::PlayCue(cues::kLose);
  isPlaying = false;
  isDead = true;
  if (endlessRun) {
    GameWon();  // an endless lock always ends this way: its result is the pins picked
  } else {
    menuAnimator->SetTrigger("Dead");
    if (!noHearts) getNewHeartsButton->SetActive(false);  // a time-out cannot be revived
    repeatInfinit->SetActive(true);
  }
  // Read after GameWon, which has by then added the hundreds of an endless run; for other locks
  // this is the count at the moment of failure.
  lockPreciseDisplay->SetText(FormatF0(actualLockLife));
}

void GameManager::GameWon() {
  // An endless count is kept as hundreds plus a remainder: hundredReached 2 and actualLockLife 37
  // give 237. The long long factor keeps the product from overflowing before the sum is clamped.
  // Other locks score their full lockLife.
  actualLockLife = endlessRun ? SaturatingAdd(actualLockLife, 100LL * hundredReached) : lockLife;
  isPlaying = false;
  AddSaturating(stat_chestsOpened, 1);
  cameraAnimator->SetTrigger("Win");
  menuAnimator->SetTrigger("Win");
  getRubysBonusButton->SetActive(adManager->VideoIsReady());

  const chest::Row* row = chest::Find(chestType);
  switch (row ? row->board : chest::Board::kNone) {
    case chest::Board::kByDifficulty:
      if (const char* board = InfinityLeaderboard(difficultyLevel))
        ReportScore(actualLockLife, board);
      break;
    case chest::Board::kStory:
      StoryAdvance();  // which reports a full-size win
      break;
    case chest::Board::kNone:
      break;
  }

  rubyTimer = 0;
  GetCoins(1);
  // Comes after StoryAdvance and GetCoins so that the save includes what they changed.
  SaveGame();

  bool signed_in = IsSignedIn();
  bool online =
      engine::Network::internetReachability() != engine::NetworkReachability::NotReachable;
  const bool load_board = !row || row->resultsLoadBoard;
  if (signed_in && online && load_board && actualLockLife > 1) {
    loadRotator->SetActive(true);
    leaderboard->SetActive(true);
    LoadScores(chestType, difficultyLevel);
  } else {
    loadRotator->SetActive(false);
    leaderboard->SetActive(false);
  }
}

void GameManager::Revive() {
  AudioManager::PlayCue(cues::kButton);
  menuAnimator->ResetTrigger("Dead");
  life = maxHealth;
  menuManager->animator->SetTrigger(MenuManager::kNewHearts);
  timer->SetText(FormatF0(timeForChest));
  // Only the first heart is triggered; each heart's HeartAnimation hands over to the next.
  heartAnimator[0]->SetTrigger("Revive");
  AudioManager::PlayCue(cues::kHeartPlus);
}

void GameManager::RepeatLevel() {
  AudioManager::PlayCue(cues::kButton);
  actualValue = 0;
  pickerRotator->localRotation = 0;
  spinDirectionRight = true;
  actualLockLife = endlessRun ? 0 : lockLife;
  // A number that names no chest keeps its time.
  if (const chest::Row* row = chest::Find(chestType)) {
    // Needs actualLockLife as just reset above. With speed 2, xtraCycles 1, zoneSize 40 and 5
    // pins: 2 * (1 + 2) + (44.8 / 180) * 5, about 7.24 seconds.
    timeForChest = row->repeat.budget
                       ? dial::LockTimeBudget(speed, xtraCycles, zoneSize, actualLockLife)
                       : row->repeat.seconds;
  }
  timer->SetText(FormatF0(timeForChest));
  SetZone();
  menuAnimator->ResetTrigger("Dead");
  life = maxHealth;
  heartAnimator[0]->SetTrigger("Revive");
  menuAnimator->ResetTrigger("Reset");
  AudioManager::PlayCue(cues::kHeartPlus);
}

void GameManager::GameOver() {
  AudioManager::PlayCue(cues::kButton);
  menuManager->FadeToLevel();
  SaveGame();
}

void GameManager::FailureFrame() {
  // Nothing to update while the button is hidden, as after Dead(false). Otherwise readiness is
  // asked again on each call, since an advert can become ready while the panel is open.
  if (!getNewHeartsButton->activeInHierarchy()) return;
  if (auto* button = getNewHeartsButton->GetComponent<engine::Button>())
    button->interactable = adManager->VideoIsReady();
}
