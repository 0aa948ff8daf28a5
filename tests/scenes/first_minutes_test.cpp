// What a new player meets in the first minutes, through the real scene headless: the hint on the
// first locks, the toast of an unlock, a new best, the results' board, the selector's tiles and
// the names of the games account's controls.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/games_backend.h"
#include "app/script.h"
#include "core/game_manager.h"
#include "platform/backend/local/local_games_service.h"
#include "platform/backend/render/offscreen.h"
#include "platform/engine/application.h"
#include "platform/engine/input.h"
#include "platform/engine/object.h"
#include "platform/engine/overlay.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui.h"
#include "screens/menu_manager.h"
#include "services/gpgs_ids.h"
#include "support/harness.h"

namespace {

using pinpick::test::Harness;

class FirstMinutesTest : public ::testing::Test {
 protected:
  void TearDown() override {
    h_.reset();
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  // A start of the game on a data folder whose save `prepare` has set (none: a new game).
  void Start(bool network, const std::function<void(GameManager&)>& prepare = nullptr) {
    h_.reset();
    if (dir_.empty()) dir_ = pinpick::test::MakeTempDir("pinpick-first");
    if (prepare) {
      Harness first(Harness::Options{.dataDir = dir_});
      first.Frames(2);
      prepare(*first.gm());
      first.gm()->SaveGame();
    }
    h_ = std::make_unique<Harness>(Harness::Options{.dataDir = dir_});
    engine::Network::SetOverride(true,
                                 network ? engine::NetworkReachability::ReachableViaLocalAreaNetwork
                                         : engine::NetworkReachability::NotReachable);
    h_->Frames(4);
  }
  void Fresh() {
    h_.reset();
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
    dir_.clear();
  }

  Harness& h() { return *h_; }
  GameManager* gm() { return h_->gm(); }
  backend::local::LocalGamesService& client() { return h_->session().games().client(); }

  bool Active(const std::string& name) {
    engine::GameObject* o = h().Find(name);
    EXPECT_NE(o, nullptr) << name;
    return o && o->activeInHierarchy();
  }
  std::string TextOf(const std::string& name) {
    engine::GameObject* o = h().Find(name);
    auto* t = o ? o->GetComponent<engine::Text>() : nullptr;
    EXPECT_NE(t, nullptr) << name;
    return t ? t->text : "";
  }
  void EnterAndStart() {
    ASSERT_TRUE(h().Click("GoToChest"));
    h().Frames(60);
    ASSERT_TRUE(h().Click("startChestButton"));
    ASSERT_TRUE(gm()->playing());
  }
  // The hint comes at once and fades out within a quarter of a second.
  bool HintShown() {
    h().Frames(20);
    return Active("firstLockHint");
  }
  void Miss() {
    gm()->PickTheLock(false);
    h().Frames(1);
  }
  void Hit() {
    gm()->PickTheLock(true);
    h().Frames(1);
  }

  std::unique_ptr<Harness> h_;
  std::string dir_;
};

TEST_F(FirstMinutesTest, TheHintShowsOnTheFirstLockUntilAHitAndAfterThreeMissesOnTheFirstFive) {
  // A new game: nothing before START, then the hint until the first hit.
  Start(false);
  ASSERT_TRUE(h().Click("GoToChest"));
  h().Frames(60);
  EXPECT_FALSE(HintShown()) << "START is there to be pressed";
  ASSERT_TRUE(h().Click("startChestButton"));
  EXPECT_TRUE(HintShown());
  Miss();
  EXPECT_TRUE(HintShown()) << "a miss is no hit";
  Hit();
  EXPECT_FALSE(HintShown());
  Miss();
  Miss();
  EXPECT_FALSE(HintShown()) << "two misses in a row";
  Miss();
  EXPECT_TRUE(HintShown()) << "three misses in a row";
  Hit();
  EXPECT_FALSE(HintShown());

  // Later locks of a player who has picked pins: only three misses in a row bring it, and only
  // while the lock is one of the first five entered.
  struct Case {
    int entered;  // locks entered before this one
    bool afterThreeMisses;
  };
  for (const Case& c : {Case{1, true}, Case{4, true}, Case{5, false}, Case{30, false}}) {
    SCOPED_TRACE("locks entered before: " + std::to_string(c.entered));
    Fresh();
    Start(false, [&](GameManager& g) {
      g.stat_chestsTotal = c.entered;
      g.stat_klickedPins = 12;
      g.stat_lostHearts = 4;
    });
    EnterAndStart();
    EXPECT_FALSE(HintShown());
    Miss();
    Miss();
    EXPECT_FALSE(HintShown());
    Miss();
    EXPECT_EQ(HintShown(), c.afterThreeMisses);
  }
}

TEST_F(FirstMinutesTest, UnlocksShowToastsOneAfterAnotherOnlyTheFirstTime) {
  Start(true);  // signed in at the start, which unlocks the welcome
  ASSERT_TRUE(client().IsSignedIn());
  gm()->UnlockAchievement(GPGSIds::achievement_ruby_rain);
  gm()->UnlockAchievement(GPGSIds::achievement_welcome);  // unlocked already: no toast
  gm()->UnlockAchievement(GPGSIds::achievement_tree_level_1);
  std::vector<std::string> seen;
  bool escape_closed_settings = false;
  for (int frame = 0; frame < 60 * 15; ++frame) {
    h().Frames(1);
    if (!Active("achievementToast")) continue;
    EXPECT_EQ(TextOf("achievementToast/caption"), "Achievement unlocked");
    const std::string title = TextOf("achievementToast/title");
    if (seen.empty() || seen.back() != title) seen.push_back(title);
    // A toast stands in the way of nothing: the menu's panels open and Escape closes them.
    if (seen.size() == 2 && !escape_closed_settings) {
      EXPECT_FALSE(engine::Overlay::isShown());
      ASSERT_TRUE(h().Click("Settings"));
      h().Frames(30);
      ASSERT_TRUE(gm()->menuManager->animator->GetBool("Settings"));
      ASSERT_TRUE(h().session().Key("escape"));
      EXPECT_FALSE(gm()->menuManager->animator->GetBool("Settings"));
      escape_closed_settings = true;
    }
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"Welcome", "Ruby Rain", "Seedling"}));
  EXPECT_TRUE(escape_closed_settings);
  EXPECT_FALSE(Active("achievementToast"));
}

// A toast is drawn over the games service's own screens, as the phone's is over everything:
// also when it came before the first of them was ever opened (the sign-in's welcome, then the
// achievements screen opened at once to see it).
TEST_F(FirstMinutesTest, AToastShowsOverTheServicesScreens) {
  Start(true);  // the welcome's toast, before any screen of the service was made
  ASSERT_TRUE(client().IsSignedIn());
  ASSERT_TRUE(h().Click("Settings"));
  h().Frames(30);
  ASSERT_TRUE(h().Click("OnClickAchievements"));
  h().Frames(5);
  ASSERT_TRUE(Active("achievementsScreen"));
  ASSERT_TRUE(Active("achievementToast"));
  engine::GameObject* star = h().Find("achievementToast/star");
  ASSERT_NE(star, nullptr);
  ASSERT_EQ(h().Find("achievementToast")->transform.localPosition.y, 806) << "not yet in place";
  constexpr int kW = 540, kH = 960;
  std::vector<std::uint8_t> rgb;
  ASSERT_TRUE(backend::DrawOffscreen(*engine::SceneManager::active(), kW, kH, rgb));
  // The star's centre, in the shot's pixels (half the reference size).
  const engine::Vec3 at = star->transform.position();
  const auto x = static_cast<std::size_t>(kW / 2 + at.x / 2);
  const auto y = static_cast<std::size_t>(kH / 2 - at.y / 2);
  const std::uint8_t* px = &rgb[(y * kW + x) * 3];
  // Its light gold (255, 230, 133), not the screen's dark card.
  EXPECT_GT(px[0], 230) << int{px[0]} << ',' << int{px[1]} << ',' << int{px[2]};
  EXPECT_GT(px[1], 200) << int{px[0]} << ',' << int{px[1]} << ',' << int{px[2]};
}

TEST_F(FirstMinutesTest, ANewBestIsMarkedOnlyWhenItBeatsThePlayersOwnBest) {
  struct Case {
    const char* what;
    int chestType;
    int seededBest;  // < 0: no score of the player's on the board
    int score;       // pins picked on the endless chest
    bool network;
    const char* before;  // null: no mark
  };
  const Case cases[] = {
      {"beats", 1, 5, 7, true, "Best before: 5"},
      {"equals", 1, 5, 5, true, nullptr},
      {"below", 1, 5, 2, true, nullptr},
      {"first score", 1, -1, 3, true, "First score"},
      {"nothing picked", 1, -1, 0, true, nullptr},
      {"not signed in", 1, -1, 7, false, nullptr},
      // The story chest's score is its pin count: 6 at the size the story has reached; 12 pins
      // of story are more than its smallest size holds (10), which is then smaller than the
      // story and scores nothing.
      {"story at full size", 0, 5, 6, true, "Best before: 5"},
      {"story smaller", 0, 5, 12, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool smaller = std::string(c.what) == "story smaller";
    Fresh();
    Start(c.network, [&](GameManager& g) {
      g.chestBought[1] = true;
      g.chestType = c.chestType;
      g.difficultyLevel = 3;
      if (c.chestType == 0) g.lockLifeStoryChest = c.score;
    });
    const char* board = c.chestType == 1 ? GPGSIds::leaderboard_infinity_chest__3
                                         : GPGSIds::leaderboard_normal_chest;
    if (c.seededBest >= 0) {
      gm()->ReportScore(c.seededBest, board);
      h().Frames(3);
    }
    if (c.chestType == 0) {
      // The size the story has reached, or the size below it.
      ASSERT_EQ(gm()->lockLife == gm()->lockLifeStoryChest, !smaller) << gm()->lockLife;
    }
    EnterAndStart();
    if (c.chestType == 1) {
      for (int i = 0; i < c.score; ++i) gm()->PickTheLock(true);
      while (gm()->playing()) gm()->PickTheLock(false);
    } else {
      while (gm()->playing()) gm()->PickTheLock(true);
    }
    h().Frames(90);
    ASSERT_TRUE(Active("resultsPanel"));
    EXPECT_EQ(Active("resultsPanel/newBest"), c.before != nullptr);
    if (c.before) {
      EXPECT_EQ(TextOf("resultsPanel/newBest/before"), c.before);
    }
  }
}

TEST_F(FirstMinutesTest, TheResultsBoardNamesItsBoardAndDrawsOnlyRowsWithAnEntry) {
  Start(true);
  ASSERT_TRUE(client().IsSignedIn());
  EnterAndStart();
  while (gm()->playing()) gm()->PickTheLock(true);
  h().Frames(90);
  ASSERT_TRUE(Active("leaderboard"));
  ASSERT_FALSE(gm()->loadRotator->activeSelf());
  EXPECT_EQ(TextOf("leaderboard/title"), "Story Chest");
  EXPECT_EQ(TextOf("leaderboard/counts"), "pins of the biggest chest");
  // The first win: the player's own row, and no empty rows with ranks under it.
  EXPECT_EQ(TextOf("leaderboardName[0]"), "player");
  EXPECT_TRUE(Active("leaderboard/1."));
  for (const char* empty :
       {"leaderboard/2.", "leaderboard/3.", "leaderboardRank[0]", "leaderboardRank[1]",
        "leaderboardRank[2]", "leaderboardName[1]", "leaderboardValue[5]", "leaderboard/rule"})
    EXPECT_FALSE(Active(empty)) << empty;
  // The card ends under its one row, clear of the chest.
  const float one_row = h().Find("leaderboard/face")->transform.size.y;

  // A full board: six rows, the rule between the top three and the rest.
  for (int r = 0; r < 6; ++r) {
    gm()->leaderboardName[static_cast<std::size_t>(r)]->SetText("P" + std::to_string(r));
    gm()->leaderboardValue[static_cast<std::size_t>(r)]->SetText(std::to_string(60 - r));
  }
  h().Frames(1);
  for (const char* row : {"leaderboard/2.", "leaderboard/3.", "leaderboardRank[2]",
                          "leaderboardName[5]", "leaderboard/rule"})
    EXPECT_TRUE(Active(row)) << row;
  EXPECT_GT(h().Find("leaderboard/face")->transform.size.y, one_row);
  EXPECT_LT(h().Find("leaderboardName[5]")->transform.localPosition.y,
            h().Find("leaderboard/rule")->transform.localPosition.y);
  EXPECT_GT(h().Find("leaderboardName[2]")->transform.localPosition.y,
            h().Find("leaderboard/rule")->transform.localPosition.y);
}

TEST_F(FirstMinutesTest, EveryTileTellsItsPriceOrOwnedAndChooseSaysWhatItKeeps) {
  Start(false, [](GameManager& g) {
    g.stat_chestsOpened = 3;
    g.jewels = 30;
  });
  MenuManager* mm = gm()->menuManager;
  ASSERT_TRUE(h().Click("menuButton[0]"));
  h().Frames(40);
  const char* prices[] = {"", "25", "50", "500", "1000", "10000"};
  for (int i = 0; i < 6; ++i) {
    const std::string tile = "chestButton[" + std::to_string(i) + "]";
    SCOPED_TRACE(tile);
    EXPECT_EQ(Active(tile + "/owned"), i == 0);
    EXPECT_EQ(Active(tile + "/price"), i != 0);
    EXPECT_EQ(Active(tile + "/padlock"), i != 0);
    if (i != 0) {
      EXPECT_EQ(TextOf(tile + "/cost"), prices[i]);
    }
  }
  EXPECT_EQ(TextOf("SetChest/label"), "Choose");
  EXPECT_FALSE(Active("chestChosen"));

  // A chest not owned browsed: Choose keeps the story chest, and says so.
  ASSERT_TRUE(h().Click("chestButton[3]"));
  h().Frames(40);
  EXPECT_EQ(TextOf("SetChest/label"), "Keep Story");
  ASSERT_TRUE(Active("chestChosen"));
  EXPECT_FLOAT_EQ(h().Find("chestChosen")->transform.position().x,
                  h().Find("chestButton[0]")->transform.position().x - 132);

  // Bought while browsed: the tile says so at once.
  ASSERT_TRUE(h().Click("chestButton[1]"));
  h().Frames(40);
  ASSERT_TRUE(h().Click("buyButton"));
  h().Frames(40);
  EXPECT_TRUE(Active("chestButton[1]/owned"));
  EXPECT_FALSE(Active("chestButton[1]/padlock"));
  EXPECT_EQ(TextOf("SetChest/label"), "Choose");

  ASSERT_TRUE(h().Click("chestButton[4]"));
  h().Frames(40);
  EXPECT_EQ(TextOf("SetChest/label"), "Keep Infinity");
  ASSERT_TRUE(h().Click("SetChest"));
  h().Frames(40);
  EXPECT_EQ(gm()->chestType, 1);
  EXPECT_EQ(mm->targetType(), 1);
}

// The tag that marks the browsed chest as locked sits in its tile's place: on the tile, over no
// other tile and not over the line under the tiles, and it is not part of the buy button (which
// is dimmed while the jewels are short).
TEST_F(FirstMinutesTest, TheLockedTagFitsOnItsTileAndIsNotDimmedWithTheBuyButton) {
  Start(false, [](GameManager& g) { g.stat_chestsOpened = 3; });
  ASSERT_TRUE(h().Click("menuButton[0]"));
  h().Frames(40);
  struct Rect {
    float left, right, bottom, top;
    bool Overlaps(const Rect& o) const {
      return left < o.right && o.left < right && bottom < o.top && o.bottom < top;
    }
  };
  auto rect = [&](const std::string& name) {
    engine::GameObject* o = h().Find(name);
    EXPECT_NE(o, nullptr) << name;
    if (!o) return Rect{};
    const engine::Vec3 c = o->transform.position();
    const engine::Vec2 half{o->transform.size.x / 2, o->transform.size.y / 2};
    return Rect{c.x - half.x, c.x + half.x, c.y - half.y, c.y + half.y};
  };
  for (int type = 1; type < 6; ++type) {
    const std::string tile = "chestButton[" + std::to_string(type) + "]";
    SCOPED_TRACE(tile);
    ASSERT_TRUE(h().Click(tile));
    h().Frames(40);
    ASSERT_TRUE(Active("buyButton"));
    ASSERT_TRUE(Active("buyButtonBackground[1]"));
    const Rect tag = rect("buyButtonBackground[1]");
    EXPECT_TRUE(tag.Overlaps(rect(tile)));
    EXPECT_FALSE(tag.Overlaps(rect("selectorPanel/chestLine")));
    EXPECT_FALSE(tag.Overlaps(rect(tile + "/name")));
    for (int other = 0; other < 6; ++other) {
      if (other == type) continue;
      EXPECT_FALSE(tag.Overlaps(rect("chestButton[" + std::to_string(other) + "]"))) << other;
    }
    for (engine::GameObject* o = h().Find("buyButtonBackground[1]"); o; o = o->parent())
      EXPECT_NE(o, h().Find("buyButton"));
  }
}

TEST_F(FirstMinutesTest, TheGamesAccountButtonsAreNamedAsTheScreensTheyOpen) {
  Start(true);
  ASSERT_TRUE(h().Click("Settings"));
  h().Frames(40);
  EXPECT_EQ(TextOf("googlePlayButtons[0]/label"), "Games account");
  ASSERT_TRUE(h().Click("OnClickAchievements"));
  h().Frames(5);
  EXPECT_EQ(TextOf("OnClickAchievements/label"), TextOf("achievementsScreen/title"));
  ASSERT_TRUE(h().Click("achievementsClose"));
  ASSERT_TRUE(h().Click("OnClickLeaderboards"));
  h().Frames(5);
  EXPECT_EQ(TextOf("OnClickLeaderboards/label"), TextOf("leaderboardsScreen/title"));
}

}  // namespace
