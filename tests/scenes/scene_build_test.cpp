// The scenes as built: every reference the components rely on is set, every control can be
// reached by its name, and the animation controllers take the game through its views and back
// again, headless.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/audio_manager.h"
#include "core/camera_shake.h"
#include "core/game_manager.h"
#include "platform/engine/animator.h"
#include "platform/engine/object.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui.h"
#include "progression/chest.h"
#include "progression/level_arrays.h"
#include "rewards/object_pooler.h"
#include "rewards/tree_manager.h"
#include "scenes/game_scene_parts.h"
#include "screens/menu_manager.h"
#include "support/harness.h"

namespace {

using pinpick::test::Harness;

engine::Animator* AnimatorOf(engine::GameObject* o) {
  return o ? o->GetComponent<engine::Animator>() : nullptr;
}

// Active and not faded out: what a player can see.
bool Shown(Harness& h, const char* name) {
  engine::GameObject* o = h.Find(name);
  if (!o || !o->activeInHierarchy()) return false;
  float alpha = 1;
  for (; o; o = o->parent())
    if (auto* g = o->GetComponent<engine::CanvasGroup>()) alpha *= g->alpha;
  return alpha > 0.01f;
}

int ShownModels(MenuManager* mm) {
  int n = 0;
  for (auto* m : mm->chestModel) n += m->activeSelf() ? 1 : 0;
  return n;
}

// Runs frames until `done` holds; false if it never does within `max` frames.
template <class F>
bool FramesUntil(Harness& h, F done, int max = 600) {
  for (int i = 0; i < max; ++i) {
    if (done()) return true;
    h.Frames(1);
  }
  return done();
}

class SceneBuildTest : public ::testing::Test {
 protected:
  void SetUp() override { Restart(); }
  void TearDown() override { h_.reset(); }

  // A fresh game on a fresh save (the harness before it goes first: it owns the engine).
  void Restart() {
    h_.reset();
    h_ = std::make_unique<Harness>();
    h_->Frames(3);
  }
  Harness& h() { return *h_; }
  GameManager* gm() { return h_->gm(); }
  MenuManager* mm() { return h_->gm()->menuManager; }

  void EnterAndStart() {
    ASSERT_TRUE(h().Click("GoToChest"));
    h().Frames(60);
    ASSERT_TRUE(h().Click("startChestButton"));
    ASSERT_TRUE(gm()->playing());
  }

  // Every heart lost by misses: the failure panel comes up.
  void LoseAllHearts() {
    for (int i = 0; i < 5; ++i) gm()->PickTheLock(false);
    h().Frames(30);
    ASSERT_TRUE(gm()->isDead);
    ASSERT_TRUE(Shown(h(), "failurePanel"));
    ASSERT_EQ(gm()->menuAnimator->currentStateName(), "Dead");
  }

  std::unique_ptr<Harness> h_;
};

TEST_F(SceneBuildTest, EveryReferenceIsSetAndEveryNameIsUnique) {
  GameManager* g = gm();
  ASSERT_NE(g, nullptr);
  const std::vector<std::pair<const char*, const void*>> refs{
      {"adManager", g->adManager},
      {"menuManager", g->menuManager},
      {"cameraAnimator", g->cameraAnimator},
      {"menuAnimator", g->menuAnimator},
      {"levelArrays", g->levelArrays},
      {"cameraShake", g->cameraShake},
      {"cameraShake.ui", g->cameraShake ? g->cameraShake->ui : nullptr},
      {"zone", g->zone},
      {"zone2", g->zone2},
      {"endBallRotator", g->endBallRotator},
      {"endBallRotator2", g->endBallRotator2},
      {"pickerRotator", g->pickerRotator},
      {"lockLifeText", g->lockLifeText},
      {"timer", g->timer},
      {"startChestButton", g->startChestButton},
      {"getNewHeartsButton", g->getNewHeartsButton},
      {"repeatInfinit", g->repeatInfinit},
      {"getRubysBonusButton", g->getRubysBonusButton},
      {"lockPreciseDisplay", g->lockPreciseDisplay},
      {"leaderboard", g->leaderboard},
      {"loadRotator", g->loadRotator},
      {"rubyDisplay", g->rubyDisplay},
      {"rubysToWinDisplay", g->rubysToWinDisplay},
      {"rubyStart", g->rubyStart},
      {"rubyTarget", g->rubyTarget},
      {"jewelDisplay", g->jewelDisplay},
      {"jewelTarget", g->jewelTarget},
      {"dropTarget", g->dropTarget},
      {"treeExpSlider", g->treeExpSlider},
      {"treeCollectCountdown", g->treeCollectCountdown},
      {"treeCollectJewels", g->treeCollectJewels},
      {"treeGrowCostsDisplay", g->treeGrowCostsDisplay},
      {"treeGrowButton", g->treeGrowButton},
      {"treeCollectButton", g->treeCollectButton},
      {"treeCollectTimer", g->treeCollectTimer},
      {"difficultySlider", g->difficultySlider},
      {"difficultyLevelDisplay", g->difficultyLevelDisplay},
      {"mm.datenschutzNutzung", mm()->datenschutzNutzung},
      {"mm.acceptCheckbox", mm()->acceptCheckbox},
      {"mm.startGame", mm()->startGame},
      {"mm.treeHolder", mm()->treeHolder},
      {"mm.chestHolder", mm()->chestHolder},
      {"mm.animator", mm()->animator},
      {"mm.cameraAnimator", mm()->cameraAnimator},
      {"mm.smallerButton", mm()->smallerButton},
      {"mm.biggerButton", mm()->biggerButton},
      {"mm.buyButton", mm()->buyButton},
      {"mm.costDisplay", mm()->costDisplay},
  };
  for (auto& [name, ptr] : refs) EXPECT_NE(ptr, nullptr) << name;
  EXPECT_EQ(mm()->cameraAnimator, g->cameraAnimator);

  const std::vector<std::pair<const char*, std::vector<const void*>>> lists{
      {"menuButton", {g->menuButton.begin(), g->menuButton.end()}},
      {"clickEffect", {g->clickEffect.begin(), g->clickEffect.end()}},
      {"heart", {g->heart.begin(), g->heart.end()}},
      {"heartAnimator", {g->heartAnimator.begin(), g->heartAnimator.end()}},
      {"leaderboardName", {g->leaderboardName.begin(), g->leaderboardName.end()}},
      {"leaderboardValue", {g->leaderboardValue.begin(), g->leaderboardValue.end()}},
      {"leaderboardRank", {g->leaderboardRank.begin(), g->leaderboardRank.end()}},
      {"chestModel", {mm()->chestModel.begin(), mm()->chestModel.end()}},
      {"treeModels", {mm()->treeModels.begin(), mm()->treeModels.end()}},
      {"chestButton", {mm()->chestButton.begin(), mm()->chestButton.end()}},
      {"currencyIcons", {mm()->currencyIcons.begin(), mm()->currencyIcons.end()}},
      {"buyButtonBackground", {mm()->buyButtonBackground.begin(), mm()->buyButtonBackground.end()}},
      {"googlePlayButtons", {mm()->googlePlayButtons.begin(), mm()->googlePlayButtons.end()}},
  };
  const std::map<std::string, std::size_t> sizes{
      {"menuButton", 3},       {"clickEffect", 3},     {"heart", 5},
      {"heartAnimator", 5},    {"leaderboardName", 6}, {"leaderboardValue", 6},
      {"leaderboardRank", 3},  {"chestModel", 10},     {"treeModels", 6},
      {"chestButton", 6},      {"currencyIcons", 2},   {"buyButtonBackground", 2},
      {"googlePlayButtons", 2}};
  for (auto& [name, items] : lists) {
    EXPECT_EQ(items.size(), sizes.at(name)) << name;
    for (std::size_t i = 0; i < items.size(); ++i)
      EXPECT_NE(items[i], nullptr) << name << "[" << i << "]";
  }
  for (auto* model : mm()->chestModel) {
    auto* chest = model->GetComponent<Chest>();
    ASSERT_NE(chest, nullptr) << model->name();
    EXPECT_NE(chest->box, nullptr);
    EXPECT_NE(chest->cover, nullptr);
    EXPECT_NE(AnimatorOf(model), nullptr);
  }

  // The coin flight has the reference length.
  EXPECT_NEAR(g->resolutionFactor, 1.0f, 1e-3f);

  // One cue source per cue, in the table's order.
  const std::vector<std::string> cues{"Button", "Pick",  "Heart-",  "Heart+", "Win",
                                      "Lose",   "Spawn", "Collect", "Open"};
  ASSERT_NE(AudioManager::instance, nullptr);
  ASSERT_EQ(AudioManager::instance->sounds.size(), cues.size());
  for (std::size_t i = 0; i < cues.size(); ++i) {
    EXPECT_EQ(AudioManager::instance->sounds[i].name, cues[i]);
    EXPECT_NE(AudioManager::instance->sounds[i].clip, nullptr) << cues[i];
    EXPECT_NE(AudioManager::instance->sounds[i].source, nullptr) << cues[i];
  }

  // Three pools, their tokens made before the first frame.
  ObjectPooler* pooler = ObjectPooler::Instance;
  ASSERT_NE(pooler, nullptr);
  for (int index : {0, 1, 2}) {
    ASSERT_TRUE(pooler->poolDictionary.count(index)) << index;
    EXPECT_GT(pooler->poolDictionary.at(index).Count(), 0u) << index;
  }

  // Names are unique (pooled tokens included), and every button has a rectangle to press.
  engine::Scene* scene = engine::SceneManager::active();
  std::map<std::string, int> seen;
  for (auto& o : scene->objects()) seen[o->name()] += 1;
  for (auto& [name, count] : seen) EXPECT_EQ(count, 1) << "object name used twice: " << name;
  for (auto* c : scene->components()) {
    if (auto* b = dynamic_cast<engine::Button*>(c)) {
      engine::Vec2 size = b->gameObject()->transform.size;
      EXPECT_TRUE(size.x > 0 && size.y > 0) << b->gameObject()->name();
    }
  }

  // The controls the script driver clicks by name.
  for (const char* name : {"GoToChest",
                           "startChestButton",
                           "getNewHeartsButton",
                           "repeatInfinit",
                           "GameOver",
                           "getRubysBonusButton",
                           "OpenChest",
                           "ExitMainMenu",
                           "Settings",
                           "CloseSettings",
                           "menuButton[0]",
                           "menuButton[1]",
                           "menuButton[2]",
                           "ChooseChest",
                           "SetChest",
                           "GotToTree",
                           "treeGrowButton",
                           "treeCollectButton",
                           "ChooseDifficulty",
                           "DatenschutzNutzung",
                           "AcceptContract",
                           "OpenDatenschutz",
                           "OpenNutzungsbedinungen",
                           "startGame",
                           "Cheat",
                           "smallerButton",
                           "biggerButton",
                           "buyButton",
                           "chestButton[0]",
                           "chestButton[5]",
                           "googlePlayButtons[0]",
                           "OnClickAchievements",
                           "OnClickLeaderboards"}) {
    engine::GameObject* o = h().Find(name);
    ASSERT_NE(o, nullptr) << name;
    EXPECT_NE(o->GetComponent<engine::Button>(), nullptr) << name;
  }

  // The parameters the code sets, on the controllers it sets them on.
  auto has = [](engine::Animator* a, std::initializer_list<const char*> names) {
    for (const char* n : names) EXPECT_TRUE(a && a->HasParameter(n)) << n;
  };
  has(g->cameraAnimator, {"Chest", "Start", "Win", "ChestSelector", "Tree"});
  has(g->menuAnimator, {"Start", "Win", "Dead", "Reset"});
  has(mm()->animator,
      {"Difficulty", "Settings", "Tree", "ChestSelector", "Fade", "GetRubys", "NewHearts"});
  for (auto* a : g->heartAnimator) has(a, {"Damage", "Revive"});
  for (auto* m : mm()->chestModel) has(AnimatorOf(m), {"Deactivate", "Open"});
  has(AnimatorOf(mm()->treeHolder), {"target_Tree", "Grow"});
  EXPECT_NE(mm()->treeHolder->GetComponent<TreeManager>(), nullptr);
  EXPECT_EQ(mm()->treeModels.size(), 6u);
}

// Each panel opens from its control and closes from its own, and does so again the second time.
TEST_F(SceneBuildTest, MenuPanelsOpenAndCloseFromTheirControlsAgainAndAgain) {
  for (auto* b : gm()->menuButton) b->SetActive(true);
  struct Case {
    const char* open;
    const char* close;
    const char* panel;
    const char* param;
    const char* camera;  // the camera's bool that follows the view, if any
  };
  const Case cases[] = {
      {"Settings", "CloseSettings", "settingsPanel", "Settings", nullptr},
      {"menuButton[2]", "ChooseDifficulty", "difficultyPanel", "Difficulty", nullptr},
      {"menuButton[0]", "ChooseChest", "selectorPanel", "ChestSelector", "ChestSelector"},
      {"menuButton[1]", "GotToTree", "treePanel", "Tree", "Tree"},
  };
  for (const Case& c : cases) {
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(std::string(c.panel) + " round " + std::to_string(round));
      ASSERT_TRUE(h().Click(c.open));
      h().Frames(40);
      EXPECT_TRUE(Shown(h(), c.panel));
      EXPECT_TRUE(mm()->animator->GetBool(c.param));
      if (c.camera) {
        EXPECT_TRUE(gm()->cameraAnimator->GetBool(c.camera));
      }
      ASSERT_TRUE(h().Click(c.close));
      h().Frames(40);
      EXPECT_FALSE(Shown(h(), c.panel));
      EXPECT_FALSE(mm()->animator->GetBool(c.param));
      if (c.camera) {
        EXPECT_FALSE(gm()->cameraAnimator->GetBool(c.camera));
      }
      EXPECT_EQ(mm()->animator->currentStateName(), "Idle");
    }
  }

  // The slider sets the difficulty in whole steps.
  ASSERT_TRUE(h().Click("menuButton[2]"));
  h().Frames(40);
  ASSERT_TRUE(h().Slide("difficultySlider", 7));
  EXPECT_EQ(gm()->difficultyLevel, 7);
  EXPECT_EQ(gm()->difficultyLevelDisplay->text, "7");
}

// Closing the selector commits nothing and keeps the stand and the lock in agreement: the chest
// that stays shown is the committed one, the one that will be played, so a win opens a model that
// is there to open. A fade still running from browsing does not undo that.
TEST_F(SceneBuildTest, ClosingTheSelectorLeavesTheChestToBePlayedOnTheStand) {
  gm()->chestBought[1] = true;
  gm()->menuButton[0]->SetActive(true);
  for (int settle : {60, 0}) {  // browsing done, and closed while the model still fades
    SCOPED_TRACE("frames before closing: " + std::to_string(settle));
    ASSERT_TRUE(h().Click("menuButton[0]"));
    h().Frames(40);
    ASSERT_TRUE(h().Click("chestButton[1]"));  // owned
    h().Frames(60);
    ASSERT_TRUE(h().Click("chestButton[3]"));  // not owned: shown locked, with its price
    h().Frames(settle);
    if (settle) {
      EXPECT_TRUE(Shown(h(), "chestModel[7]"));
      EXPECT_TRUE(Shown(h(), "buyButton"));
    }
    ASSERT_TRUE(h().Click("ChooseChest"));
    h().Frames(60);
    EXPECT_EQ(gm()->chestType, 0) << "closing is no commit";
    EXPECT_TRUE(Shown(h(), "chestModel[0]"));
    EXPECT_EQ(ShownModels(mm()), 1);
  }

  // ... and the lock of that chest opens that model after a win.
  EnterAndStart();
  gm()->GameWon();
  h().Frames(60);
  GameManager* played = gm();
  ASSERT_TRUE(h().Click("OpenChest"));
  h().Frames(5);
  EXPECT_EQ(AnimatorOf(mm()->chestModel[0])->currentStateName(), "Open");
  EXPECT_TRUE(FramesUntil(
      h(), [&] { return gm() && gm() != played; }, 4000))
      << "the payout never returned to the menu";
}

// A commit while an unowned chest is browsed puts the target back on the stand; the size arrows
// are set for the chest that was browsed, before the browsed chest becomes the target.
TEST_F(SceneBuildTest, CommitWhileBrowsingAnUnownedChestShowsTheTarget) {
  gm()->levelArrays->chestLevel[0] = 3;
  gm()->chestLevel = 1;
  mm()->chestModel[0]->SetActive(false);
  mm()->SetStarterChestActive(0, 1);
  gm()->menuButton[0]->SetActive(true);
  ASSERT_TRUE(h().Click("menuButton[0]"));
  h().Frames(40);
  EXPECT_TRUE(h().Find("smallerButton")->activeSelf());
  ASSERT_TRUE(h().Click("chestButton[3]"));
  h().Frames(60);
  mm()->SetChest();
  EXPECT_EQ(gm()->chestType, 0);
  EXPECT_EQ(gm()->chestLevel, 1);
  EXPECT_FALSE(h().Find("smallerButton")->activeSelf()) << "set for chest 3, which has one size";
  EXPECT_FALSE(h().Find("biggerButton")->activeSelf());
  h().Frames(10);
  EXPECT_TRUE(Shown(h(), "chestModel[1]"));
  EXPECT_EQ(ShownModels(mm()), 1);
}

// Repeat and revive both close the failure panel as the hearts refill; the start button comes
// back at the end of the chain, and the lock can fail (and be left) again.
TEST_F(SceneBuildTest, RefillClosesTheFailurePanelAndBringsBackTheStartButton) {
  for (const char* way : {"repeat", "revive"}) {
    SCOPED_TRACE(way);
    Restart();
    EnterAndStart();
    for (int attempt = 0; attempt < 2; ++attempt) {
      LoseAllHearts();
      if (std::string(way) == "repeat") {
        ASSERT_TRUE(h().Click("repeatInfinit"));
      } else {
        gm()->Revive();  // what a watched video leads to
      }
      EXPECT_TRUE(FramesUntil(h(), [&] { return !gm()->isDead; }));
      h().Frames(20);
      EXPECT_FALSE(Shown(h(), "failurePanel"));
      EXPECT_TRUE(Shown(h(), "startChestButton"));
      EXPECT_FALSE(gm()->menuAnimator->IsTriggerSet("Reset"));
      EXPECT_FALSE(gm()->menuAnimator->IsTriggerSet("Dead"));
      for (auto* a : gm()->heartAnimator) EXPECT_EQ(a->currentStateName(), "Refill");
      ASSERT_TRUE(h().Click("startChestButton"));
    }
  }
  LoseAllHearts();
  GameManager* failed = gm();
  ASSERT_TRUE(h().Click("GameOver"));
  EXPECT_TRUE(FramesUntil(h(), [&] { return gm() && gm() != failed; }));
  EXPECT_TRUE(Shown(h(), "GoToChest"));
}

// On the results screen the chest's seam, whatever the size of the chest, lies where the coins
// start.
TEST_F(SceneBuildTest, ResultsViewFramesEveryChestSizeAtTheCoinStart) {
  const engine::Vec2 start = scenes::RubyStartOnScreen();
  for (int size = 0; size < 5; ++size) {
    SCOPED_TRACE("size class " + std::to_string(size));
    Restart();
    gm()->chestLevel = size;  // story chest sizes 0 to 4 are size classes 0 to 4
    ASSERT_TRUE(h().Click("GoToChest"));
    h().Frames(60);
    EXPECT_EQ(gm()->cameraAnimator->currentStateName(), "ToLock" + std::to_string(size));
    gm()->GameWon();
    h().Frames(60);
    engine::Vec2 seam = engine::Camera::main()->WorldToScreen({0, 0, 0});
    EXPECT_NEAR(seam.x, start.x, 1.0f);
    EXPECT_NEAR(seam.y, start.y, 1.0f);
    EXPECT_TRUE(Shown(h(), "resultsPanel"));
    EXPECT_FALSE(Shown(h(), "lockUi"));
  }
}

}  // namespace
