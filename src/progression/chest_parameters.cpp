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
#include "progression/chest_catalogue.h"
#include "progression/level_arrays.h"
#include "services/gpgs_ids.h"

namespace {

using chest::Rules;
using T = chest::Timer;

int LockLife(const GameManager& gm, const Rules& rules, const LevelArrays& tables) {
  if (rules.pins > 0) return rules.pins;
  // The story chest is as long as the story so far, up to the chosen size.
  int cap = tables.chest0Locks[static_cast<std::size_t>(gm.chestLevel)];
  return gm.lockLifeStoryChest < cap ? gm.lockLifeStoryChest : cap;
}

void SetModeAndTime(GameManager& gm, const Rules& rules, const LevelArrays& tables) {
  gm.zigZag = rules.zigZag;
  gm.endlessRun = rules.endlessRun;
  gm.timeIsCountdown = rules.timeIsCountdown;
  gm.actualLockLife = gm.endlessRun ? 0 : gm.lockLife;
  if (rules.minDistance != chest::kKeep) gm.minDistance = rules.minDistance;
  if (rules.midDistance != chest::kKeep) gm.midDistance = rules.midDistance;
  switch (rules.timer) {
    case T::kBudget:
      // A few spare turns on top of half a turn per pin, plus the time the needle spends
      // crossing each zone and its margins.
      gm.xtraCycles = static_cast<float>(
          tables.xtraRounds[static_cast<std::size_t>(gm.difficultyLevel)] + gm.lockLife / 10);
      gm.timeForChest = dial::LockTimeBudget(gm.speed, gm.xtraCycles, gm.zoneSize, gm.lockLife);
      gm.timer->SetText(FormatF0(gm.timeForChest));
      break;
    case T::kInfinite:
      gm.timeForChest = rules.seconds;
      gm.timer->SetText("999");
      break;
    case T::kSeconds:
      gm.timeForChest = rules.seconds;
      gm.timer->SetText(std::to_string(static_cast<int>(rules.seconds)));
      break;
    case T::kPins:
      gm.timeForChest = rules.seconds;
      gm.timer->SetText(std::to_string(gm.lockLife));
      break;
  }
}

int Step(GameManager& gm, const Rules& rules, std::size_t i, std::size_t n) {
  if (rules.fixedStep > 0) return rules.fixedStep;
  if (!rules.balanced) return engine::Random::Range(gm.minDistance, rules.maxStep);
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

void LayZones(GameManager& gm, const Rules& rules) {
  // A story count below one (only a damaged save has one) gets no zones rather than a write
  // past the end.
  int zones = rules.spareZone ? gm.lockLife + 1 : gm.lockLife;
  auto n = static_cast<std::size_t>(zones > 0 ? zones : 0);
  gm.levelStart = std::vector<int>(n);
  gm.levelSize = std::vector<float>(n);
  gm.levelSpeed = std::vector<float>(n);

  if (n >= 1) {
    // A fixed-step chest (the sprint) starts at its step too: its zones lie at 50 and 0.
    gm.levelStart[0] = rules.fixedStep > 0 ? rules.fixedStep
                                           : engine::Random::Range(gm.minDistance, rules.maxStep);
    if (rules.balanced) gm.levelValue = gm.levelStart[0];
    gm.levelSize[0] = rules.firstSize == chest::kFromTable ? gm.zoneSize : rules.firstSize;
    gm.levelSpeed[0] = rules.firstSpeed == chest::kFromTable ? gm.speed : rules.firstSpeed;
  }

  // The story chest starts stepping backwards so that, with the needle reversing at every hit
  // from 0, its zones take exactly one half-turn each.
  gm.spinDirectionRight = !rules.firstStepDown;

  // A ramp (the sprint's) goes from the first zone to the table's size and turn time.
  const auto ramp_zones = static_cast<std::size_t>(rules.rampZones);
  const float ramp = static_cast<float>(rules.rampZones);
  const float sizeStep = ramp_zones > 0 ? (rules.firstSize - gm.zoneSize) / ramp : 0;
  const float speedStep = ramp_zones > 0 ? (rules.firstSpeed - gm.speed) / ramp : 0;

  for (std::size_t i = 1; i < n; ++i) {
    if (i < ramp_zones) {
      gm.levelSize[i] = gm.levelSize[i - 1] - sizeStep;
      gm.levelSpeed[i] = gm.levelSpeed[i - 1] - speedStep;
    } else {
      gm.levelSpeed[i] = gm.speed;
      // The width is drawn before the step.
      gm.levelSize[i] =
          rules.widthMax > 0
              ? static_cast<float>(engine::Random::Range(rules.widthMin, rules.widthMax))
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
  const Rules& rules = chest::Of(chestType).rules;
  lockLife = LockLife(*this, rules, tables);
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
