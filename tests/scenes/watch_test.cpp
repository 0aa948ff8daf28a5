// Watching a run again: it plays the run's lock as it was, at its pace or twice as fast, and
// changes nothing of the game: the save's bytes, the games service's boards, the runs kept, the
// game scene it came from and the random stream are as they were when it ends.

#include "scenes/watch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/game_manager.h"
#include "platform/engine/application.h"
#include "platform/engine/input.h"
#include "platform/engine/log.h"
#include "platform/engine/object.h"
#include "platform/engine/random.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui.h"
#include "scenes/run_recorder.h"
#include "scenes/runs_view.h"
#include "services/run_store.h"
#include "services/save_system.h"
#include "support/files.h"
#include "support/harness.h"

namespace {

using pinpick::test::Harness;

class WatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    h_ = std::make_unique<Harness>();
    // Signed in: a win reports its score, so a watched one would show on the board.
    engine::Network::SetOverride(true, engine::NetworkReachability::ReachableViaLocalAreaNetwork);
    h().Frames(40);
  }
  void TearDown() override {
    h_.reset();
    engine::Network::SetOverride(false);
  }
  Harness& h() { return *h_; }
  GameManager* gm() { return h_->gm(); }
  scenes::RunRecorder* recorder() {
    return dynamic_cast<scenes::RunRecorder*>(h().FindComponent("RunRecorder"));
  }

  // A story chest won after a miss: a shake, a lost heart, five pins.
  void WinALock() {
    ASSERT_TRUE(h().Click("GoToChest"));
    h().Frames(40);
    ASSERT_TRUE(h().Click("startChestButton"));
    while (gm()->NeedleInsideFirstZone()) h().Frames(1);
    h().Tap();
    while (gm()->playing()) {
      ASSERT_TRUE(h().UntilInside());
      h().Tap();
    }
    h().Frames(60);
  }
  void WatchToTheEnd() {
    for (int i = 0; i < 5000 && !h().State("Watch")["ended"].get<bool>(); ++i) h().Frames(1);
    ASSERT_TRUE(h().State("Watch")["ended"].get<bool>());
    h().Frames(200);  // its end shows, then holds
  }

  std::unique_ptr<Harness> h_;
};

TEST_F(WatchTest, AWinWatchedAgainChangesNothingOfTheGame) {
  WinALock();
  ASSERT_TRUE(h().Find("watchAgainButton")->activeInHierarchy());
  const auto save = pinpick::test::ReadFile(h().savePath());
  const pinpick::Json boards = h().State("GooglePlayManager")["boards"];
  const auto runs = pinpick::test::NamesStartingWith(h().dataDir() + "/runs", "run-");
  ASSERT_EQ(runs.size(), 1u);
  engine::Scene* played = engine::SceneManager::active();
  GameManager* live = gm();
  const pinpick::Json before = h().State("GameManager");
  const engine::Random::State stream = engine::Random::GetState();
  h().Frames(30);  // the win's own report is answered
  engine::Log::TakeNew();

  ASSERT_TRUE(h().Click("watchAgainButton"));
  EXPECT_TRUE(scenes::Watching());
  h().Frames(1);  // it begins with the next frame
  EXPECT_NE(engine::SceneManager::active(), played);
  EXPECT_EQ(engine::SceneManager::suspended(), played);
  WatchToTheEnd();
  // The watched lock won as the played one did, in a scene that saved and reported nothing.
  EXPECT_EQ(h().State("GameManager")["stat_chestsOpened"], 1);
  EXPECT_TRUE(SaveSystem::savesHeld());
  ASSERT_TRUE(h().Click("watchClose"));

  EXPECT_FALSE(scenes::Watching());
  EXPECT_EQ(engine::SceneManager::active(), played);
  EXPECT_EQ(GameManager::Instance, live);
  EXPECT_EQ(h().State("GameManager"), before);
  EXPECT_EQ(engine::Random::GetState(), stream);
  EXPECT_FALSE(SaveSystem::savesHeld());
  EXPECT_EQ(pinpick::test::ReadFile(h().savePath()), save);
  EXPECT_EQ(h().State("GooglePlayManager")["boards"], boards);
  for (const std::string& line : engine::Log::TakeNew()) {
    EXPECT_EQ(line.find("Score reported"), std::string::npos) << line;
    EXPECT_EQ(line.find("Run recorded"), std::string::npos) << line;
  }
  EXPECT_EQ(pinpick::test::NamesStartingWith(h().dataDir() + "/runs", "run-"), runs);
  // The game goes on from its results: the chest opens and pays out, back to the menu.
  ASSERT_TRUE(h().Click("OpenChest"));
  h().Frames(600);
  ASSERT_NE(gm(), nullptr);
  EXPECT_FALSE(gm()->isWon);  // a fresh controller
  EXPECT_EQ(gm()->rubys, before["rubys"]);
}

TEST_F(WatchTest, ItPlaysAtItsOwnPaceOrTwiceAsFast) {
  WinALock();
  const std::uint32_t frames = recorder()->finished()->record.frames();
  ASSERT_TRUE(h().Click("watchAgainButton"));
  h().Frames(51);
  const int at_one = h().State("Watch")["framesPlayed"];
  ASSERT_TRUE(h().Click("watchSpeed"));
  EXPECT_EQ(h().State("Watch")["speed"], 2);
  h().Frames(50);
  const int at_two = h().State("Watch")["framesPlayed"];
  // The record was played at this frame time: a frame of the game for one of it, then two.
  EXPECT_NEAR(at_one, 52, 2);
  EXPECT_NEAR(at_two - at_one, 102, 3);
  WatchToTheEnd();
  EXPECT_EQ(h().State("Watch")["framesPlayed"], static_cast<int>(frames));
  EXPECT_EQ(h().State("Watch")["progress"], 1.0);
  // A quick click, its press and release in one frame of the window, still switches the speed.
  auto* speed = h().Find("watchSpeed");
  const engine::Vec3 at = speed->transform.position();
  engine::Input::FeedPress({at.x, at.y});
  engine::Input::FeedRelease({at.x, at.y});
  h().Frames(2);
  EXPECT_EQ(h().State("Watch")["speed"], 1);
  // Escape closes it, as the close button does.
  h().session().Key("escape");
  EXPECT_FALSE(scenes::Watching());
}

TEST_F(WatchTest, TheBestRunsListPlaysARunAndIsThereAgainAfterIt) {
  WinALock();
  ASSERT_TRUE(h().Click("OpenChest"));
  h().Frames(600);  // paid out, back at the menu
  ASSERT_TRUE(h().Click("Settings"));
  h().Frames(30);
  ASSERT_TRUE(h().Click("BestRuns"));
  EXPECT_TRUE(scenes::BestRunsShown());
  EXPECT_TRUE(h().Find("bestRunsScreen/row0")->activeInHierarchy());
  EXPECT_FALSE(h().Find("bestRunsScreen/row1")->activeInHierarchy());
  const auto save = pinpick::test::ReadFile(h().savePath());
  ASSERT_TRUE(h().Click("bestRunsWatch[0]"));
  EXPECT_TRUE(scenes::Watching());
  h().Frames(100);
  ASSERT_TRUE(h().Click("watchClose"));
  EXPECT_TRUE(scenes::BestRunsShown());
  EXPECT_EQ(pinpick::test::ReadFile(h().savePath()), save);
  ASSERT_TRUE(h().Click("bestRunsClose"));
  EXPECT_FALSE(scenes::BestRunsShown());

  // A kept run that has been damaged since cannot be watched; it goes aside and the list says so.
  const auto best = RunStore(h().dataDir()).Bests();
  ASSERT_EQ(best.size(), 1u);
  pinpick::test::WriteFile(best[0].path, std::vector<std::uint8_t>{'P', 'P'});
  ASSERT_TRUE(h().Click("OnClickLeaderboards"));
  ASSERT_TRUE(h().Click("leaderboardsRuns"));
  ASSERT_TRUE(h().Click("bestRunsWatch[0]"));
  EXPECT_FALSE(scenes::Watching());
  auto* message = h().Find("bestRunsScreen/message")->GetComponent<engine::Text>();
  EXPECT_NE(message->text.find("cannot be watched"), std::string::npos) << message->text;
  EXPECT_FALSE(h().Find("bestRunsScreen/row0")->activeInHierarchy());
}

}  // namespace
