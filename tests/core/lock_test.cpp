// The lock as a player meets it: the real game scene driven headless.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/script.h"
#include "core/audio_manager.h"
#include "core/format.h"
#include "core/game_manager.h"
#include "platform/engine/animator.h"
#include "platform/engine/audio.h"
#include "platform/engine/log.h"
#include "platform/engine/runner.h"
#include "platform/engine/time.h"
#include "progression/level_arrays.h"
#include "screens/menu_manager.h"
#include "services/save_system.h"
#include "support/harness.h"

namespace {

// Steps a headless game scene frame by frame and checks the lock's state, sounds, labels and saved
// statistics after taps. Each fixture test gets its own harness with a fixed seed, then usually
// calls Enter to start a dial, and Hit or Miss, which wait for the needle before tapping once.
// Results are read straight from GameManager's fields, and some tests write those fields to reach
// a rare state without playing up to it. Sounds and log lines collect in queues that are emptied
// by reading, so where a test drains them decides which events it counts.
class LockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pinpick::test::Harness::Options options;
    options.seed = 11;
    harness_ = std::make_unique<pinpick::test::Harness>(options);
    harness_->Frames(3);
    // Starting the scene plays a cue of its own, so the queues are emptied after the start-up
    // frames; otherwise the first Cues() of a test would count it.
    engine::Audio::TakePlayed();
    engine::Log::TakeNew();
  }
  void TearDown() override { harness_.reset(); }

  // Asks the harness on each call instead of keeping a pointer, so a test that reloads or restarts
  // the scene goes on with whatever manager the harness then holds.
  GameManager* gm() { return harness_->gm(); }
  pinpick::Session& s() { return harness_->session(); }

  // Reading consumes the queue: a call whose result is ignored discards earlier sounds, and a
  // second call returns just what was played since.
  std::vector<std::string> Cues() {
    std::vector<std::string> out;
    for (auto& c : engine::Audio::TakePlayed()) out.push_back(c.clip);
    return out;
  }

  // Chooses a chest as the selector's commit would, then enters it and starts the dial.
  void Enter(int chest_type, int difficulty = 0) {
    gm()->chestType = chest_type;
    gm()->chestBought[static_cast<std::size_t>(chest_type)] = true;
    gm()->difficultyLevel = difficulty;
    gm()->CalculateChest();
    // A failed ASSERT leaves this helper but not the calling test, which runs on with the dial not
    // started. The first failure reported is therefore the one to look at.
    ASSERT_TRUE(s().Click("GoToChest")) << "GoToChest";
    // 60 frames are one second at the 1/60 s step, time for the change of screen before the start
    // button is pressed.
    s().Frames(60);
    ASSERT_TRUE(s().Click("startChestButton"));
    ASSERT_TRUE(gm()->playing());
  }

  void Hit() {
    ASSERT_TRUE(s().UntilInside(2000));
    s().Tap();
  }

  // Taps once while the needle is outside every zone.
  void Miss() {
    // The position is checked before each step, so no frame passes if the needle is already
    // outside. If 2000 frames do not get it out, the tap happens anyway. Zone C to D counts for
    // chest type 5 alone, the type with a second zone.
    for (int i = 0; i < 2000; ++i) {
      bool inside = gm()->NeedleInsideFirstZone() ||
                    (gm()->chestType == 5 &&
                     GameManager::Inside(gm()->actualValue, gm()->zonePointC, gm()->zonePointD));
      if (!inside) break;
      s().Frame();
    }
    s().Tap();
  }

  // Runs the heart refill chain to its end.
  void RefillHearts() {
    // Waits at most 600 frames, ten seconds at 1/60 s, so a refill that never ends fails the
    // assertion instead of hanging the run.
    for (int i = 0; i < 600 && gm()->isDead; ++i) s().Frame();
    ASSERT_FALSE(gm()->isDead);
  }

  std::unique_ptr<pinpick::test::Harness> harness_;
};

TEST(DialGeometryTest, InsideIsStrictAndWrapsPastZero) {
  struct Case {
    float low, high, v;
    bool inside;
  };
  // When low is above high the window crosses zero: 350..20 holds 355 and 10 but not 180, nor its
  // own ends. The last two rows fix equal ends: 10 is inside 0..0 but outside 10..10.
  const Case cases[] = {
      {350, 20, 355, true},   {350, 20, 10, true},      {350, 20, 350, false},
      {350, 20, 20, false},   {350, 20, 180, false},    {100, 150, 100, false},
      {100, 150, 150, false}, {100, 150, 100.5f, true}, {100, 150, 0, false},
      {0, 0, 10, true},       {10, 10, 10, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GameManager::Inside(c.v, c.low, c.high), c.inside)
        << c.low << ".." << c.high << " at " << c.v;
}

// No chest is entered here. The time is still the full budget after the start-up frames because
// the dial is not running, and 21.408 is shown rounded as 21.
TEST_F(LockTest, NewGameLockHasFivePinsAndTheStoryTimeBudget) {
  EXPECT_EQ(gm()->lockLife, 5);
  EXPECT_EQ(gm()->actualLockLife, 5);
  EXPECT_NEAR(gm()->timeForChest, 21.408333f, 1e-4);
  EXPECT_EQ(gm()->timer->text, "21");
  EXPECT_EQ(gm()->lockLifeStoryChest, 5);
  EXPECT_TRUE(gm()->zigZag);
  EXPECT_FALSE(gm()->endlessRun);
  EXPECT_TRUE(gm()->timeIsCountdown);
}

TEST_F(LockTest, MarginIsOneFrameOfTravelPlusTwoPointFourPercent) {
  // speed 2 s a turn at 1/60 s: m = 100/2/60 + 2.4 = 3.2333 percent beyond each end.
  gm()->levelStart = {50};
  // The arrays are cut to one entry and the pin counts to 1, leaving SetZone a single zone to
  // read. Centre 50 and size 10 start at 45 percent; with the margin the window runs from 41.767
  // to 58.233 percent, or 150.36 to 209.64 degrees.
  gm()->levelSize = {10};
  gm()->levelSpeed = {2};
  gm()->lockLife = 1;
  gm()->actualLockLife = 1;
  gm()->chestType = 0;
  gm()->endlessRun = false;
  gm()->SetZone();
  float m = 100.0f / 2.0f * engine::Time::deltaTime() + 2.4f;
  EXPECT_NEAR(m, 3.2333f, 1e-3);
  EXPECT_NEAR(gm()->startPoint, 45, 1e-4);
  EXPECT_NEAR(gm()->zonePointA, (45 - m) * 3.6f, 1e-3);
  EXPECT_NEAR(gm()->zonePointB, (55 + m) * 3.6f, 1e-3);
  // A zone with centre 5 and size 20 starts at 95 percent and its window wraps past 0.
  gm()->levelStart = {5};
  gm()->levelSize = {20};
  gm()->SetZone();
  EXPECT_NEAR(gm()->startPoint, 95, 1e-4);
  EXPECT_NEAR(gm()->zonePointA, (95 - m) * 3.6f, 1e-3);
  // 118.233 percent is 425.64 degrees, which folds to 65.64. That is below the start at 330.36, so
  // 0 is accepted only if Inside treats the window as wrapped.
  EXPECT_NEAR(gm()->zonePointB, std::fmod((115 + m) * 3.6f, 360.0f), 1e-3);
  EXPECT_TRUE(GameManager::Inside(0, gm()->zonePointA, gm()->zonePointB));
}

TEST_F(LockTest, StoryLockWonPinByPinWithTheClimbingPick) {
  Enter(0);
  // Drops what was played while entering, so that played[0] in the first round belongs to the
  // first tap.
  Cues();
  std::vector<float> pitches;
  bool direction = gm()->spinDirectionRight;
  for (int pin = 1; pin <= 5; ++pin) {
    Hit();
    auto played = engine::Audio::TakePlayed();
    ASSERT_GE(played.size(), 2u);
    EXPECT_EQ(played[0].clip, "Button");
    EXPECT_EQ(played[1].clip, "Pick");
    pitches.push_back(played[1].pitch);
    EXPECT_EQ(gm()->stat_klickedPins, pin);
    EXPECT_EQ(gm()->actualLockLife, pin < 5 ? 5 - pin : 5);  // the win sets the pin count back
    EXPECT_NE(gm()->spinDirectionRight, direction) << "a zigzag lock reverses after every hit";
    direction = gm()->spinDirectionRight;
    if (pin == 5) {
      ASSERT_GE(played.size(), 3u);
      EXPECT_EQ(played[2].clip, "Win");
    }
  }
  // The five picks sound at 0.8, 0.92, 1.04, 1.16 and 1.28: the pitch depends on the hits before
  // the current one, not including it.
  for (std::size_t i = 0; i < pitches.size(); ++i)
    EXPECT_NEAR(pitches[i], 0.8f + 0.12f * static_cast<float>(i), 1e-5);
  EXPECT_FALSE(gm()->playing());
  EXPECT_EQ(gm()->stat_chestsOpened, 1);
  EXPECT_EQ(gm()->stat_chestsTotal, 1);
  EXPECT_EQ(gm()->lockLifeStoryChest, 6) << "a full story chest advances the story";
  // ((5-10)*0.01 + 1) * 0.824899 * 5 = 3.918 coins: 4.
  EXPECT_EQ(gm()->coinsOfWin(), 4);
  // The payout is already in the balance at this point, and equals it because a new game starts
  // with none.
  EXPECT_EQ(gm()->rubys, 4);
  EXPECT_EQ(gm()->rubysToWinDisplay->text, "4");
  EXPECT_TRUE(gm()->getRubysBonusButton->activeSelf())
      << "a video is ready: double coins is offered";
  EXPECT_FALSE(gm()->leaderboard->activeSelf()) << "nobody is signed in";
}

TEST_F(LockTest, MissesFailTheLockAndAReviveRefillsFiveHeartsAndResumes) {
  Enter(0);
  // Switched off by hand so that finding it on again later proves the failure panel did it, not a
  // leftover state.
  gm()->getNewHeartsButton->GetComponent<engine::Button>()->interactable = false;
  for (int i = 0; i < 5; ++i) Miss();
  auto cues = Cues();
  EXPECT_EQ(std::count(cues.begin(), cues.end(), "Heart-"), 5);
  EXPECT_EQ(std::count(cues.begin(), cues.end(), "Lose"), 1);
  EXPECT_TRUE(gm()->isDead);
  EXPECT_FALSE(gm()->playing());
  EXPECT_EQ(gm()->life, 0);
  EXPECT_EQ(gm()->stat_lostHearts, 5);
  // For a story lock this shows the pins still left: nothing was hit, so all five. An endless lock
  // shows the pins picked instead.
  EXPECT_EQ(gm()->lockPreciseDisplay->text, "5");
  EXPECT_TRUE(gm()->repeatInfinit->activeSelf());
  EXPECT_TRUE(gm()->getNewHeartsButton->activeSelf()) << "a lock lost by misses can be revived";
  // While the failure panel shows the revive button, the failure block keeps it on: a video is
  // ready.
  s().Frames(30);
  ASSERT_TRUE(gm()->getNewHeartsButton->activeInHierarchy());
  EXPECT_TRUE(gm()->getNewHeartsButton->GetComponent<engine::Button>()->interactable);

  // Taken after the failure and before the revive, so the comparisons below show that neither the
  // revive nor the refill moves the needle, clock, zone, pins or direction.
  float needle = gm()->actualValue, time = gm()->timeForChest, zone_a = gm()->zonePointA;
  int pins = gm()->actualLockLife;
  bool direction = gm()->spinDirectionRight;
  gm()->Revive();
  RefillHearts();
  cues = Cues();
  EXPECT_EQ(std::count(cues.begin(), cues.end(), "Heart+"), 5);
  EXPECT_EQ(gm()->life, 5);
  EXPECT_TRUE(gm()->startChestButton->activeSelf());
  EXPECT_EQ(gm()->actualValue, needle);
  EXPECT_EQ(gm()->timeForChest, time);
  EXPECT_EQ(gm()->zonePointA, zone_a);
  EXPECT_EQ(gm()->actualLockLife, pins);
  EXPECT_EQ(gm()->spinDirectionRight, direction);
  ASSERT_TRUE(s().Click("startChestButton"));
  EXPECT_TRUE(gm()->playing());
  Hit();
  EXPECT_EQ(gm()->actualLockLife, pins - 1);
}

TEST_F(LockTest, CountdownTakesEveryHeartThenOnlyARepeatIsOffered) {
  Enter(0);
  // The cap of 3000 frames is 50 s, well over the roughly 1285 frames that 21.408 s take at 1/60
  // s. It only ends the loop if the clock fails to.
  int frames = 0;
  while (gm()->playing() && frames++ < 3000) s().Frame();
  EXPECT_FALSE(gm()->playing());
  EXPECT_TRUE(gm()->isDead);
  EXPECT_EQ(gm()->life, 0);
  EXPECT_EQ(gm()->stat_lostHearts, 0) << "hearts taken by the clock are not misses";
  EXPECT_EQ(gm()->timeForChest, 0);
  // The failure panel shows the exact time left ("0.00s") where the dial showed "0".
  EXPECT_TRUE(gm()->timer->text == "0" || gm()->timer->text == "0.00s") << gm()->timer->text;
  EXPECT_EQ(gm()->timer->color, (engine::Color{0.996f, 0.0f, 0.043f, 1.0f}));
  EXPECT_FALSE(gm()->getNewHeartsButton->activeSelf()) << "a time-out cannot be revived";
  EXPECT_TRUE(gm()->repeatInfinit->activeSelf());

  // Copied before the repeat, since a repeat that drew new zones would overwrite the list.
  std::vector<int> starts = gm()->levelStart;
  Cues();
  s().Frames(60);
  ASSERT_TRUE(s().Click("repeatInfinit"));
  auto cues = Cues();
  EXPECT_EQ(std::count(cues.begin(), cues.end(), "Button"), 2)
      << "the repeat button plays the cue twice";
  EXPECT_NEAR(gm()->timeForChest, 21.408333f, 1e-4);
  EXPECT_EQ(gm()->actualLockLife, 5);
  EXPECT_EQ(gm()->actualValue, 0);
  EXPECT_TRUE(gm()->spinDirectionRight);
  EXPECT_EQ(gm()->levelStart, starts) << "the same zones in the same order";
  RefillHearts();
  EXPECT_TRUE(gm()->startChestButton->activeSelf());
}

TEST_F(LockTest, EndlessLockEndsAsAWinWithThePinsPicked) {
  Enter(1, 3);
  EXPECT_TRUE(gm()->endlessRun);
  // The failure panel shows the exact time left ("0.00s") where the dial showed "0".
  EXPECT_TRUE(gm()->timer->text == "0" || gm()->timer->text == "0.00s") << gm()->timer->text;
  // An endless lock counts up from zero, so three hits give 3 where a story lock would have lost
  // three pins.
  for (int i = 0; i < 3; ++i) Hit();
  EXPECT_EQ(gm()->lockLifeText->text, "3");
  for (int i = 0; i < 5; ++i) Miss();
  EXPECT_TRUE(gm()->isDead) << "an ended endless lock keeps isDead on its way to the results";
  EXPECT_FALSE(gm()->playing());
  EXPECT_EQ(gm()->actualLockLife, 3);
  EXPECT_EQ(gm()->stat_chestsOpened, 1);
  EXPECT_EQ(gm()->lockPreciseDisplay->text, "3");
  // 3 pins of the infinity chest at difficulty 3: ((3-10)*0.0134+1)*0.4546*3 = 1.236: 1 coin.
  EXPECT_EQ(gm()->coinsOfWin(), 1);
}

TEST_F(LockTest, EndlessHundredWrapsTheCounterAndCountsTheHundreds) {
  Enter(1);
  // Set directly to spare 99 hits. The next one makes 100: the counter returns to 0, hundreds
  // becomes 1, and the label joins them as 100. When the lock ends, the hundreds are added back,
  // giving 100 again.
  gm()->actualLockLife = 99;
  Hit();
  EXPECT_EQ(gm()->actualLockLife, 0);
  EXPECT_EQ(gm()->hundreds(), 1);
  EXPECT_EQ(gm()->lockLifeText->text, "100");
  for (int i = 0; i < 5; ++i) Miss();
  EXPECT_EQ(gm()->actualLockLife, 100);
}

TEST_F(LockTest, TwoZoneChestHitReplacesTheZoneHitAndFreezesThatFrame) {
  Enter(5, 0);
  EXPECT_TRUE(gm()->zone2->activeSelf());
  // Two zones are out at once, so a lock of 50 pins needs 51 entries; the count of 49 after one
  // hit confirms the 50.
  EXPECT_EQ(gm()->levelStart.size(), 51u);
  float c = gm()->zonePointC, d = gm()->zonePointD;
  // Hit() is not used because the needle and the clock must be read between the wait and the tap.
  ASSERT_TRUE(s().UntilInside(2000));
  float needle = gm()->actualValue, time = gm()->timeForChest;
  s().Tap();
  EXPECT_TRUE(gm()->firstZoneHit());
  EXPECT_EQ(gm()->actualValue, needle) << "the needle does not move in the frame of a hit";
  EXPECT_EQ(gm()->timeForChest, time) << "nor does the timer";
  EXPECT_EQ(gm()->zonePointC, c) << "the zone that was not hit stays";
  EXPECT_EQ(gm()->zonePointD, d);
  EXPECT_EQ(gm()->actualLockLife, 49);
  auto log = engine::Log::TakeNew();
  EXPECT_NE(std::find(log.begin(), log.end(), "2"), log.end()) << "the zone brought in is logged";
}

TEST_F(LockTest, FadingZoneChestRestoresOpacityOnEveryTap) {
  Enter(4);
  // 70 frames exceed the one-second fade, so the zone has vanished before the hit and the opacity
  // checked next must come from the tap. The frame after it may already fade a little, hence 0.9
  // and not 1.
  s().Frames(70);
  Hit();
  s().Frame();
  EXPECT_GT(gm()->zone->GetComponent<engine::CanvasGroup>()->alpha, 0.9f);
  s().Frames(70);
  EXPECT_EQ(gm()->zone->GetComponent<engine::CanvasGroup>()->alpha, 0.0f)
      << "faded within a second";
}

TEST_F(LockTest, TapEffectsTakeTurns) {
  Enter(0);
  for (int i = 0; i < 3; ++i) {
    Miss();
    // Exactly one effect is on after each tap: the first tap shows effect 0, the second switches
    // to 1, the third to 2.
    for (int e = 0; e < 3; ++e)
      EXPECT_EQ(gm()->clickEffect[static_cast<std::size_t>(e)]->activeSelf(), e == i);
  }
}

TEST_F(LockTest, AutoPlayPicksAWholeLockWithoutTaps) {
  gm()->autoWin = true;
  Enter(0);
  for (int i = 0; i < 3000 && gm()->playing(); ++i) s().Frame();
  EXPECT_FALSE(gm()->playing());
  EXPECT_EQ(gm()->stat_chestsOpened, 1);
  EXPECT_EQ(gm()->stat_lostHearts, 0);
}

TEST_F(LockTest, StalledFramesCannotSkipTheCountdownEnd) {
  Enter(0);
  // Frames of 5 s are capped at 1/3 s: the lock runs out of time in steps, never past zero.
  for (int i = 0; i < 200 && gm()->playing(); ++i) {
    // At 1/3 s a frame the 21.408 s run out in the 65th frame, within the 200 allowed.
    engine::Runner::Frame(5.0f);
    EXPECT_GE(gm()->timeForChest, 0);
  }
  EXPECT_TRUE(gm()->isDead);
}

TEST_F(LockTest, PickPitchFollowsHitsInARowAndAMissResetsIt) {
  struct Case {
    int in_a_row;
    float pitch;
  };
  // 0.8 + 0.12 per hit gives 0.92 at 1 and 2.0 at 10, but would give 4.4 at 30, where 3.8 is
  // expected: the straight rise does not hold for long streaks.
  for (auto c : {Case{0, 0.8f}, Case{1, 0.92f}, Case{10, 2.0f}, Case{30, 3.8f}}) {
    AudioManager::instance->pickInARow = c.in_a_row;
    AudioManager::instance->Play("Pick");
    auto played = engine::Audio::TakePlayed();
    ASSERT_EQ(played.size(), 1u);
    EXPECT_NEAR(played[0].pitch, c.pitch, 1e-5) << c.in_a_row;
  }
  Enter(0);
  Hit();
  Miss();
  EXPECT_EQ(AudioManager::instance->pickInARow, 0);
}

TEST_F(LockTest, ButtonCueSoundsOnceWhenTheSceneStarts) {
  s().Restart(1);
  s().Frames(2);
  auto cues = Cues();
  EXPECT_EQ(std::count(cues.begin(), cues.end(), "Button"), 1);
}

TEST_F(LockTest, AQuickSecondPressOnPlayDoesNotEnterTwice) {
  ASSERT_TRUE(s().Click("GoToChest"));
  // No frame runs between the two clicks, so the menu must refuse presses from the moment of the
  // first one.
  EXPECT_FALSE(s().Click("GoToChest")) << "the menu on its way out takes no press";
  EXPECT_EQ(gm()->stat_chestsTotal, 1);
}

TEST_F(LockTest, AfterATimeOutTheNextAttemptCanBeRevivedAgain) {
  Enter(0);
  for (int i = 0; i < 3000 && gm()->playing(); ++i) s().Frame();
  ASSERT_FALSE(gm()->getNewHeartsButton->activeSelf());
  s().Frames(30);
  ASSERT_TRUE(s().Click("repeatInfinit"));
  RefillHearts();
  // The time-out switched this button off, so a repeat has to switch it back on or the next
  // failure by misses could not be revived.
  EXPECT_TRUE(gm()->getNewHeartsButton->activeSelf());
  ASSERT_TRUE(s().Click("startChestButton"));
  for (int i = 0; i < 5; ++i) Miss();
  EXPECT_TRUE(gm()->isDead);
  EXPECT_TRUE(gm()->getNewHeartsButton->activeSelf()) << "lost by misses: a revive is offered";
}

TEST_F(LockTest, ALastMissInTheFrameTheTimeRunsOutOffersNoRevive) {
  Enter(0);
  gm()->life = 1;
  // Less than one 1/60 s frame, so the clock ends in the frame of the tap that also takes the last
  // heart. The time-out must then decide about the revive.
  gm()->timeForChest = 0.001f;
  Miss();
  EXPECT_TRUE(gm()->isDead);
  EXPECT_EQ(gm()->timeForChest, 0);
  EXPECT_FALSE(gm()->getNewHeartsButton->activeSelf());
  auto cues = Cues();
  EXPECT_EQ(std::count(cues.begin(), cues.end(), "Lose"), 1) << "the lock fails once";
}

TEST_F(LockTest, MenuButtonsAppearAsChestsAreOpened) {
  for (int opened : {0, 1, 2, 3, 7}) {
    gm()->stat_chestsOpened = opened;
    gm()->SaveGame();
    // The count goes through a save and a reload because the buttons are checked as a newly
    // started scene sets them. With 2 opened, buttons 0 and 1 show; with 7, all three.
    harness_->Reload();
    harness_->Frames(2);
    for (int b = 0; b < 3; ++b)
      EXPECT_EQ(gm()->menuButton[static_cast<std::size_t>(b)]->activeSelf(), b < opened)
          << opened << " opened, button " << b;
  }
}

TEST_F(LockTest, TheWinningPinIsInTheSaveOfTheWin) {
  gm()->autoWin = true;
  Enter(0);
  for (int i = 0; i < 3000 && gm()->playing(); ++i) s().Frame();
  // Reads the stored game rather than the live fields, so a save made before the fifth pin was
  // counted would show 4.
  auto saved = SaveSystem::LoadGame();
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->stat_klickedPins, 5);
  EXPECT_EQ(saved->stat_chestsOpened, 1);
}

}  // namespace

TEST_F(LockTest, LockTimerShowsTheWholeSecondsLeftEveryFrameEvenAfterOtherWriters) {
  Enter(3);  // its first label is the pin count, not the time
  // 130 frames are over two seconds, so the shown number changes on the way. The text written
  // after the check at frame 40 must be gone at frame 41, which a label refreshed only on a new
  // second would normally miss.
  for (int i = 0; i < 130; ++i) {
    s().Frame();
    ASSERT_EQ(gm()->timer->text, FormatF0(gm()->timeForChest)) << "frame " << i;
    if (i == 40) gm()->timer->text = std::string(3, 'x');  // a writer the dial does not know of
  }
}
