// Runs played in the real game scene are recorded, and their records replay headless to exactly
// the same lock: every chest type, revives, repeats, time-outs, autoWin, and the ways a lock is
// left; the score a replay computes is the one the win reported.

#include "scenes/run_replay.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/game_manager.h"
#include "platform/engine/application.h"
#include "platform/engine/log.h"
#include "platform/engine/object.h"
#include "scenes/run_recorder.h"
#include "screens/menu_manager.h"
#include "services/ad_manager.h"
#include "services/gpgs_ids.h"
#include "services/run_record.h"
#include "services/save_system.h"
#include "support/files.h"
#include "support/harness.h"

namespace {

using pinpick::test::Harness;
using scenes::LockEnd;

// A player who owns every chest and has opened enough of them for every menu button.
SaveSystem::SaveData Player(int chest_type, int difficulty, bool auto_win = false) {
  SaveSystem::SaveData d;
  d.contractAccept = true;
  d.wantGooglePlay = true;
  d.version = 1;
  d.chestType = chest_type;
  d.difficultyLevel = difficulty;
  d.lockLifeStoryChest = 5;
  d.stat_chestsOpened = 3;
  d.autoWin = auto_win;
  // Types 0 to 5 are owned, which covers every chest type the tests below play; indices 6 to 9
  // stay unowned.
  d.chestBought = {true, true, true, true, true, true, false, false, false, false};
  return d;
}

// Start builds a game from a save, the small helpers play it in terms of hits and misses, and
// ReplayOfTheRun tears it down to replay its record. A failed ASSERT inside a helper returns from
// that helper only, so the test body goes on after it.
class RunReplayTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = pinpick::test::MakeTempDir("pinpick-runs"); }
  // The game goes before the directory it was given as its data directory. The network override is
  // set through a static call and does not belong to the harness, so it is cleared here to keep it
  // from reaching the next test.
  void TearDown() override {
    h_.reset();
    engine::Network::SetOverride(false);
    std::filesystem::remove_all(dir_);
  }

  // Needs h_ to be empty: make_unique builds the new harness before the assignment would destroy
  // an old one. Tests that call this twice get there through ReplayOfTheRun, which resets h_.
  void Start(const SaveSystem::SaveData& save, bool network = false) {
    pinpick::test::WriteFile(dir_ + "/save.state", SaveSystem::Encode(save));
    Harness::Options o;
    o.dataDir = dir_;
    o.seed = 7;
    h_ = std::make_unique<Harness>(o);
    if (network)
      engine::Network::SetOverride(true, engine::NetworkReachability::ReachableViaLocalAreaNetwork);
    h_->Frames(40);
  }
  Harness& h() { return *h_; }
  GameManager* gm() { return h_->gm(); }
  // The pointer belongs to the scene and dies with h_, so it is fetched again on each use. The
  // cast gives null if the component has another type.
  scenes::RunRecorder* recorder() {
    return dynamic_cast<scenes::RunRecorder*>(h().FindComponent("RunRecorder"));
  }

  // The condition is tested before each frame, so nothing is advanced when it already holds.
  void WaitFor(const std::function<bool()>& done, int max_frames = 3000) {
    for (int i = 0; i < max_frames && !done(); ++i) h().Frames(1);
    ASSERT_TRUE(done()) << "waited " << max_frames << " frames";
  }
  // Recording is checked before the dial starts because it begins with entering the chest, so the
  // wait for the start button is part of the run too.
  void Enter() {
    ASSERT_TRUE(h().Click("GoToChest"));
    ASSERT_TRUE(recorder()->recording());
    StartDial();
  }
  // Serves the first start as well as the ones after a repeat or a revive, where isDead has to
  // clear before the button is pressed.
  void StartDial() {
    WaitFor([this] { return gm()->startChestButton->activeInHierarchy() && !gm()->isDead; });
    ASSERT_TRUE(h().Click("startChestButton"));
  }
  void Hit() {
    ASSERT_TRUE(h().UntilInside());
    h().Tap();
  }
  // Waits until the needle is outside every zone that would count as a hit. Chest type 5 has a
  // second zone between points C and D, so testing the first zone alone could turn the miss into a
  // hit. The wait has no frame limit.
  void Miss() {
    auto inside = [this] {
      const GameManager& g = *gm();
      return g.NeedleInsideFirstZone() ||
             (g.chestType == 5 && GameManager::Inside(g.actualValue, g.zonePointC, g.zonePointD));
    };
    while (inside()) h().Frames(1);
    h().Tap();
  }
  // How the lock ends depends on the chest: a story chest fails here, while the endless types 1
  // and 3 finish as won.
  void MissUntilFailed() {
    while (gm()->playing()) Miss();
  }
  void Revive() {
    WaitFor([this] { return gm()->adManager->VideoIsReady(); });
    ASSERT_TRUE(h().Click("getNewHeartsButton"));
    StartDial();
  }
  void Repeat() {
    ASSERT_TRUE(h().Click("repeatInfinit"));
    StartDial();
  }
  void HitUntilWon() {
    while (gm()->playing()) Hit();
  }

  // The run the recorder finished, its file, and its replay: the same lock to the last digit.
  scenes::ReplayResult ReplayOfTheRun(LockEnd end) {
    const auto& finished = recorder()->finished();
    EXPECT_TRUE(finished.has_value());
    if (!finished) return {};
    // A copy, since the recorder that holds the original is destroyed with the harness further
    // down, before the comparisons.
    const scenes::RunRecorder::Finished run = *finished;
    EXPECT_EQ(run.end, end);
    EXPECT_FALSE(run.path.empty());
    // The file holds the record as it was played.
    auto from_file = runs::Decode(pinpick::test::ReadFile(run.path));
    EXPECT_TRUE(from_file.has_value()) << run.path;
    if (from_file) {
      EXPECT_EQ(*from_file, run.record);
    }
    h_.reset();  // a replay runs alone
    const scenes::ReplayResult r = scenes::ReplayHeadless(run.record);
    EXPECT_FALSE(r.diverged) << r.reason;
    EXPECT_EQ(r.end, run.end);
    EXPECT_EQ(r.pins, run.pins);
    EXPECT_EQ(r.heartsLost, run.heartsLost);
    EXPECT_EQ(r.digest, run.digest);
    EXPECT_EQ(r.frames, run.record.frames());
    EXPECT_EQ(r.autoWin, run.record.autoWin);
    // Presence is compared first, so a score that exists on one side only is a failure and not a
    // skipped comparison.
    EXPECT_EQ(r.score.has_value(), run.score.has_value());
    if (r.score && run.score) {
      EXPECT_EQ(r.score->board, run.score->board);
      EXPECT_EQ(r.score->score, run.score->score);
    }
    return r;
  }

  std::string dir_;
  std::unique_ptr<Harness> h_;
};

TEST_F(RunReplayTest, AStoryChestRepeatedAndRevivedReplaysToItsWin) {
  Start(Player(0, 0));
  Enter();
  Hit();
  Hit();
  MissUntilFailed();
  Repeat();
  Hit();
  MissUntilFailed();
  Revive();
  HitUntilWon();
  h().Frames(1);
  const auto r = ReplayOfTheRun(LockEnd::Won);
  // Pins add up over all attempts: 2 before the repeat, 1 after it and 4 after the revive. The
  // last two make a full lock of 5, so a repeat starts the lock over while a revive keeps the pins
  // already picked.
  EXPECT_EQ(r.pins, 2 + 1 + 4);
  // Two failures at five hearts each.
  EXPECT_EQ(r.heartsLost, 10);
  ASSERT_TRUE(r.score);
  EXPECT_EQ(r.score->board, GPGSIds::leaderboard_normal_chest);
  EXPECT_EQ(r.score->score, 5);
}

TEST_F(RunReplayTest, AnInfinityRunScoresWhatTheGameReported) {
  Start(Player(1, 3), /*network=*/true);  // signed in: the win reports to the games service
  Enter();
  for (int i = 0; i < 12; ++i) Hit();
  MissUntilFailed();
  h().Frames(30);
  // The board as the games service got it.
  pinpick::Json boards = h().State("GooglePlayManager")["boards"];
  ASSERT_TRUE(boards.contains(GPGSIds::leaderboard_infinity_chest__3)) << boards.dump();
  EXPECT_EQ(boards[GPGSIds::leaderboard_infinity_chest__3][0]["score"], 12);
  const auto r = ReplayOfTheRun(LockEnd::Won);
  ASSERT_TRUE(r.score);
  EXPECT_EQ(r.score->board, GPGSIds::leaderboard_infinity_chest__3);
  EXPECT_EQ(r.score->score, 12);
}

TEST_F(RunReplayTest, EndlessChestsAgainstTheClockReplayToTheirEnd) {
  // The sprint runs out of time; the random-width chest runs out of hearts.
  Start(Player(2, 4));
  Enter();
  for (int i = 0; i < 3; ++i) Hit();
  // No more taps: the needle runs on until the clock ends the lock.
  WaitFor([this] { return !gm()->playing(); }, 4000);
  auto r = ReplayOfTheRun(LockEnd::Won);
  EXPECT_EQ(r.pins, 3);
  EXPECT_EQ(r.heartsLost, 5);  // all of them, by the time-out
  EXPECT_FALSE(r.score);       // its win is scored nowhere

  Start(Player(3, 9));
  Enter();
  for (int i = 0; i < 4; ++i) Hit();
  MissUntilFailed();
  r = ReplayOfTheRun(LockEnd::Won);
  EXPECT_EQ(r.pins, 4);
}

TEST_F(RunReplayTest, AFadingChestThatRanOutOfTimeIsRepeatedAndWon) {
  Start(Player(4, 0));
  Enter();
  Hit();
  Miss();
  WaitFor([this] { return !gm()->playing(); }, 4000);  // the minute runs out
  // A time-out offers no new hearts, so repeating is the way on.
  EXPECT_FALSE(gm()->getNewHeartsButton->activeInHierarchy());
  Repeat();
  HitUntilWon();
  const auto r = ReplayOfTheRun(LockEnd::Won);
  // The one pin from the timed-out attempt still counts in the total, but the repeated lock needs
  // its full 25 again.
  EXPECT_EQ(r.pins, 1 + 25);
  EXPECT_FALSE(r.score);
}

TEST_F(RunReplayTest, TwoZonesPlayedByAutoWinReplay) {
  Start(Player(5, 2, /*auto_win=*/true));
  Enter();
  WaitFor([this] { return !gm()->playing(); }, 20000);
  const auto r = ReplayOfTheRun(LockEnd::Won);
  EXPECT_TRUE(r.autoWin);
  EXPECT_EQ(r.pins, 50);
  EXPECT_EQ(r.heartsLost, 0);
}

TEST_F(RunReplayTest, ALockLeftBeforeItsStartOrAfterItsFailureEndsThere) {
  Start(Player(0, 1));
  // Enter is not used because it would start the dial, and this lock is to be left before that.
  ASSERT_TRUE(h().Click("GoToChest"));
  WaitFor([this] { return gm()->menuManager->leaveChestButton->activeInHierarchy(); });
  h().Frames(30);
  ASSERT_TRUE(h().Click("leaveChestButton"));
  auto r = ReplayOfTheRun(LockEnd::Left);
  EXPECT_EQ(r.pins, 0);

  Start(Player(0, 1));
  Enter();
  MissUntilFailed();
  h().Frames(40);
  ASSERT_TRUE(h().Click("GameOver"));
  r = ReplayOfTheRun(LockEnd::Failed);
  EXPECT_EQ(r.heartsLost, 5);
  EXPECT_FALSE(r.score);
}

TEST_F(RunReplayTest, LayoutsDrawnByTheSliderAndTheSelectorAreTheOnesRecorded) {
  Start(Player(0, 0));
  ASSERT_TRUE(h().Click("menuButton[2]"));
  ASSERT_TRUE(h().Slide("difficultySlider", 6));
  h().session().Key("escape");
  h().Frames(30);
  ASSERT_TRUE(h().Click("menuButton[0]"));
  h().Frames(30);
  // The slider has drawn one layout by now and committing another chest draws the next; the
  // recorder must have followed both for Enter to find it recording.
  ASSERT_TRUE(h().Click(gm()->menuManager->chestButton[3]->gameObject()->name()));
  ASSERT_TRUE(h().Click("SetChest"));
  h().Frames(40);
  ASSERT_EQ(gm()->chestType, 3);
  ASSERT_EQ(gm()->difficultyLevel, 6);
  Enter();
  Hit();
  MissUntilFailed();
  const auto r = ReplayOfTheRun(LockEnd::Won);
  EXPECT_EQ(r.pins, 1);
}

TEST_F(RunReplayTest, ALayoutTheRecorderDidNotSeeDrawnIsNotRecorded) {
  Start(Player(0, 0));
  // Laid out past every control the recorder watches: its stream is not the noted one.
  gm()->difficultyLevel = 5;
  gm()->CalculateChest();
  // Empties the log, so that the search below sees only lines written from the click on.
  engine::Log::TakeNew();
  ASSERT_TRUE(h().Click("GoToChest"));
  EXPECT_FALSE(recorder()->recording());
  bool said = false;
  for (const std::string& line : engine::Log::TakeNew())
    said = said || line.find("Run not recorded") != std::string::npos;
  EXPECT_TRUE(said);
}

TEST_F(RunReplayTest, EveryCutAndChangedByteOfARealRecordIsRefusedOrReplaysToWhatItSays) {
  Start(Player(0, 0));
  Enter();
  Hit();
  Miss();
  Hit();
  HitUntilWon();
  const runs::Record record = recorder()->finished()->record;
  h_.reset();
  const std::vector<std::uint8_t> bytes = runs::Encode(record);
  // Covers every proper prefix, from no bytes at all to one byte short.
  for (std::size_t n = 0; n < bytes.size(); ++n)
    EXPECT_FALSE(runs::Decode(std::span(bytes.data(), n))) << "cut to " << n;
  int replayed = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i)
    for (std::uint8_t flip : {0x01, 0x80}) {
      // Flips the lowest or the highest bit of one byte: 0x41 becomes 0x40 in one pass and 0xC1 in
      // the other.
      auto changed = bytes;
      changed[i] ^= flip;
      auto r = runs::Decode(changed);
      if (!r) continue;
      // It plays to its end or stops where an input cannot be taken; nothing else happens.
      const scenes::ReplayResult result = scenes::ReplayHeadless(*r);
      EXPECT_TRUE(result.diverged || result.framesPlayed == r->frames()) << "byte " << i;
      if (result.diverged) {
        EXPECT_FALSE(result.reason.empty());
      }
      ++replayed;
    }
  // Keeps the loop from passing with nothing replayed, as it would if Decode refused every changed
  // record.
  EXPECT_GT(replayed, 0);
}

}  // namespace
