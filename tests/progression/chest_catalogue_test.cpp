// What each chest type is, as the player meets it in the real scene: its tile, its price, its
// model and camera, the time a repeat gives it and where its wins are scored. The lock rules
// and level columns have their own tests (chest_parameters_test, level_arrays_test).

#include "progression/chest_catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/games_backend.h"
#include "core/game_manager.h"
#include "platform/backend/local/local_games_service.h"
#include "platform/engine/application.h"
#include "platform/engine/object.h"
#include "platform/engine/ui.h"
#include "screens/menu_manager.h"
#include "services/gpgs_ids.h"
#include "support/harness.h"

namespace {

using pinpick::Json;
using pinpick::test::Harness;

class ChestCatalogueTest : public ::testing::Test {
 protected:
  void Start(bool network = false) {
    h_.reset();  // one harness at a time
    h_ = std::make_unique<Harness>();
    engine::Network::SetOverride(true,
                                 network ? engine::NetworkReachability::ReachableViaLocalAreaNetwork
                                         : engine::NetworkReachability::NotReachable);
    h_->Frames(4);
  }
  void TearDown() override {
    h_.reset();
    engine::Network::SetOverride(false);
  }
  Harness& h() { return *h_; }
  GameManager* gm() { return h_->gm(); }
  MenuManager* mm() { return h_->gm()->menuManager; }

  void OpenSelector() {
    mm()->ChooseChest();
    h().Frames(40);  // the sheet has slid in
  }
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
  bool BuyTakesPresses() {
    auto* b = h().Find("buyButton")->GetComponent<engine::Button>();
    return b && b->interactable;
  }

  std::unique_ptr<Harness> h_;
};

TEST_F(ChestCatalogueTest, EachTileNamesItsChestAndTellsWhatItDoes) {
  struct Case {
    const char* name;
    const char* line;
    float x, y;  // the tile on the sheet
  };
  const Case cases[] = {
      {"Story", "Pick every pin before the clock runs out.", -340, 288},
      {"Infinity", "Endless pins and no clock: how far can you go?", 0, 288},
      {"Rush", "Endless pins in a minute, always one way round.", 340, 288},
      {"Wild", "Endless pins in a minute, back and forth.", -340, 130},
      {"Ghost", "The zone fades after every tap: remember it!", 0, 130},
      {"Twin", "Two zones at once: hit either one.", 340, 130},
  };
  Start();
  ASSERT_EQ(mm()->chestButton.size(), std::size(cases));
  OpenSelector();
  for (int type = 5; type >= 0; --type) {
    const Case& c = cases[type];
    const std::string tile = "chestButton[" + std::to_string(type) + "]";
    SCOPED_TRACE(tile);
    EXPECT_EQ(TextOf(tile + "/name"), c.name);
    const engine::Vec3 at = h().Find(tile)->transform.localPosition;
    EXPECT_FLOAT_EQ(at.x, c.x);
    EXPECT_FLOAT_EQ(at.y, c.y);
    ASSERT_TRUE(h().Click(tile));
    EXPECT_EQ(TextOf("selectorPanel/chestLine"), c.line);
  }
}

TEST_F(ChestCatalogueTest, EveryChestButTheStoryIsBoughtWithJewelsAtItsPrice) {
  Start();
  // The story chest is owned from the start: its row is never shown, but it is there.
  const Json menu = h().State("MenuManager");
  EXPECT_EQ(menu["chestCost"], Json::parse("[0, 25, 50, 500, 1000, 10000]"));
  EXPECT_EQ(menu["chestCostTypeIsRuby"], Json::parse("[true, false, false, false, false, false]"));

  OpenSelector();
  const int prices[] = {0, 25, 50, 500, 1000, 10000};
  for (int type = 1; type <= 5; ++type) {
    const std::string tile = "chestButton[" + std::to_string(type) + "]";
    SCOPED_TRACE(tile);
    gm()->jewels = prices[type] - 1;
    gm()->rubys = 100000;  // coins do not count
    ASSERT_TRUE(h().Click(tile));
    ASSERT_TRUE(Active("buyButton"));
    EXPECT_EQ(TextOf("costDisplay"), std::to_string(prices[type]));
    EXPECT_FALSE(Active("currencyIcons[0]"));
    EXPECT_TRUE(Active("currencyIcons[1]"));
    const engine::Color jewel_colour{0.14f, 0.65f, 0.62f, 1};
    for (const char* part : {"buyButtonBackground[0]", "buyButtonBackground[1]"})
      EXPECT_EQ(h().Find(part)->GetComponent<engine::Image>()->color, jewel_colour) << part;
    EXPECT_FALSE(BuyTakesPresses());
    gm()->jewels = prices[type];
    ASSERT_TRUE(h().Click(tile));  // browsed again: the price is weighed against the new balance
    EXPECT_TRUE(BuyTakesPresses());
  }

  // The last one bought: the whole price goes, and the file has it at once.
  ASSERT_TRUE(h().Click("buyButton"));
  EXPECT_EQ(gm()->jewels, 0);
  EXPECT_EQ(gm()->rubys, 100000);
  h().Reload();
  h().Frames(2);
  EXPECT_TRUE(gm()->chestBought[5]);
  EXPECT_FALSE(gm()->chestBought[4]);
}

TEST_F(ChestCatalogueTest, ModelAndCameraOfEachChest) {
  struct Case {
    int type, level;
    int model, size;  // -1: both stay as they were
  };
  const Case cases[] = {
      {0, 0, 0, 0},    {0, 1, 1, 1}, {0, 2, 2, 2},   {0, 3, 3, 3},    {0, 4, 4, 4}, {0, 5, -1, -1},
      {0, -1, -1, -1}, {1, 0, 5, 4}, {1, 3, 5, 4},   {2, 0, 6, 0},    {3, 0, 7, 0}, {4, 0, 8, 0},
      {5, 0, 9, 0},    {5, 7, 9, 0}, {6, 0, -1, -1}, {-1, 0, -1, -1},
  };
  Start();
  ASSERT_EQ(mm()->chestModel.size(), 10u);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.level));
    mm()->chestModelId = 3;
    mm()->chestSize = 2;
    mm()->CalculateModelId(c.type, c.level);
    EXPECT_EQ(mm()->chestModelId, c.model < 0 ? 3 : c.model);
    EXPECT_EQ(mm()->chestSize, c.size < 0 ? 2 : c.size);
    // The scene scales each model by the size class the camera is given for it.
    if (c.model >= 0) {
      EXPECT_EQ(chest::SizeClassOfModel(c.model), c.size);
    }
  }
}

TEST_F(ChestCatalogueTest, ARepeatGivesEachChestItsOwnTime) {
  // Difficulty 3 (turn time 2.35, zone 2; the rush chest's 1.6749 and 1): a repeat of the story
  // chest, the 25 and the 50 pin chests gives their starting time again; the endless chests
  // offer no repeat, and theirs is what the repeat would give them.
  struct Case {
    int type;
    float start, repeat;
  };
  const float story = 2.35f * (3 + 5 / 2) + ((2 + 4.8f) / (360 / 2.35f)) * 5;
  const float extra_turns = 3;  // the story chest's, kept by the others
  const Case cases[] = {
      {0, story, story},
      {1, 0, 2.35f * extra_turns},
      {2, 60, 1.6749f * extra_turns},
      {3, 60, 120},
      {4, 60, 60},
      {5, 120, 120},
  };
  Start();
  gm()->difficultyLevel = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type));
    gm()->chestType = 0;
    gm()->CalculateChest();  // the extra turns of a story lock at this difficulty
    gm()->chestType = c.type;
    gm()->CalculateChest();
    EXPECT_FLOAT_EQ(gm()->timeForChest, c.start);
    gm()->timeForChest = 7;  // a lock partly played
    gm()->RepeatLevel();
    EXPECT_FLOAT_EQ(gm()->timeForChest, c.repeat);
  }
  // A type that no chest has keeps its time.
  gm()->chestType = 6;
  gm()->timeForChest = 7;
  gm()->RepeatLevel();
  EXPECT_EQ(gm()->timeForChest, 7);
}

TEST_F(ChestCatalogueTest, WhereEachChestsWinIsScored) {
  struct Case {
    int type;
    const char* board;  // the board the win is reported to; null: none
    int score;
    bool loads;  // the results load a board's rows
    bool shown;  // and show them
  };
  const Case cases[] = {
      {0, GPGSIds::leaderboard_normal_chest, 5, true, true},
      {1, GPGSIds::leaderboard_infinity_chest__3, 7, true, true},
      {2, nullptr, 0, false, false},
      {3, nullptr, 0, true, false},
      {4, nullptr, 0, true, false},
      {5, nullptr, 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type));
    Start(true);
    auto& client = h().session().games().client();
    ASSERT_TRUE(client.IsSignedIn());
    gm()->chestType = c.type;
    gm()->chestBought[static_cast<std::size_t>(c.type)] = true;
    gm()->difficultyLevel = 3;
    gm()->CalculateChest();
    ASSERT_TRUE(h().Click("GoToChest"));
    h().Frames(60);
    ASSERT_TRUE(h().Click("startChestButton"));
    if (gm()->endlessRun) gm()->actualLockLife = 7;  // seven pins picked
    gm()->GameWon();
    EXPECT_EQ(gm()->loadRotator->activeSelf(), c.loads);
    h().Frames(8);
    EXPECT_EQ(gm()->leaderboard->activeSelf(), c.shown);
    for (const auto& [board, rows] : client.Inspect().boards) {
      SCOPED_TRACE(board);
      if (c.board && board == c.board) {
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].score, c.score);
      } else {
        EXPECT_TRUE(rows.empty());
      }
    }
  }
}

}  // namespace
