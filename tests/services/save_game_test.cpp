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

bool Contains(const std::vector<std::string>& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(), [&](auto& l) { return l.find(text) != std::string::npos; });
}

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
  EXPECT_EQ(gm->chestBought, (std::vector<bool>{true, false, false, false, false, false, false, false, false}));
  EXPECT_EQ(gm->life, 5);
  EXPECT_FALSE(std::filesystem::exists(h.savePath())) << "nothing is written before a save point";
}

TEST(SaveGameTest, SavedStateLoadsWithTheOwnershipRules) {
  Harness h;
  auto d = Record();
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
  EXPECT_EQ(gm->lockLife, 25) << "size 1 caps the story chest at 25 pins";
  EXPECT_EQ(gm->treeNextCollect, 639123456789012345ULL);
  EXPECT_FALSE(gm->wantGooglePlay);
  EXPECT_EQ(gm->chestBought, (std::vector<bool>{true, true, false, true, false, false, false, false, false}))
      << "chest 0 is always owned; 6 to 8 never";

  gm->SaveGame();
  auto back = SaveSystem::LoadGame();
  ASSERT_TRUE(back);
  EXPECT_EQ(back->chestBought, (std::array<bool, 10>{true, true, false, true, false, false, false, false, false, false}));
  EXPECT_EQ(back->treeNextCollect, 639123456789012345ULL);
}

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
    std::ofstream f(h.savePath(), std::ios::binary);
    f << "this is not a save file";
  }
  h.Reload();
  h.Frames(1);
  EXPECT_EQ(h.gm()->rubys, 0);
  EXPECT_EQ(h.gm()->lockLifeStoryChest, 5);
  int kept = 0;
  for (auto& e : std::filesystem::directory_iterator(h.dataDir()))
    if (e.path().filename().string().rfind("save.state.", 0) == 0) ++kept;
  EXPECT_EQ(kept, 1) << "the unreadable file is moved aside, not overwritten";
  h.gm()->SaveGame();
  EXPECT_TRUE(SaveSystem::LoadGame().has_value());
}

TEST(SaveGameTest, ValuesNoTableHasARowForAreBroughtIntoRange) {
  Harness h;
  auto d = Record();
  d.difficultyLevel = 42;
  d.chestLevel = 9;
  d.chestType = 0;
  ASSERT_TRUE(SaveSystem::Save(d));
  h.Reload();
  h.Frames(3);
  EXPECT_EQ(h.gm()->difficultyLevel, 9);
  EXPECT_EQ(h.gm()->chestLevel, 4);
  EXPECT_GT(h.gm()->lockLife, 0);
}

TEST(SaveGameTest, DeletingTheFileGivesANewGameAgain) {
  Harness h;
  ASSERT_TRUE(SaveSystem::Save(Record()));
  SaveSystem::DeleteSavestate();
  h.Reload();
  h.Frames(1);
  EXPECT_EQ(h.gm()->rubys, 0);
}

TEST(SaveGameTest, LargeBalancesShowExactly) {
  Harness h;
  auto d = Record();
  d.rubys = 16777217;  // past the whole numbers a float holds exactly
  d.jewels = 2147483647;
  ASSERT_TRUE(SaveSystem::Save(d));
  h.Reload();
  h.Frames(2);
  EXPECT_EQ(h.gm()->rubyDisplay->text, "16777217");
  EXPECT_EQ(h.gm()->jewelDisplay->text, "2147483647");
}
