// GameManager's save points and its one load at the start of the scene.

#include <string>
#include <tuple>
#include <type_traits>

#include "core/game_manager.h"
#include "platform/engine/log.h"
#include "progression/chest_type.h"
#include "progression/level_arrays.h"
#include "services/save_system.h"

namespace {

// The saved members beside the controller's fields they are copied from and back to, in file
// order: one table for both directions. The ownership array, 9 on the controller and 10 in the
// file, is copied on its own.
template <class T>
struct Copied {
  T GameManager::*game;
  T SaveSystem::SaveData::*saved;
};
template <class T>
Copied(T GameManager::*, T SaveSystem::SaveData::*) -> Copied<T>;

using D = SaveSystem::SaveData;
using G = GameManager;
constexpr std::tuple kCopied{
    Copied{&G::contractAccept, &D::contractAccept},
    Copied{&G::wantGooglePlay, &D::wantGooglePlay},
    Copied{&G::autoWin, &D::autoWin},
    Copied{&G::version, &D::version},
    Copied{&G::treeLevel, &D::treeLevel},
    Copied{&G::rubys, &D::rubys},
    Copied{&G::jewels, &D::jewels},
    Copied{&G::difficultyLevel, &D::difficultyLevel},
    Copied{&G::chestType, &D::chestType},
    Copied{&G::chestLevel, &D::chestLevel},
    Copied{&G::treeNextCollect, &D::treeNextCollect},
    Copied{&G::lockLifeStoryChest, &D::lockLifeStoryChest},
    Copied{&G::stat_collectedCoins, &D::stat_collectedCoins},
    Copied{&G::stat_chestsTotal, &D::stat_chestsTotal},
    Copied{&G::stat_chestsOpened, &D::stat_chestsOpened},
    Copied{&G::stat_klickedPins, &D::stat_klickedPins},
    Copied{&G::stat_lostHearts, &D::stat_lostHearts},
    Copied{&G::stat_shownVideos, &D::stat_shownVideos},
};
static_assert(std::tuple_size_v<decltype(kCopied)> + 1 ==
                  std::tuple_size_v<std::remove_cvref_t<decltype(SaveSystem::Members())>>,
              "every saved member but the ownership array is in the table");

// f(controller field, record member) for each row of the table.
template <class F>
void ForEachCopied(F&& f) {
  std::apply([&](const auto&... row) { (f(row.game, row.saved), ...); }, kCopied);
}

}  // namespace

SaveSystem::SaveData::SaveData(const GameManager& m) {
  ForEachCopied([&](auto game, auto saved) { this->*saved = m.*game; });
  // Ten in the file: the chest types as owned, the rest never.
  chestBought = {};
  for (std::size_t i = 0; i < chest::kTypeCount && i < m.chestBought.size(); ++i)
    chestBought[i] = m.chestBought[i];
}

bool SaveSystem::SaveGame(const GameManager* manager) {
  return manager && Save(SaveData(*manager));
}

void GameManager::SaveGame() {
  SaveSystem::SaveGame(this);
}

void GameManager::LoadGame() {
  if (auto record = SaveSystem::LoadGame()) {
    const auto& d = *record;
    ForEachCopied([&](auto game, auto saved) { this->*game = d.*saved; });
    chestBought.assign(chest::kBoughtSlots, false);
    chestBought[chest::kStory] = true;
    for (std::size_t i = 1; i < chest::kTypeCount && i < d.chestBought.size(); ++i)
      chestBought[i] = d.chestBought[i];
    // A record edited or written elsewhere may hold values no table has a row for; such a value
    // would index past a table, so it is brought back into range (and said so).
    auto clamp = [](int& value, int lo, int hi, const char* name) {
      if (value >= lo && value <= hi) return;
      engine::Log::Write(std::string("Saved ") + name + " out of range: " + std::to_string(value));
      value = value < lo ? lo : hi;
    };
    clamp(difficultyLevel, 0, LevelArrays::kDifficulties - 1, "difficultyLevel");
    clamp(treeLevel, 0, LevelArrays::kTopTreeLevel, "treeLevel");
    // A story of no pins is a damaged one: it starts again as a new game's. A short story (1 to
    // 4 pins) is played as it stands.
    if (lockLifeStoryChest <= 0) {
      engine::Log::Write("Saved lockLifeStoryChest out of range: " +
                         std::to_string(lockLifeStoryChest));
      lockLifeStoryChest = 5;
    }
    // A chest that does not exist, or that the player does not own, is not played: the story
    // chest, which every player owns, is.
    if (!chest::IsType(chestType) || !chestBought[static_cast<std::size_t>(chestType)]) {
      engine::Log::Write("Saved chestType not playable: " + std::to_string(chestType));
      chestType = chest::kStory;
    }
    // No larger story size than the selector offers for this story (the story size unlock's own
    // comparison), so that the size arrows stay on the size table; the other chests have one.
    const auto& caps = levelArrays->chest0Locks;
    const int largest = chestType != chest::kStory      ? 0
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
    chestType = chest::kStory;
    chestLevel = 0;
    treeLevel = 0;
    treeNextCollect = 0;
    lockLifeStoryChest = 5;
    chestBought.assign(chest::kBoughtSlots, false);
    chestBought[chest::kStory] = true;
  }
  life = maxHealth;
  if (version <= 0) rubys = rubys == 2147483647 ? rubys : rubys + 1;
}
