// GameManager: the parameters of the chosen lock, the difficulty setting and the story chest's
// progress.

#include <cmath>
#include <cstddef>
#include <string>

#include "core/audio_manager.h"
#include "core/format.h"
#include "core/game_manager.h"
#include "platform/engine/random.h"
#include "progression/level_arrays.h"
#include "services/gpgs_ids.h"

void GameManager::CalculateChest() {
  if (chestType < 0 || chestType > 5) return;
  const LevelArrays& tables = *levelArrays;

  switch (chestType) {
    case 0: {
      // The story chest is as long as the story so far, up to the chosen size.
      int cap = tables.chest0Locks[static_cast<std::size_t>(chestLevel)];
      lockLife = lockLifeStoryChest < cap ? lockLifeStoryChest : cap;
      break;
    }
    case 4:
      lockLife = 25;
      break;
    case 5:
      lockLife = 50;
      break;
    default:
      lockLife = 100;  // endless: the length of the zone cycle
      break;
  }

  speed = tables.Attribute(chestType, difficultyLevel, 0);
  zoneSize = tables.Attribute(chestType, difficultyLevel, 1);

  switch (chestType) {
    case 0: {
      zigZag = true;
      endlessRun = false;
      timeIsCountdown = true;
      // A few spare turns on top of half a turn per pin, plus the time the needle spends
      // crossing each zone and its margins.
      xtraCycles = static_cast<float>(tables.xtraRounds[static_cast<std::size_t>(difficultyLevel)] +
                                      lockLife / 10);
      timeForChest = speed * (xtraCycles + static_cast<float>(lockLife / 2)) +
                     ((zoneSize + 4.8f) / (360.0f / speed)) * static_cast<float>(lockLife);
      timer->SetText(FormatF0(timeForChest));
      actualLockLife = lockLife;
      minDistance = 20;
      midDistance = 50;
      break;
    }
    case 1:
      zigZag = true;
      endlessRun = true;
      timeIsCountdown = false;
      timeForChest = 0;
      timer->SetText("999");
      actualLockLife = 0;
      minDistance = 15;
      break;
    case 2:
      zigZag = false;
      endlessRun = true;
      timeIsCountdown = true;
      timeForChest = 60;
      timer->SetText("60");
      actualLockLife = 0;
      break;
    case 3:
      zigZag = true;
      endlessRun = true;
      timeIsCountdown = true;
      timeForChest = 60;
      timer->SetText(std::to_string(lockLife));
      actualLockLife = 0;
      minDistance = 50;
      break;
    case 4:
      zigZag = true;
      endlessRun = false;
      timeIsCountdown = true;
      timeForChest = 60;
      timer->SetText(std::to_string(lockLife));
      actualLockLife = lockLife;
      minDistance = 25;
      break;
    case 5:
      zigZag = true;
      endlessRun = false;
      timeIsCountdown = true;
      timeForChest = 120;
      timer->SetText(std::to_string(lockLife));
      actualLockLife = lockLife;
      minDistance = 25;
      break;
  }

  // The two-zone chest shows the zone after the last pin's as its second zone.
  int zones = chestType == 5 ? lockLife + 1 : lockLife;
  // A story count below one (only a damaged save has one) gets no zones rather than a write
  // past the end.
  auto n = static_cast<std::size_t>(zones > 0 ? zones : 0);
  levelStart = std::vector<int>(n);
  levelSize = std::vector<float>(n);
  levelSpeed = std::vector<float>(n);

  if (n >= 1) {
    switch (chestType) {
      case 0:
        levelStart[0] = engine::Random::Range(minDistance, 80);
        levelValue = levelStart[0];
        break;
      case 1:
        levelStart[0] = engine::Random::Range(minDistance, 85);
        break;
      case 2:
        levelStart[0] = 50;
        break;
      case 3:
        levelStart[0] = engine::Random::Range(minDistance, 75);
        break;
      case 4:
        levelStart[0] = engine::Random::Range(minDistance, 75);
        break;
      case 5:
        levelStart[0] = engine::Random::Range(minDistance, 35);
        break;
    }
    levelSize[0] = chestType == 2 ? 20.0f : chestType == 3 ? 10.0f : zoneSize;
    levelSpeed[0] = chestType == 2 ? 3.5f : speed;
  }

  // The story chest starts stepping backwards so that, with the needle reversing at every hit
  // from 0, its zones take exactly one half-turn each.
  spinDirectionRight = chestType != 0;
  bool alternates = chestType != 2 && chestType != 5;

  // The sprint chest narrows its zones and speeds up over its first 20 zones.
  const float sizeStep = (20.0f - zoneSize) / 20.0f;
  const float speedStep = (3.5f - speed) / 20.0f;

  for (std::size_t i = 1; i < n; ++i) {
    if (chestType == 2) {
      if (i < 20) {
        levelSize[i] = levelSize[i - 1] - sizeStep;
        levelSpeed[i] = levelSpeed[i - 1] - speedStep;
      } else {
        levelSize[i] = zoneSize;
        levelSpeed[i] = speed;
      }
    } else {
      levelSpeed[i] = speed;
      levelSize[i] = chestType == 3 ? static_cast<float>(engine::Random::Range(10, 80)) : zoneSize;
    }

    int a = 0;
    switch (chestType) {
      case 0: {
        // Steer the running sum towards one half-turn per zone; the last step closes it exactly.
        int step = static_cast<int>(i);
        if (i == n - 1) {
          a = zones * midDistance - levelValue;
        } else {
          int d = step * midDistance - levelValue;
          a = d >= 1 ? engine::Random::Range(minDistance + d, 80)
                     : engine::Random::Range(minDistance, 80 + d);
        }
        levelValue += a;
        break;
      }
      case 1:
        a = engine::Random::Range(minDistance, 85);
        break;
      case 2:
        a = 50;
        break;
      case 3:
        a = engine::Random::Range(minDistance, 75);
        break;
      case 4:
        a = engine::Random::Range(minDistance, 75);
        break;
      case 5:
        a = engine::Random::Range(minDistance, 35);
        break;
    }
    levelStart[i] =
        spinDirectionRight ? (levelStart[i - 1] + a) % 100 : (levelStart[i - 1] + 100 - a) % 100;
    if (alternates) spinDirectionRight = !spinDirectionRight;
  }

  spinDirectionRight = true;  // the needle always sets off clockwise
}

void GameManager::SetDifficulty() {
  AudioManager::PlayCue("Button");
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
