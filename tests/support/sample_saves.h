#pragma once
// A game in progress as a save record, shared by the save tests and the save benchmarks: every
// member away from its default, a present-day tick count, chests bought out of order.
// bench/save_round_trip.cs builds the same record on mono's side.

#include "services/save_system.h"

namespace pinpick::test {

inline SaveSystem::SaveData MidGame() {
  SaveSystem::SaveData d;
  d.contractAccept = true;
  d.autoWin = true;
  d.version = 3;
  d.treeLevel = 17;
  d.rubys = 12345;
  d.jewels = 42;
  d.difficultyLevel = 6;
  d.chestType = 2;
  d.chestLevel = 4;
  d.treeNextCollect = 638'512'345'678'901'234ull;  // a present-day tick count
  d.lockLifeStoryChest = 23;
  d.stat_collectedCoins = 99999;
  d.stat_chestsTotal = 31;
  d.stat_chestsOpened = 29;
  d.stat_klickedPins = 1001;
  d.stat_lostHearts = 77;
  d.stat_shownVideos = 3;
  d.chestBought = {true, false, true, true, false, true, false, false, false, false};
  return d;
}

}  // namespace pinpick::test
