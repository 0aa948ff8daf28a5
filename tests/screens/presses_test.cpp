// Presses during the menu's and the lock's transitions, as a quick finger makes them: a panel or
// sheet takes every press from the frame it starts to open until it has closed, a control takes
// presses once it has faded in far enough to read, and nothing takes them on a screen that is
// leaving.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/game_manager.h"
#include "platform/engine/animator.h"
#include "platform/engine/audio.h"
#include "platform/engine/object.h"
#include "platform/engine/storage.h"
#include "screens/menu_manager.h"
#include "services/save_system.h"
#include "support/harness.h"

namespace {

using pinpick::test::Harness;

class PressesTest : public ::testing::Test {
 protected:
  // The menu of a player who has opened three chests (every menu button there), at rest.
  void SetUp() override {
    SaveSystem::SaveData d{};
    d.contractAccept = true;
    d.version = 1;
    d.lockLifeStoryChest = 5;
    d.stat_chestsTotal = 3;
    d.stat_chestsOpened = 3;
    d.chestBought = {true, false, false, false, false, false, false, false, false, false};
    ASSERT_TRUE(SaveSystem::Save(d));
    h.Reload();
    h.Frames(60);
  }

  GameManager* gm() { return h.gm(); }
  MenuManager* mm() { return h.gm()->menuManager; }
  bool Open(const char* panel) { return mm()->animator->GetBool(panel); }
  bool InLock() { return gm()->menuAnimator->currentStateName() != "Menu"; }
  int ButtonCues() {
    int n = 0;
    for (const auto& c : h.Sounds()) n += c.clip == "Button";
    return n;
  }

  // Wins the story lock by automatic picking; the results panel is then up.
  void WinTheLock() {
    gm()->autoWin = true;
    ASSERT_TRUE(h.Click("GoToChest"));
    ASSERT_TRUE(h.Click("startChestButton"));
    for (int i = 0; i < 4000 && gm()->playing(); ++i) h.Frames(1);
    ASSERT_FALSE(gm()->playing());
    gm()->autoWin = false;
  }

  Harness h;
};

// A second tap while a sheet slides in or out, or a card pops or shrinks, lands on the sheet or
// the card (or on nothing), never on the menu under it: no lock is entered under the tree, no
// second view opens, a closing panel is not opened again.
TEST_F(PressesTest, APanelTakesEveryPressUntilItHasClosed) {
  struct Case {
    const char* what;
    const char* open;    // clicked on the menu at rest
    bool thenClose;      // then, once it is open, its own close control is clicked
    const char* close;   // the panel's close control
    int frames;          // frames after the last click before the quick second tap
    const char* second;  // what the second tap is on
    const char* panel;   // the panel's bool
    bool openAtEnd;      // the panel's bool once everything has settled
  };
  const Case cases[] = {
      {"PLAY under the tree as it slides in", "menuButton[1]", false, "GotToTree", 6, "GoToChest",
       MenuManager::kTree, true},
      {"the chests under the tree", "menuButton[1]", false, "GotToTree", 10, "menuButton[0]",
       MenuManager::kTree, true},
      {"PLAY under the selector", "menuButton[0]", false, "ChooseChest", 4, "GoToChest",
       MenuManager::kChestSelector, true},
      {"the tree under the selector", "menuButton[0]", false, "ChooseChest", 6, "menuButton[1]",
       MenuManager::kChestSelector, true},
      // (Their veil is still faint: the card, not the veil, takes the press.)
      {"the level under the settings as they pop", "Settings", false, "CloseSettings", 1,
       "menuButton[2]", MenuManager::kSettings, true},
      {"PLAY under the tree as it slides away", "menuButton[1]", true, "GotToTree", 8, "GoToChest",
       MenuManager::kTree, false},
      {"the tree's back again as it slides away", "menuButton[1]", true, "GotToTree", 3,
       "GotToTree", MenuManager::kTree, false},
      {"the settings' close again as they shrink", "Settings", true, "CloseSettings", 2,
       "CloseSettings", MenuManager::kSettings, false},
      {"the selector's back again as it slides away", "menuButton[0]", true, "ChooseChest", 4,
       "ChooseChest", MenuManager::kChestSelector, false},
  };
  const char* views[] = {MenuManager::kTree, MenuManager::kChestSelector, MenuManager::kSettings,
                         MenuManager::kDifficulty};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(h.Click(c.open));
    if (c.thenClose) {
      h.Frames(40);
      ASSERT_TRUE(h.Click(c.close));
    }
    h.Frames(c.frames);
    ASSERT_TRUE(h.PressNow(c.second));
    h.Frames(60);
    EXPECT_FALSE(InLock());
    EXPECT_EQ(gm()->stat_chestsTotal, 3) << "a lock was entered";
    for (const char* view : views) EXPECT_EQ(Open(view), c.openAtEnd && view == c.panel) << view;
    EXPECT_EQ(gm()->isTree, c.openAtEnd && c.panel == MenuManager::kTree);
    if (c.openAtEnd) {
      ASSERT_TRUE(h.Click(c.close));
      h.Frames(40);
    }
  }
}

// Into a lock: its start button takes presses once it can be read, not while it is still a
// shadow on the dial; the menu it leaves takes none.
TEST_F(PressesTest, TheLockTakesPressesOnceItShows) {
  ASSERT_TRUE(h.Click("GoToChest"));
  h.Frames(8);
  ASSERT_TRUE(h.PressNow("startChestButton"));
  EXPECT_FALSE(gm()->playing()) << "started while the lock's screen was all but invisible";
  ASSERT_TRUE(h.PressNow("GoToChest"));
  EXPECT_EQ(gm()->stat_chestsTotal, 4) << "the lock was entered once";
  h.Frames(14);
  ASSERT_TRUE(h.PressNow("startChestButton"));
  EXPECT_TRUE(gm()->playing());
}

// A win's payout: once the chest is opened its panel is leaving, and a quick second tap on it
// neither opens the chest again nor starts the video. The menu that fades in after the reload
// takes a press as soon as it can be read, before the fade has quite ended.
TEST_F(PressesTest, NothingOnTheLeavingResultsAndTheMenuAsSoonAsItShows) {
  ASSERT_NO_FATAL_FAILURE(WinTheLock());
  h.Frames(120);
  ASSERT_TRUE(h.Find("getRubysBonusButton")->activeInHierarchy());
  auto* ads = h.FindComponent("AdManager");
  ASSERT_NE(ads, nullptr);
  h.Sounds();
  ASSERT_TRUE(h.Click("OpenChest"));
  h.Frames(2);
  ASSERT_TRUE(h.PressNow("OpenChest"));
  ASSERT_TRUE(h.PressNow("getRubysBonusButton"));
  EXPECT_EQ(ButtonCues(), 1) << "the chest was opened twice";
  EXPECT_EQ(h.State("AdManager")["showing"], false) << "the video started during the payout";

  GameManager* played = gm();
  for (int i = 0; i < 4000 && gm() == played; ++i) h.Frames(1);
  ASSERT_NE(gm(), played) << "the payout never returned to the menu";
  // The scene opens from black: under the black nothing takes a press.
  ASSERT_TRUE(h.PressNow("GoToChest"));
  EXPECT_FALSE(InLock());
  h.Frames(14);
  ASSERT_TRUE(h.PressNow("GoToChest"));
  EXPECT_TRUE(InLock()) << "a press on the menu as it showed through was lost";
  EXPECT_TRUE(h.Find("fadeOverlay")->activeSelf()) << "the fade had ended: the case is moot";
}

// The way back from a lock before START fades to black: from the first frame of the fade nothing
// under it takes a press, though it is still clear.
TEST_F(PressesTest, NothingUnderTheFadeToBlack) {
  ASSERT_TRUE(h.Click("GoToChest"));
  h.Frames(40);
  ASSERT_TRUE(h.Click("leaveChestButton"));
  ASSERT_TRUE(h.PressNow("startChestButton"));
  EXPECT_FALSE(gm()->playing());
}

// The script of the playtest that found it: the tree is asked for, and six frames later, while
// it slides in, PLAY is clicked. The click never reaches PLAY: it waits, and the tree covers it.
TEST(PressesScriptTest, PlayUnderTheSlidingTreeIsNeverClicked) {
  const std::string dir = pinpick::test::MakeTempDir();
  engine::Storage::SetPersistentDataPath(dir);
  SaveSystem::SaveData d{};
  d.contractAccept = true;
  d.version = 1;
  d.lockLifeStoryChest = 5;
  d.stat_chestsTotal = 3;
  d.stat_chestsOpened = 3;
  d.chestBought[0] = true;
  ASSERT_TRUE(SaveSystem::Save(d));
  const std::string command =
      "printf 'frames 90\\nclick menuButton[1]\\nframes 6\\nclick GoToChest\\nframes "
      "60\\nstate\\n' | " +
      std::string(PINPICK_BINARY) + " script - --data-dir " + dir + " 2>&1";
  std::string out;
  FILE* run = ::popen(command.c_str(), "r");
  ASSERT_NE(run, nullptr);
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, run)) > 0;) out.append(buf, n);
  const int status = ::pclose(run);
  EXPECT_EQ(WEXITSTATUS(status), 2) << out;
  EXPECT_EQ(out.rfind("line 4: 'GoToChest' stayed covered by 'treePanel", 0), 0u) << out;
  std::filesystem::remove_all(dir);
}

}  // namespace
