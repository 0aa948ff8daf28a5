// The jewel tree through the real scene: the countdown on the pinned wall clock, the growth bar,
// growing within and across a stage with the drops and the grow animation, harvesting, leaving
// the view, the first and the top level.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "core/game_manager.h"
#include "platform/engine/animator.h"
#include "platform/engine/clock.h"
#include "platform/engine/object.h"
#include "platform/engine/ui.h"
#include "progression/level_arrays.h"
#include "rewards/object_pooler.h"
#include "screens/menu_manager.h"
#include "services/save_system.h"
#include "support/harness.h"

namespace {

using pinpick::test::Harness;
constexpr std::uint64_t kSecond = engine::Clock::kTicksPerSecond;

int Count(const std::vector<engine::PlayedCue>& cues, const char* cue) {
  return static_cast<int>(
      std::count_if(cues.begin(), cues.end(), [&](auto& c) { return c.clip == cue; }));
}
bool Logged(const std::vector<std::string>& lines, const char* text) {
  return std::find(lines.begin(), lines.end(), text) != lines.end();
}

class TreeTest : public ::testing::Test {
 protected:
  // A player with the tree at `level`, `coins` to spend and a harvest due at `due` (0: not set),
  // in the tree view once the view has slid in.
  void Start(int level, int coins, std::uint64_t due = 0, int jewels = 0) {
    SaveSystem::SaveData d{};
    d.contractAccept = true;
    d.version = 1;
    d.treeLevel = level;
    d.rubys = coins;
    d.jewels = jewels;
    d.treeNextCollect = due;
    d.lockLifeStoryChest = 5;
    d.stat_chestsOpened = 3;  // every menu button shown
    d.chestBought = {true, false, false, false, false, false, false, false, false, false};
    ASSERT_TRUE(SaveSystem::Save(d));
    h.Reload();
    h.Frames(3);
    ASSERT_TRUE(h.Click("menuButton[1]"));
    h.Frames(60);
    ASSERT_TRUE(gm()->isTree);
    h.Sounds();
    h.LogLines();
  }
  GameManager* gm() { return h.gm(); }
  MenuManager* mm() { return h.gm()->menuManager; }
  engine::Animator* tree() { return mm()->treeHolder->GetComponent<engine::Animator>(); }
  float bar() { return gm()->treeExpSlider->value(); }
  int dropsFlying() {
    int n = 0;
    for (auto& o : engine::SceneManager::active()->objects())
      if (o->name().rfind("drop[", 0) == 0 && o->activeSelf()) ++n;
    return n;
  }
  // Frames until `done`, at most `max`; false if it never held.
  template <class F>
  bool Until(F done, int max = 1200) {
    for (int i = 0; i < max && !done(); ++i) h.Frames(1);
    return done();
  }
  const std::vector<std::int32_t>& cost() { return gm()->levelArrays->treeNextStageCost; }

  Harness h;
};

TEST_F(TreeTest, CountdownTexts) {
  struct Case {
    const char* what;
    int level;
    long long secondsToDue;  // negative: past due
    bool ready;
    const char* text;
  };
  const Case cases[] = {
      {"2 h 5 min 7 s left", 1, 2 * 3600 + 5 * 60 + 7, false, "2:05:07"},
      {"5 min 3 s left", 1, 5 * 60 + 3, false, "5:03"},
      {"42 s left", 1, 42, false, "42"},
      {"due this very second", 1, 0, false, "0"},
      {"a second past due, stage wait 5 min", 1, -1, true, "5:00"},
      {"stage wait 180 min", 30, -100, true, "3:00:00"},
      {"stage wait 700 min", 60, -100, true, "11:40:00"},
      {"level 0, long past due", 0, -100, false, "-40"},
  };
  Start(1, 0, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gm()->treeLevel = c.level;
    gm()->treeNextCollect =
        static_cast<std::uint64_t>(static_cast<long long>(h.now() / kSecond) + c.secondsToDue) *
        kSecond;
    EXPECT_EQ(gm()->IsTreeReady(), c.ready);
    EXPECT_EQ(gm()->treeCollectCountdown->text, c.text);
  }
}

TEST_F(TreeTest, GrowthBarFollowsTheLevel) {
  struct Case {
    int level;
    float value, perDrop;
  };
  const Case cases[] = {{0, 0, 0.1f},           {1, 0, 0.0125f},
                        {5, 0.5f, 0.0125f},     {8, 0.875f, 0.0125f},
                        {9, 0, 0.00625f},       {24, 0.9375f, 0.00625f},
                        {25, 0, 0.0039999997f}, {49, 0.96f, 0.0039999997f},
                        {50, 0, 0.0039999997f}, {74, 0.96f, 0.0039999997f},
                        {75, 0, 0.0039999997f}, {100, 1, 0.0039999997f}};
  Start(0, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level));
    gm()->treeLevel = c.level;
    gm()->SetSlider();
    EXPECT_FLOAT_EQ(bar(), c.value);
    EXPECT_EQ(gm()->sliderDropValue, c.perDrop);
    EXPECT_EQ(Logged(h.LogLines(), ">1"), c.level >= 1 && c.level <= 8);
  }
  // Outside the view the bar is left alone.
  gm()->isTree = false;
  gm()->treeLevel = 5;
  gm()->SetSlider();
  EXPECT_FLOAT_EQ(bar(), 1) << "still the top level's";
}

TEST_F(TreeTest, GrowthWithinAStage) {
  Start(3, 100);
  EXPECT_FLOAT_EQ(bar(), 0.25f);
  EXPECT_EQ(gm()->treeGrowCostsDisplay->text, "40");
  ASSERT_TRUE(h.Click("treeGrowButton"));
  EXPECT_EQ(gm()->rubys, 60);
  EXPECT_EQ(gm()->rubyDisplay->text, "60");
  EXPECT_EQ(gm()->treeLevel, 4);
  EXPECT_EQ(gm()->treeGrowCostsDisplay->text, "45");
  EXPECT_TRUE(gm()->treeGrowButton->interactable) << "60 coins cover the next 45";
  EXPECT_EQ(SaveSystem::LoadGame()->treeLevel, 4) << "saved at once";
  ASSERT_TRUE(Until([&] { return !gm()->isDropCollecting && dropsFlying() == 0; }));
  auto cues = h.Sounds();
  EXPECT_EQ(Count(cues, "Spawn"), 10);
  EXPECT_EQ(Count(cues, "Collect"), 10);
  EXPECT_EQ(Count(cues, "Button"), 0) << "growing plays no cue of its own";
  EXPECT_FALSE(Logged(h.LogLines(), "GROOOOOW"));
  EXPECT_NEAR(bar(), 0.375f, 1e-5f);
  EXPECT_EQ(tree()->currentStateName(), "Idle");

  // A balance short of the cost leaves the button shown and disabled.
  ASSERT_TRUE(h.Click("treeGrowButton"));
  EXPECT_EQ(gm()->rubys, 15);
  EXPECT_FALSE(gm()->treeGrowButton->interactable);
  EXPECT_TRUE(gm()->treeGrowButton->gameObject()->activeInHierarchy());
}

TEST_F(TreeTest, GrowthAcrossAStageGrowsTheTree) {
  Start(8, 1000);
  EXPECT_TRUE(mm()->treeModels[1]->activeSelf());
  ASSERT_TRUE(h.Click("treeGrowButton"));
  EXPECT_TRUE(Logged(h.LogLines(), "GROOOOOW"));
  EXPECT_FALSE(gm()->treeGrowButton->interactable) << "until the grow animation ends";
  ASSERT_TRUE(Until([&] { return tree()->currentStateName() == "Grow2"; }));
  EXPECT_EQ(tree()->GetInteger("target_Tree"), 2);
  EXPECT_GT(bar(), 0.9999f);
  ASSERT_TRUE(Until([&] { return tree()->currentStateName() == "Idle"; }));
  EXPECT_EQ(bar(), 0) << "the new stage starts with an empty bar";
  EXPECT_EQ(gm()->sliderDropValue, 0.00625f);
  EXPECT_TRUE(gm()->treeGrowButton->interactable);
  EXPECT_FALSE(mm()->treeModels[1]->activeSelf());
  EXPECT_TRUE(mm()->treeModels[2]->activeSelf());
}

TEST_F(TreeTest, TwoQuickGrowthsQueueTwentyDropsThatFallFaster) {
  Start(3, 1000);
  gm()->GrowTree();
  gm()->GrowTree();
  EXPECT_EQ(gm()->dropsToActivate, 20);
  // Game time between releases: one per 0.05 s while more than ten wait, then one per 0.1 s.
  std::vector<int> gaps;
  int last = 0, frame = 0;
  for (int pending = 20; pending > 0 && frame < 600; ++frame) {
    h.Frames(1);
    if (gm()->dropsToActivate < pending) {
      pending = gm()->dropsToActivate;
      gaps.push_back(frame - last);
      last = frame;
    }
  }
  ASSERT_EQ(gaps.size(), 20u);
  for (std::size_t i = 1; i < gaps.size(); ++i) {
    SCOPED_TRACE("release " + std::to_string(i));
    EXPECT_EQ(gaps[i], i < 10 ? 3 : 6) << "frames of 1/60 s";
  }
}

// Eight quick growths queue 80 drops, released one a frame: every one is its own token, so all
// 80 arrive, the bar fills and the tree grows.
TEST_F(TreeTest, EightQuickGrowthsFillTheBar) {
  Start(1, 10000);
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(h.Click("treeGrowButton"));
  EXPECT_EQ(gm()->treeLevel, 9);
  ASSERT_TRUE(Until([&] { return tree()->currentStateName() == "Grow2"; }, 2400));
  ASSERT_TRUE(Until([&] { return tree()->currentStateName() == "Idle"; }));
  EXPECT_EQ(Count(h.Sounds(), "Collect"), 80);
  EXPECT_EQ(gm()->dropsToActivate, 0);
  EXPECT_TRUE(gm()->treeGrowButton->interactable);
  EXPECT_TRUE(mm()->treeModels[2]->activeSelf());
}

TEST_F(TreeTest, FirstHarvestAndTheNextWait) {
  const std::uint64_t opened = h.now();
  Start(1, 0, 0, 7);
  const std::uint64_t first_check = gm()->treeNextCollect - 5 * kSecond;
  EXPECT_GE(first_check, opened) << "set 5 s after the first look at the tree";
  EXPECT_FALSE(gm()->treeCollectButton->interactable);
  ASSERT_TRUE(Until([&] { return gm()->treeCollectButton->interactable; }, 600));
  EXPECT_GT(h.now(), gm()->treeNextCollect + 0 * kSecond) << "not while due this very second";
  EXPECT_EQ(gm()->treeCollectCountdown->text, "5:00") << "the wait the harvest starts";
  EXPECT_EQ(gm()->treeCollectJewels->text, "1");

  h.Sounds();
  ASSERT_TRUE(h.Click("treeCollectButton"));
  const std::uint64_t harvested = h.now();
  EXPECT_EQ(gm()->jewels, 8);
  EXPECT_EQ(Count(h.Sounds(), "Button"), 1);
  EXPECT_FALSE(gm()->treeCollectButton->interactable);
  EXPECT_NEAR(static_cast<double>(gm()->treeNextCollect - harvested) / kSecond, 300, 0.1);
  auto saved = SaveSystem::LoadGame();
  EXPECT_EQ(saved->jewels, 8);
  EXPECT_EQ(saved->treeNextCollect, gm()->treeNextCollect);
  EXPECT_EQ(gm()->treeCollectCountdown->text, "5:00");
  ASSERT_TRUE(Until([&] { return gm()->treeCollectCountdown->text != "5:00"; }, 120));
  EXPECT_EQ(gm()->treeCollectCountdown->text, "4:59");
  ASSERT_TRUE(Until([&] { return gm()->jewelDisplay->text == "8"; }, 300))
      << "the token reaches the counter";
}

// Near the top of the 32-bit range the jewel counter's float rounds up past the balance
// (2147483600 is 2^31 as a float): the counter never shows more than the balance.
TEST_F(TreeTest, TheJewelCounterNeverShowsMoreThanTheBalance) {
  Start(100, 0, (h.now() / kSecond - 100) * kSecond, 2147483600);
  ASSERT_TRUE(Until([&] { return gm()->treeCollectButton->interactable; }, 60));
  ASSERT_TRUE(h.Click("treeCollectButton"));
  const long long balance = gm()->jewels;
  EXPECT_EQ(balance, 2147483647) << "the balance stops at the limit";
  std::set<std::string> texts;
  for (int i = 0; i < 600; ++i) {  // the release and the flights
    h.Frames(1);
    texts.insert(gm()->jewelDisplay->text);
  }
  EXPECT_FALSE(gm()->isJewelCollecting);
  EXPECT_GT(texts.size(), 1u) << "the jewels reached the counter";
  for (const std::string& text : texts) EXPECT_LE(std::stoll(text), balance) << text;
}

TEST_F(TreeTest, LevelZeroShowsNoHarvestEvenPastDue) {
  Start(0, 0, (h.now() / kSecond - 100) * kSecond);
  h.Frames(30);
  EXPECT_FALSE(gm()->treeCollectButton->gameObject()->activeInHierarchy());
  EXPECT_FALSE(gm()->treeCollectTimer->activeInHierarchy());
  EXPECT_FALSE(gm()->treeCollectButton->interactable);
  EXPECT_TRUE(gm()->treeGrowButton->gameObject()->activeInHierarchy());
  EXPECT_EQ(gm()->treeGrowCostsDisplay->text, "10");
}

TEST_F(TreeTest, LeavingTheViewDropsTheDropsButNotTheJewels) {
  Start(80, 100000, (h.now() / kSecond - 10) * kSecond);
  ASSERT_TRUE(h.Click("treeCollectButton"));  // 940 jewels: 78 tokens of 12
  ASSERT_TRUE(h.Click("treeGrowButton"));
  h.Frames(20);
  ASSERT_GT(dropsFlying(), 0);
  const int jewels_left = gm()->jewelTokensToRelease();
  ASSERT_GT(jewels_left, 0);
  // The toggle shows the balance; the tokens in flight arrive after it, and must not count
  // their jewels a second time.
  const auto counter_within_balance = [&] {
    EXPECT_LE(gm()->jewelsToDisplay, static_cast<float>(gm()->jewels));
    EXPECT_LE(std::stoll(gm()->jewelDisplay->text), gm()->jewels) << gm()->jewelDisplay->text;
  };
  ASSERT_TRUE(h.Click("GotToTree"));
  EXPECT_EQ(dropsFlying(), 0);
  EXPECT_EQ(gm()->dropsToActivate, 0);
  EXPECT_FALSE(gm()->isDropCollecting);
  h.Frames(120);
  EXPECT_GT(gm()->jewelTokensToRelease(), 0) << "the rest waits for the view";
  EXPECT_TRUE(gm()->isJewelCollecting);
  counter_within_balance();

  ASSERT_TRUE(h.Click("menuButton[1]"));
  h.Frames(60);
  EXPECT_FLOAT_EQ(bar(), (81 - 75) / 25.0f) << "the bar follows the level, not the drops";
  ASSERT_TRUE(Until([&] { return !gm()->isJewelCollecting; }));
  h.Frames(300);  // the last tokens land
  counter_within_balance();
}

TEST_F(TreeTest, TopLevelHidesGrowingAndAFullBarGrowsNothing) {
  Start(99, 10000);
  ASSERT_TRUE(h.Click("treeGrowButton"));
  EXPECT_EQ(gm()->treeLevel, 100);
  EXPECT_FALSE(gm()->treeGrowButton->gameObject()->activeInHierarchy());
  ASSERT_TRUE(Until([&] { return !gm()->isDropCollecting && dropsFlying() == 0; }));
  EXPECT_GT(bar(), 0.9999f);
  EXPECT_FALSE(tree()->IsTriggerSet("Grow"));
  EXPECT_EQ(tree()->currentStateName(), "Idle");
}

// The due time is a wall-clock time: it runs on while the game is closed, and a device clock set
// back makes the wait longer by as much.
TEST_F(TreeTest, DueTimeRunsOnWhileClosedAndFollowsTheClock) {
  Start(1, 0, (h.now() / kSecond + 300) * kSecond);
  EXPECT_FALSE(gm()->treeCollectButton->interactable);
  EXPECT_EQ(gm()->treeCollectCountdown->text, "4:59");
  h.SetNow(h.now() - 3600 * kSecond);
  h.Frames(1);
  EXPECT_EQ(gm()->treeCollectCountdown->text, "1:04:59") << "an hour back: an hour more to wait";

  const std::uint64_t due = gm()->treeNextCollect;
  h.Reload();  // closed, and opened again an hour and a quarter later
  h.AdvanceClock(4500);
  h.Frames(3);
  EXPECT_EQ(gm()->treeNextCollect, due);
  ASSERT_TRUE(h.Click("menuButton[1]"));
  h.Frames(60);
  EXPECT_TRUE(gm()->treeCollectButton->interactable);
}

}  // namespace
