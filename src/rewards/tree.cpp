// The jewel tree: growing it with coins, harvesting its jewels on a real-time wait, the growth
// bar that the drops of a growth fill, and the per-frame block that releases jewels and drops.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>

#include "core/audio_manager.h"
#include "core/format.h"
#include "core/game_manager.h"
#include "core/saturating.h"
#include "platform/engine/clock.h"
#include "platform/engine/log.h"
#include "platform/engine/time.h"
#include "progression/level_arrays.h"
#include "rewards/object_pooler.h"

namespace {

// The first harvest of a new tree is due this long after the tree is first looked at.
constexpr std::uint64_t kFirstWaitTicks = 5 * engine::Clock::kTicksPerSecond;
constexpr std::uint64_t kTicksPerMinute = 60 * engine::Clock::kTicksPerSecond;
constexpr int kDropsPerGrowth = 10;
constexpr float kJewelTick = 0.05f;  // two jewel tokens per tick, as coins pour
constexpr float kDropTick = 0.1f;    // ten pending drops fall in one second; more fall faster
// Stage boundaries of the growth bar: the levels at which stages 2 to 5 begin (stage 1 begins at
// level 1).
constexpr int kStage2 = 9, kStage3 = 25, kStage4 = 50, kStage5 = 75;
// The float just below 0.004: ten drops of 25 growths pass 0.9999 only with the last growth.
constexpr float kDropShare25 = 0.0039999997f;

// A whole-number float as an int, held to the int range (a clock set years away must not
// overflow the conversion).
int ToInt(float v) {
  if (!(v > static_cast<float>(std::numeric_limits<int>::min())))
    return std::numeric_limits<int>::min();
  if (!(v < static_cast<float>(std::numeric_limits<int>::max())))
    return std::numeric_limits<int>::max();
  return static_cast<int>(v);
}

std::size_t At(int i) {
  return static_cast<std::size_t>(i);
}

}  // namespace

void GameManager::SetText() {
  jewelsToDisplay = static_cast<float>(jewels);
  rubysToDisplay = static_cast<float>(rubys);
  rubysToDisplayTarget = static_cast<float>(rubys);
  // From the balances themselves: a float holds whole numbers exactly only up to 2^24.
  rubyDisplay->SetText(std::to_string(rubys));
  jewelDisplay->SetText(std::to_string(jewels));
}

bool GameManager::IsTreeReady() {
  const std::uint64_t now = engine::Clock::NowTicks();
  if (treeNextCollect == 0) treeNextCollect = now + kFirstWaitTicks;
  // Whole seconds of each instant are compared.
  const auto due_s = static_cast<std::int64_t>(treeNextCollect / engine::Clock::kTicksPerSecond);
  const auto now_s = static_cast<std::int64_t>(now / engine::Clock::kTicksPerSecond);
  treeDiff = static_cast<float>(due_s - now_s);
  treeMinutesLeft = ToInt(std::floor(treeDiff / 60.0f));
  treeSecondsLeft = ToInt(std::floor(std::fmod(treeDiff, 60.0f)));

  char text[48];
  if (treeDiff < 0 && treeLevel != 0) {
    const int m = levelArrays->treeMinutesToWait[At(levelArrays->treeStageLevel[At(treeLevel)])];
    treeCollectJewels->SetText(std::to_string(levelArrays->treeStageJewels[At(treeLevel)]));
    treeCollectButton->interactable = true;
    // The countdown shows the wait that this harvest will start.
    if (!countdownSet_ || !countdownShowsWait_ || countdownShown_ != m) {
      if (m >= 60)
        std::snprintf(text, sizeof text, "%d:%02d:00", m / 60, m - 60 * (m / 60));
      else
        std::snprintf(text, sizeof text, "%d:00", m);
      treeCollectCountdown->SetText(text);
      countdownSet_ = true;
      countdownShowsWait_ = true;
      countdownShown_ = m;
    }
    return true;
  }

  // Formatted only when the second shown changes.
  const long long shown = static_cast<long long>(treeDiff);
  if (!countdownSet_ || countdownShowsWait_ || countdownShown_ != shown) {
    if (treeMinutesLeft >= 60) {
      const int hours = treeMinutesLeft / 60;
      std::snprintf(text, sizeof text, "%d:%02d:%02d", hours, treeMinutesLeft - 60 * hours,
                    treeSecondsLeft);
    } else if (treeMinutesLeft >= 1) {
      std::snprintf(text, sizeof text, "%d:%02d", treeMinutesLeft, treeSecondsLeft);
    } else {
      std::snprintf(text, sizeof text, "%d", treeSecondsLeft);
    }
    treeCollectCountdown->SetText(text);
    countdownSet_ = true;
    countdownShowsWait_ = false;
    countdownShown_ = shown;
  }
  return false;
}

void GameManager::TreeFrame() {
  // Once the harvest is ready the countdown stands still until the next harvest.
  if (!treeCollectButton->interactable) IsTreeReady();

  if (isJewelCollecting) {
    if (jewelsToCollect <= 0) {
      isJewelCollecting = false;
    } else {
      rubyTimer += engine::Time::deltaTime();
      if (rubyTimer >= kJewelTick) {
        AudioManager::PlayCue(cues::kSpawn);
        objectPooler->SpawnFromPool(1);
        jewelsToCollect -= 1;
        if (jewelsToCollect <= 0) {
          isJewelCollecting = false;
        } else {
          objectPooler->SpawnFromPool(1);
          jewelsToCollect -= 1;
        }
        rubyTimer = 0;
      }
    }
  }

  if (isDropCollecting) {
    if (dropsToActivate <= 0) {
      isDropCollecting = false;
    } else {
      dropTimer += engine::Time::deltaTime();
      const int k = (dropsToActivate + kDropsPerGrowth - 1) / kDropsPerGrowth;
      if (dropTimer >= kDropTick / static_cast<float>(k)) {
        AudioManager::PlayCue(cues::kSpawn);
        objectPooler->SpawnFromPool(2);
        dropsToActivate -= 1;
        dropTimer = 0;
      }
    }
  }
}

void GameManager::GetJewels() {
  AudioManager::PlayCue(cues::kButton);
  const int j = levelArrays->treeStageJewels[At(treeLevel)];
  AddSaturating(jewels, j);
  isJewelCollecting = true;
  treeCollectButton->interactable = false;
  // Sized like a coin payout: at most kCoinTokens (the jewel pool's size too), each carrying an
  // equal whole share.
  if (j > 0) {
    const float jf = static_cast<float>(j);
    jewelsToCollect = static_cast<int>(
        std::floor(jf / std::ceil(jf / static_cast<float>(ObjectPooler::kCoinTokens))));
    jewelsPerJewel = static_cast<float>(j / jewelsToCollect);
  } else {
    jewelsToCollect = 0;
    jewelsPerJewel = 0;
  }
  const auto wait = static_cast<std::uint64_t>(
      levelArrays->treeMinutesToWait[At(levelArrays->treeStageLevel[At(treeLevel)])]);
  treeNextCollect = engine::Clock::NowTicks() + wait * kTicksPerMinute;
  SaveGame();
}

void GameManager::GrowTree() {
  // The button is offered only when the balance covers the cost and the top is not reached.
  AddSaturating(rubys, -static_cast<std::int64_t>(levelArrays->treeNextStageCost[At(treeLevel)]));
  rubyDisplay->SetText(std::to_string(rubys));
  isDropCollecting = true;
  treeLevel += 1;
  dropsToActivate += kDropsPerGrowth;
  SaveGame();
  SetTreeButtons();
  const auto& stage = levelArrays->treeStageLevel;
  if (stage[At(treeLevel)] != stage[At(treeLevel - 1)]) {
    engine::Log::Write("GROOOOOW");        // as it stands: log readers match this line
    treeGrowButton->interactable = false;  // until the grow animation ends
    Achievement();
  }
}

void GameManager::SetTreeButtons() {
  treeCollectButton->interactable = IsTreeReady();
  const bool has_tree = treeLevel != 0;
  treeCollectButton->gameObject()->SetActive(has_tree);
  treeCollectTimer->SetActive(has_tree);
  const int top = static_cast<int>(levelArrays->treeNextStageCost.size()) - 1;
  if (treeLevel == top) {
    treeGrowButton->gameObject()->SetActive(false);
    return;
  }
  const int cost = levelArrays->treeNextStageCost[At(treeLevel)];
  treeGrowButton->interactable = rubys >= cost;
  treeGrowCostsDisplay->SetText(std::to_string(cost));
  treeCollectJewels->SetText(std::to_string(levelArrays->treeStageJewels[At(treeLevel)]));
}

void GameManager::SetSlider() {
  if (!isTree) return;
  const int t = treeLevel;
  float value = 0;
  if (t <= 0) {
    value = 0;
    sliderDropValue = 0.1f;
  } else if (t < kStage2) {
    value = static_cast<float>(t - 1) * 0.125f;
    sliderDropValue = 0.0125f;
    engine::Log::Write(">1");  // as it stands: log readers match this line
  } else if (t < kStage3) {
    value = static_cast<float>(t - kStage2) * 0.0625f;
    sliderDropValue = 0.00625f;
  } else if (t < kStage4) {
    value = static_cast<float>(t - kStage3) / 25.0f;
    sliderDropValue = kDropShare25;
  } else if (t < kStage5) {
    value = static_cast<float>(t - kStage4) / 25.0f;
    sliderDropValue = kDropShare25;
  } else {
    value = static_cast<float>(t - kStage5) / 25.0f;
    sliderDropValue = kDropShare25;
  }
  treeExpSlider->SetValueWithoutNotify(value);
}
