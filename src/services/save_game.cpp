// GameManager's save points and its one load at the start of the scene.

#include <string>

#include "core/game_manager.h"
#include "progression/level_arrays.h"
#include "platform/engine/log.h"
#include "progression/chest_type.h"
#include "services/save_system.h"

SaveSystem::SaveData::SaveData(const GameManager& m) {
  SaveSystem::SaveData& d = *this;
  d.contractAccept = m.contractAccept;
  d.wantGooglePlay = m.wantGooglePlay;
  d.autoWin = m.autoWin;
  d.version = m.version;
  d.treeLevel = m.treeLevel;
  d.rubys = m.rubys;
  d.jewels = m.jewels;
  d.difficultyLevel = m.difficultyLevel;
  d.chestType = m.chestType;
  d.chestLevel = m.chestLevel;
  d.treeNextCollect = m.treeNextCollect;
  d.lockLifeStoryChest = m.lockLifeStoryChest;
  d.stat_collectedCoins = m.stat_collectedCoins;
  d.stat_chestsTotal = m.stat_chestsTotal;
  d.stat_chestsOpened = m.stat_chestsOpened;
  d.stat_klickedPins = m.stat_klickedPins;
  d.stat_lostHearts = m.stat_lostHearts;
  d.stat_shownVideos = m.stat_shownVideos;
  // Ten in the file: chest types 0 to 5 as owned, the rest never.
  auto owned = [&](std::size_t i) { return i < m.chestBought.size() && m.chestBought[i]; };
  d.chestBought = {owned(0), owned(1), owned(2), owned(3), owned(4), owned(5), false, false, false, false};
}

bool SaveSystem::SaveGame(const GameManager* manager) { return manager && Save(SaveData(*manager)); }

void GameManager::SaveGame() { SaveSystem::SaveGame(this); }

void GameManager::LoadGame() {
  if (auto record = SaveSystem::LoadGame()) {
    const auto& d = *record;
    contractAccept = d.contractAccept;
    wantGooglePlay = d.wantGooglePlay;
    autoWin = d.autoWin;
    version = d.version;
    treeLevel = d.treeLevel;
    rubys = d.rubys;
    jewels = d.jewels;
    difficultyLevel = d.difficultyLevel;
    chestType = d.chestType;
    chestLevel = d.chestLevel;
    treeNextCollect = d.treeNextCollect;
    lockLifeStoryChest = d.lockLifeStoryChest;
    stat_collectedCoins = d.stat_collectedCoins;
    stat_chestsTotal = d.stat_chestsTotal;
    stat_chestsOpened = d.stat_chestsOpened;
    stat_klickedPins = d.stat_klickedPins;
    stat_lostHearts = d.stat_lostHearts;
    stat_shownVideos = d.stat_shownVideos;
    chestBought.assign(9, false);
    chestBought[0] = true;
    for (std::size_t i = 1; i < chest::kTypeCount && i < d.chestBought.size(); ++i)
      chestBought[i] = d.chestBought[i];
    // A record edited or written elsewhere may hold values no table has a row for; such a value
    // would index past a table, so it is brought back into range (and said so).
    auto clamp = [](int& value, int lo, int hi, const char* name) {
      if (value >= lo && value <= hi) return;
      engine::Log::Write(std::string("Saved ") + name + " out of range: " + std::to_string(value));
      value = value < lo ? lo : hi;
    };
    clamp(difficultyLevel, 0, 9, "difficultyLevel");
    clamp(treeLevel, 0, 100, "treeLevel");
    // A story of no pins is a damaged one: it starts again as a new game's. A short story (1 to
    // 4 pins) is played as it stands.
    if (lockLifeStoryChest <= 0) {
      engine::Log::Write("Saved lockLifeStoryChest out of range: " + std::to_string(lockLifeStoryChest));
      lockLifeStoryChest = 5;
    }
    // A chest that does not exist, or that the player does not own, is not played: the story
    // chest, which every player owns, is.
    if (chestType < 0 || chestType >= chest::kTypeCount || !chestBought[static_cast<std::size_t>(chestType)]) {
      engine::Log::Write("Saved chestType not playable: " + std::to_string(chestType));
      chestType = 0;
    }
    // No larger story size than the selector offers for this story (the story size unlock's own
    // comparison), so that the size arrows stay on the size table; the other chests have one.
    const auto& caps = levelArrays->chest0Locks;
    const int largest = chestType != chest::kStory            ? 0
                        : lockLifeStoryChest >= caps[3] ? 4
                        : lockLifeStoryChest >= caps[2] ? 3
                        : lockLifeStoryChest >= caps[1] ? 2
                        : lockLifeStoryChest >= caps[0] ? 1
                                                        : 0;
    clamp(chestLevel, 0, largest, "chestLevel");
  } else {
    engine::Log::Write("File not exist");  // as it stands: log readers match this line
    rubys = 0;
    jewels = 0;
    difficultyLevel = 0;
    contractAccept = true;
    wantGooglePlay = true;
    autoWin = false;
    chestType = 0;
    chestLevel = 0;
    treeLevel = 0;
    treeNextCollect = 0;
    lockLifeStoryChest = 5;
    chestBought.assign(9, false);
    chestBought[0] = true;
  }
  life = maxHealth;
  if (version <= 0) rubys = rubys == 2147483647 ? rubys : rubys + 1;
}
