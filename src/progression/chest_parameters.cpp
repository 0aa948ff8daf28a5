// GameManager: the parameters of the chosen lock, the difficulty setting and the story chest's
// progress.

#include <cmath>
#include <cstddef>
#include <string>

#include "core/audio_manager.h"
#include "core/format.h"
#include "core/game_manager.h"
#include "core/lock_time.h"
#include "platform/engine/random.h"
#include "progression/chest_type.h"
#include "progression/level_arrays.h"
#include "services/gpgs_ids.h"

namespace {

// Not set by this type: the field keeps what the previous type left there.
constexpr int kKeep = -1;

// How a chest type lays out its lock. One row per type, in type order: story, infinity,
// sprint, random width, fading, two zones.
struct ChestRules {
  int pins;  // lockLife; 0 for the story chest, whose length comes from its progress
  bool zigZag, endlessRun, timeIsCountdown;
  float seconds;  // timeForChest at the start; the story chest's is its time budget
  enum class Timer { Budget, Infinite, Seconds, Pins } timer;  // what the timer shows first
  int minDistance, midDistance;                                // kKeep: left as they are
  int maxStep;         // the draws of the zone steps lie in [minDistance, maxStep)
  int fixedStep;       // > 0: every zone this far from the last, no draw (sprint)
  bool firstStepDown;  // the first step goes backwards (story)
  bool alternates;     // each step goes the other way from the last
  bool spareZone;      // one zone more than pins: the second zone on the dial (two zones)
};

using T = ChestRules::Timer;
// clang-format off
constexpr ChestRules kRules[chest::kTypeCount] = {
  // pins zig  endless count secs timer       min    mid    max fixed down  alt    spare
  {0,   true,  false, true,  0,   T::Budget,   20,    50,    80, 0,  true,  true,  false},
  {100, true,  true,  false, 0,   T::Infinite, 15,    kKeep, 85, 0,  false, true,  false},
  {100, false, true,  true,  60,  T::Seconds,  kKeep, kKeep, 0,  50, false, false, false},
  {100, true,  true,  true,  60,  T::Pins,     50,    kKeep, 75, 0,  false, true,  false},
  {25,  true,  false, true,  60,  T::Pins,     25,    kKeep, 75, 0,  false, true,  false},
  {50,  true,  false, true,  120, T::Pins,     25,    kKeep, 35, 0,  false, false, true},
};
// clang-format on

// The sprint chest's first zone, and what its next 20 zones narrow and speed up from.
constexpr float kSprintFirstSize = 20.0f;
constexpr float kSprintFirstSpeed = 3.5f;
constexpr int kSprintRampZones = 20;
// The random-width chest's first zone, and the bounds of the widths drawn after it.
constexpr float kRandomWidthFirstSize = 10.0f;
constexpr int kRandomWidthMin = 10;
constexpr int kRandomWidthMax = 80;

int LockLife(const GameManager& gm, const LevelArrays& tables) {
  if (gm.chestType != chest::kStory) return kRules[gm.chestType].pins;
  // The story chest is as long as the story so far, up to the chosen size.
  int cap = tables.chest0Locks[static_cast<std::size_t>(gm.chestLevel)];
  return gm.lockLifeStoryChest < cap ? gm.lockLifeStoryChest : cap;
}

void SetModeAndTime(GameManager& gm, const ChestRules& rules, const LevelArrays& tables) {
  gm.zigZag = rules.zigZag;
  gm.endlessRun = rules.endlessRun;
  gm.timeIsCountdown = rules.timeIsCountdown;
  gm.actualLockLife = gm.endlessRun ? 0 : gm.lockLife;
  if (rules.minDistance != kKeep) gm.minDistance = rules.minDistance;
  if (rules.midDistance != kKeep) gm.midDistance = rules.midDistance;
  switch (rules.timer) {
    case T::Budget:
      // A few spare turns on top of half a turn per pin, plus the time the needle spends
      // crossing each zone and its margins.
      gm.xtraCycles = static_cast<float>(
          tables.xtraRounds[static_cast<std::size_t>(gm.difficultyLevel)] + gm.lockLife / 10);
      gm.timeForChest = dial::LockTimeBudget(gm.speed, gm.xtraCycles, gm.zoneSize, gm.lockLife);
      gm.timer->SetText(FormatF0(gm.timeForChest));
      break;
    case T::Infinite:
      gm.timeForChest = rules.seconds;
      gm.timer->SetText("999");
      break;
    case T::Seconds:
      gm.timeForChest = rules.seconds;
      gm.timer->SetText(std::to_string(static_cast<int>(rules.seconds)));
      break;
    case T::Pins:
      gm.timeForChest = rules.seconds;
      gm.timer->SetText(std::to_string(gm.lockLife));
      break;
  }
}

int Step(GameManager& gm, const ChestRules& rules, std::size_t i, std::size_t n) {
  if (rules.fixedStep > 0) return rules.fixedStep;
  if (gm.chestType != chest::kStory) return engine::Random::Range(gm.minDistance, rules.maxStep);
  // Steer the running sum towards one half-turn per zone; the last step closes it exactly.
  int a = 0;
  if (i == n - 1) {
    a = static_cast<int>(n) * gm.midDistance - gm.levelValue;
  } else {
    int d = static_cast<int>(i) * gm.midDistance - gm.levelValue;
    a = d >= 1 ? engine::Random::Range(gm.minDistance + d, rules.maxStep)
               : engine::Random::Range(gm.minDistance, rules.maxStep + d);
  }
  gm.levelValue += a;
  return a;
}

void LayZones(GameManager& gm, const ChestRules& rules) {
  // A story count below one (only a damaged save has one) gets no zones rather than a write
  // past the end.
  int zones = rules.spareZone ? gm.lockLife + 1 : gm.lockLife;
  auto n = static_cast<std::size_t>(zones > 0 ? zones : 0);
  gm.levelStart = std::vector<int>(n);
  gm.levelSize = std::vector<float>(n);
  gm.levelSpeed = std::vector<float>(n);

  const bool sprint = gm.chestType == chest::kSprint;
  const bool random_width = gm.chestType == chest::kRandomWidth;
  if (n >= 1) {
    // A fixed-step chest (the sprint) starts at its step too: its zones lie at 50 and 0.
    gm.levelStart[0] = rules.fixedStep > 0 ? rules.fixedStep
                                           : engine::Random::Range(gm.minDistance, rules.maxStep);
    if (gm.chestType == chest::kStory) gm.levelValue = gm.levelStart[0];
    gm.levelSize[0] = sprint         ? kSprintFirstSize
                      : random_width ? kRandomWidthFirstSize
                                     : gm.zoneSize;
    gm.levelSpeed[0] = sprint ? kSprintFirstSpeed : gm.speed;
  }

  // The story chest starts stepping backwards so that, with the needle reversing at every hit
  // from 0, its zones take exactly one half-turn each.
  gm.spinDirectionRight = !rules.firstStepDown;

  const float sizeStep = (kSprintFirstSize - gm.zoneSize) / static_cast<float>(kSprintRampZones);
  const float speedStep = (kSprintFirstSpeed - gm.speed) / static_cast<float>(kSprintRampZones);

  for (std::size_t i = 1; i < n; ++i) {
    if (sprint && i < static_cast<std::size_t>(kSprintRampZones)) {
      gm.levelSize[i] = gm.levelSize[i - 1] - sizeStep;
      gm.levelSpeed[i] = gm.levelSpeed[i - 1] - speedStep;
    } else {
      gm.levelSpeed[i] = gm.speed;
      // The width is drawn before the step.
      gm.levelSize[i] =
          random_width ? static_cast<float>(engine::Random::Range(kRandomWidthMin, kRandomWidthMax))
                       : gm.zoneSize;
    }
    int a = Step(gm, rules, i, n);
    gm.levelStart[i] = gm.spinDirectionRight ? (gm.levelStart[i - 1] + a) % 100
                                             : (gm.levelStart[i - 1] + 100 - a) % 100;
    if (rules.alternates) gm.spinDirectionRight = !gm.spinDirectionRight;
  }

  gm.spinDirectionRight = true;  // the needle always sets off clockwise
}

}  // namespace

void GameManager::CalculateChest() {
  if (!chest::IsType(chestType)) return;
  const LevelArrays& tables = *levelArrays;
  const ChestRules& rules = kRules[chestType];
  lockLife = LockLife(*this, tables);
  speed = tables.Attribute(chestType, difficultyLevel, 0);
  zoneSize = tables.Attribute(chestType, difficultyLevel, 1);
  SetModeAndTime(*this, rules, tables);
  LayZones(*this, rules);
}

void GameManager::SetDifficulty() {
  AudioManager::PlayCue(cues::kButton);
  // Nearest integer, halves to even (the default rounding mode, which nothing here changes).
  difficultyLevel = static_cast<int>(std::nearbyint(difficultySlider->value()));
  difficultyLevelDisplay->SetText(std::to_string(difficultyLevel));
  CalculateChest();
}

void GameManager::StorySizeUnlock() {
  const auto& caps = levelArrays->chest0Locks;
  int& sizes = levelArrays->chestLevel[0];
  if (lockLifeStoryChest >= caps[3]) {
    sizes = 5;
  } else if (lockLifeStoryChest >= caps[2]) {
    sizes = 4;
  } else if (lockLifeStoryChest >= caps[1]) {
    sizes = 3;
  } else if (lockLifeStoryChest >= caps[0]) {
    sizes = 2;
  }
}

void GameManager::StoryAdvance() {
  // A smaller size than the full story chest is practice: no score, no progress.
  if (lockLifeStoryChest != lockLife) return;
  ReportScore(lockLife, GPGSIds::leaderboard_normal_chest);
  int old = lockLifeStoryChest;
  lockLifeStoryChest = old + 1;
  const auto& caps = levelArrays->chest0Locks;
  // Outgrowing a size moves the player up to the next one.
  if (old == caps[0]) {
    chestLevel = 1;
  } else if (old == caps[1]) {
    chestLevel = 2;
  } else if (old == caps[2]) {
    chestLevel = 3;
  } else if (old == caps[3]) {
    chestLevel = 4;
  }
}
