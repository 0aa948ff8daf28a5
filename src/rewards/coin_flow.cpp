// The coins of a won lock: credited at once, then poured from the chest as flying tokens.

#include <cfenv>
#include <cmath>
#include <limits>

#include "core/audio_manager.h"
#include "core/format.h"
#include "core/game_manager.h"
#include "core/saturating.h"
#include "platform/engine/time.h"
#include "progression/level_arrays.h"
#include "rewards/object_pooler.h"

namespace {

// Nearest integer, halves to the even neighbour, held inside the int range.
int RoundHalfEven(float x) {
  if (!(x == x)) return 0;
  double r = std::nearbyint(static_cast<double>(x));  // the default rounding mode: to nearest even
  if (r >= static_cast<double>(std::numeric_limits<int>::max()))
    return std::numeric_limits<int>::max();
  if (r <= static_cast<double>(std::numeric_limits<int>::min()))
    return std::numeric_limits<int>::min();
  return static_cast<int>(r);
}
}  // namespace

void GameManager::GetCoins(int multipli) {
  int pins = actualLockLife;
  float rate = levelArrays->Attribute(chestType, difficultyLevel, 2);
  float growth = levelArrays->Attribute(chestType, difficultyLevel, 3);
  float coins =
      (static_cast<float>(pins - 10) * growth + 1.0f) * (rate / 100.0f) * static_cast<float>(pins);
  coinsForWin = RoundHalfEven(coins);

  std::int64_t credited = static_cast<std::int64_t>(multipli) * coinsForWin;
  AddSaturating(rubys, credited);
  if (multipli >= 2)
    coinsForWin = SaturatingAdd(0, static_cast<std::int64_t>(coinsForWin) * (multipli + 1));
  rubysToWinDisplay->SetText(FormatF0(coinsForWin));
  AddSaturating(stat_collectedCoins, credited);
  SaveGame();
}

void GameManager::SpawnCoins() {
  int c = coinsForWin;
  if (c <= 0) {
    // Nothing to pour (an endless lock ended with no pick, or too few to pay a coin): the
    // visit ends at once instead of waiting for tokens that never come.
    rubysPerRuby = 0;
    rubysToCollect = 0;
    rubysToActivate = 0;
    GameOver();
    return;
  }
  float per = std::ceil(static_cast<float>(c) / static_cast<float>(ObjectPooler::kCoinTokens));
  int n = static_cast<int>(std::floor(static_cast<float>(c) / per));
  if (n > ObjectPooler::kCoinTokens) n = ObjectPooler::kCoinTokens;
  if (n < 1) n = 1;
  rubysPerRuby = static_cast<float>(c / n);
  rubysToCollect = n;
  rubysToActivate = n;
}

void GameManager::CollectCoin() {
  rubysToCollect -= 1;
  rubysToDisplayTarget += rubysPerRuby;
  if (rubysToCollect <= 2) GameOver();
}

void GameManager::WonFrame() {
  float dt = engine::Time::deltaTime();
  if (rubysToActivate >= 1) {
    rubyTimer += dt;
    if (rubyTimer >= 0.05f) {
      objectPooler->SpawnFromPool(0);
      rubysToActivate -= 1;
      if (rubysToActivate >= 1) {
        objectPooler->SpawnFromPool(0);
        rubysToActivate -= 1;
      }
      rubyTimer = 0;
      AudioManager::PlayCue(cues::kSpawn);
    }
  }
  float max_step = rubysPerRuby * dt * 10.0f;
  float gap = rubysToDisplayTarget - rubysToDisplay;
  rubysToDisplay = std::fabs(gap) <= max_step ? rubysToDisplayTarget
                                              : rubysToDisplay + (gap > 0 ? max_step : -max_step);
  rubyDisplay->SetText(FormatCounter(rubysToDisplay, rubys));
}
