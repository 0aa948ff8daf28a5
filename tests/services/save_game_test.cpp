// The save file as the game uses it: the new-game state, the load rules, the save points.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/game_manager.h"
#include "platform/engine/storage.h"
#include "services/save_system.h"
#include "support/harness.h"

namespace {
using pinpick::test::Harness;

// Matches part of a line, so whatever else the line holds does not matter.
bool Contains(const std::vector<std::string>& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](auto& l) { return l.find(text) != std::string::npos; });
}

// Version 1 keeps the balance at 10 rubys on loading; version 0 would add one at every start.
SaveSystem::SaveData Record() {
  SaveSystem::SaveData d{};
  d.contractAccept = true;
  d.wantGooglePlay = false;
  d.version = 1;
  d.rubys = 10;
  d.jewels = 3;
  d.difficultyLevel = 4;
  d.chestType = 0;
  d.chestLevel = 1;
  d.treeNextCollect = 639123456789012345ULL;
  d.lockLifeStoryChest = 30;
  d.stat_chestsOpened = 7;
  d.chestBought = {true, true, false, true, false, false, false, false, false, false};
  return d;
}
}  // namespace

TEST(SaveGameTest, FirstStartIsANewGame) {
  Harness h;
  h.Frames(2);
  GameManager* gm = h.gm();
  EXPECT_TRUE(Contains(h.LogLines(), "File not exist"));
  EXPECT_EQ(gm->rubys, 0);
  EXPECT_EQ(gm->jewels, 0);
  EXPECT_EQ(gm->lockLifeStoryChest, 5);
  EXPECT_TRUE(gm->contractAccept);
  EXPECT_TRUE(gm->wantGooglePlay);
  // The game holds nine chests, while the save record has ten entries.
  EXPECT_EQ(gm->chestBought,
            (std::vector<bool>{true, false, false, false, false, false, false, false, false}));
  EXPECT_EQ(gm->life, 5);
  EXPECT_FALSE(std::filesystem::exists(h.savePath())) << "nothing is written before a save point";
}

TEST(SaveGameTest, SavedStateLoadsWithTheOwnershipRules) {
  Harness h;
  auto d = Record();
  // Breaks the ownership rules on purpose: chest 0 is missing and entries 6 to 9 are set.
  d.chestBought = {false, true, false, true, false, false, true, true, true, true};
  ASSERT_TRUE(SaveSystem::Save(d));
  h.Reload();
  h.Frames(2);
  GameManager* gm = h.gm();
  EXPECT_EQ(gm->rubys, 10);
  EXPECT_EQ(gm->jewels, 3);
  EXPECT_EQ(gm->difficultyLevel, 4);
  EXPECT_EQ(gm->difficultySlider->value(), 4);
  EXPECT_EQ(gm->chestLevel, 1);
  EXPECT_EQ(gm->lockLifeStoryChest, 30);
  // The story has 30 pins, but at size 1 only 25 of them are played. The story length itself stays
  // 30.
  EXPECT_EQ(gm->lockLife, 25) << "size 1 caps the story chest at 25 pins";
  EXPECT_EQ(gm->treeNextCollect, 639123456789012345ULL);
  EXPECT_FALSE(gm->wantGooglePlay);
  EXPECT_EQ(gm->chestBought,
            (std::vector<bool>{true, true, false, true, false, false, false, false, false}))
      << "chest 0 is always owned; 6 to 8 never";

  gm->SaveGame();
  auto back = SaveSystem::LoadGame();
  ASSERT_TRUE(back);
  // Saving writes the corrected list back. The tenth entry, set in the first file, is now false
  // because the game has no such chest.
  EXPECT_EQ(back->chestBought, (std::array<bool, 10>{true, true, false, true, false, false, false,
                                                     false, false, false}));
  EXPECT_EQ(back->treeNextCollect, 639123456789012345ULL);
}

// The coin is saved with the balance and the version stays 0, so the gain repeats: 10 loads as 11,
// is saved, and loads as 12. With version 1 the same record stays at 10.
TEST(SaveGameTest, VersionZeroGainsACoinAtEveryStart) {
  Harness h;
  auto d = Record();
  d.version = 0;
  ASSERT_TRUE(SaveSystem::Save(d));
  h.Reload();
  h.Frames(1);
  EXPECT_EQ(h.gm()->rubys, 11);
  h.gm()->SaveGame();
  h.Reload();
  h.Frames(1);
  EXPECT_EQ(h.gm()->rubys, 12);

  d.version = 1;
  ASSERT_TRUE(SaveSystem::Save(d));
  h.Reload();
  h.Frames(1);
  EXPECT_EQ(h.gm()->rubys, 10);
}

TEST(SaveGameTest, AnUnreadableFileIsKeptAsideAndANewGameStarts) {
  Harness h;
  {
    // The inner block closes the stream, so the text is on disk before the reload.
    std::ofstream f(h.savePath(), std::ios::binary);
    f << "this is not a save file";
  }
  h.Reload();
  h.Frames(1);
  EXPECT_EQ(h.gm()->rubys, 0);
  EXPECT_EQ(h.gm()->lockLifeStoryChest, 5);
  int kept = 0;
  // The dot at the end of the prefix leaves out save.state itself and counts only files moved
  // aside.
  for (auto& e : std::filesystem::directory_iterator(h.dataDir()))
    if (e.path().filename().string().rfind("save.state.", 0) == 0) ++kept;
  EXPECT_EQ(kept, 1) << "the unreadable file is moved aside, not overwritten";
  // With the bad file out of the way, the next save point writes a readable save in its place.
  h.gm()->SaveGame();
  EXPECT_TRUE(SaveSystem::LoadGame().has_value());
}

// What a loaded save plays: a chest that exists and is owned, a story size the selector offers
// for the story so far, and the story as it stands unless it has no pins at all.
TEST(SaveGameTest, LoadedChoiceIsAChestThePlayerCanPlay) {
  // The first three numbers and ownsType3 go into the save; type, level, storyLoaded and lockLife
  // are what the game must hold after loading it.
  struct Case {
    const char* what;
    int chestType, chestLevel, story;
    bool ownsType3;
    int type, level, storyLoaded, lockLife;
  };
  // Size 9 of a 30-pin story falls to 2, the largest on offer, and plays all 30 pins, while size 1
  // of a 10-pin story is kept. An unknown or unowned chest type falls back to 0. Type 3, once
  // owned, plays 100 pins whatever the story length, and a story of 0 or -4 pins restarts at 5.
  const Case cases[] = {
      {"size above the offered ones", 0, 9, 30, false, 0, 2, 30, 30},
      {"size 4 of a new story", 0, 4, 5, false, 0, 0, 5, 5},
      {"size at the largest offered", 0, 1, 10, false, 0, 1, 10, 10},
      {"chest type past the table", 7, 0, 5, false, 0, 0, 5, 5},
      {"negative chest type", -1, 0, 5, false, 0, 0, 5, 5},
      {"chest not owned", 3, 0, 5, false, 0, 0, 5, 5},
      {"chest owned", 3, 0, 5, true, 3, 0, 5, 100},
      {"short story plays as it stands", 0, 0, 3, false, 0, 0, 3, 3},
      {"story of no pins", 0, 0, 0, false, 0, 0, 5, 5},
      {"negative story", 0, 0, -4, false, 0, 0, 5, 5},
  };
  // One harness serves all cases, so each reload must also replace what the case before it left.
  Harness h;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto d = Record();
    d.chestType = c.chestType;
    d.chestLevel = c.chestLevel;
    d.lockLifeStoryChest = c.story;
    d.chestBought = {true, false, false, c.ownsType3, false, false, false, false, false, false};
    ASSERT_TRUE(SaveSystem::Save(d));
    h.Reload();
    h.Frames(3);
    EXPECT_EQ(h.gm()->chestType, c.type);
    EXPECT_EQ(h.gm()->chestLevel, c.level);
    EXPECT_EQ(h.gm()->lockLifeStoryChest, c.storyLoaded);
    EXPECT_EQ(h.gm()->lockLife, c.lockLife);
  }
  auto d = Record();
  // Above the range, so loading brings it down to 9, the highest difficulty.
  d.difficultyLevel = 42;
  ASSERT_TRUE(SaveSystem::Save(d));
  h.Reload();
  h.Frames(3);
  EXPECT_EQ(h.gm()->difficultyLevel, 9);
}

// A saved size 4 of a five-pin story: the selector offers no bigger size, a commit plays the
// five pins, and the lock is the very one a size-0 save draws (the load changes no draw).
TEST(SaveGameTest, SavedStorySizeAboveTheOfferedOnesPlaysTheOfferedSize) {
  Harness h;
  std::vector<int> zones_of_size_0;
  // Size 0 has to come first: its lock is the reference for the second pass. The comparison relies
  // on a reload starting the same run of random draws.
  for (int saved_level : {0, 4}) {
    SCOPED_TRACE("saved chestLevel " + std::to_string(saved_level));
    auto d = Record();
    d.chestLevel = saved_level;
    d.lockLifeStoryChest = 5;
    ASSERT_TRUE(SaveSystem::Save(d));
    h.Reload();
    h.Frames(3);
    if (saved_level == 0) {
      zones_of_size_0 = h.gm()->levelStart;
      continue;
    }
    // Compared before the menu is opened, so it is the lock drawn by the load itself.
    EXPECT_EQ(h.gm()->levelStart, zones_of_size_0);
    ASSERT_TRUE(h.Click("menuButton[0]"));
    h.Frames(40);
    EXPECT_FALSE(h.Find("biggerButton")->activeInHierarchy()) << "size 0 is the only size on offer";
    ASSERT_TRUE(h.Click("SetChest"));
    h.Frames(40);
    EXPECT_EQ(h.gm()->chestLevel, 0);
    EXPECT_EQ(h.gm()->lockLife, 5);
    // levelStart has one entry for each pin to play.
    EXPECT_EQ(h.gm()->levelStart.size(), 5u);
  }
}

TEST(SaveGameTest, DeletingTheFileGivesANewGameAgain) {
  Harness h;
  // The record holds 10 rubys, so the 0 below can only come from a new game.
  ASSERT_TRUE(SaveSystem::Save(Record()));
  SaveSystem::DeleteSavestate();
  h.Reload();
  h.Frames(1);
  EXPECT_EQ(h.gm()->rubys, 0);
}

TEST(SaveGameTest, LargeBalancesShowExactly) {
  Harness h;
  auto d = Record();
  // This is 2^24 + 1. Passed through a float it would become 16777216 and show one ruby too few.
  d.rubys = 16777217;  // past the whole numbers a float holds exactly
  // The largest Int32, which a float would round up to 2147483648.
  d.jewels = 2147483647;
  ASSERT_TRUE(SaveSystem::Save(d));
  h.Reload();
  h.Frames(2);
  EXPECT_EQ(h.gm()->rubyDisplay->text, "16777217");
  EXPECT_EQ(h.gm()->jewelDisplay->text, "2147483647");
}
