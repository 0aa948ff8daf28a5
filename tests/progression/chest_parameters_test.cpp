/*
 * Checks how GameManager turns a chest's type, size, difficulty and story count into a lock: pins,
 * zone positions, widths, speeds and time. The fixture builds a bare scene by hand, Choose sets
 * the four inputs, CalculateChest derives the lock and the tests read the result back from
 * GameManager's fields. Positions are drawn at random, so the tests seed the generator and check
 * ranges and totals instead of fixed sequences. The later tests follow the difficulty slider into
 * the same derivation, then the story steps that offer sizes and advance the count. The audio and
 * games singletons are shared by the whole process, so each test saves and restores them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/audio_manager.h"
#include "core/game_manager.h"
#include "platform/engine/audio.h"
#include "platform/engine/object.h"
#include "platform/engine/random.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui.h"
#include "progression/level_arrays.h"
#include "services/google_play_manager.h"
#include "support/game_manager_peer.h"

// Reaches GameManager's private story steps (declared a friend there).

namespace {

// The distance travelled from one zone centre to the next, in the given direction.
int Step(int from, int to, bool increasing) {
  // Positions lie on a circle of 100. The + 100 is needed because % keeps the sign of its left
  // operand: from 90 to 15 going up is (15 - 90 + 100) % 100 = 25, where 15 - 90 alone would stay
  // negative. Equal positions give 0, not a full turn.
  return increasing ? (to - from + 100) % 100 : (from - to + 100) % 100;
}

// A controller with the tables, the timer and the difficulty controls, and nothing else: the
// derivation is called directly, without the scene's start sequence.
class ChestParametersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both singletons are saved before anything here replaces them.
    saved_audio_ = AudioManager::instance;
    saved_games_ = GooglePlayManager::Instance;
    GooglePlayManager::Instance = nullptr;

    gm = scene.CreateObject("GameManager")->AddComponent<GameManager>();
    la = scene.CreateObject("LevelArrays")->AddComponent<LevelArrays>();
    timer = scene.CreateObject("timer")->AddComponent<engine::Text>();
    slider = scene.CreateObject("difficultySlider")->AddComponent<engine::Slider>();
    slider->minValue = 0;
    slider->maxValue = 9;
    display = scene.CreateObject("difficultyLevelDisplay")->AddComponent<engine::Text>();

    auto* audio = scene.CreateObject("AudioManager")->AddComponent<AudioManager>();
    // The slider test compares the clip's own name with the recorded cue, so the clip needs a name
    // as well as its Sound entry.
    auto button = std::make_shared<engine::AudioClip>();
    button->name = "Button";
    audio->sounds.push_back(Sound{"Button", button});
    audio->Awake();

    gm->levelArrays = la;
    gm->timer = timer;
    gm->difficultySlider = slider;
    gm->difficultyLevelDisplay = display;
    // No start sequence runs here, so the tables are filled by hand, and this must come before any
    // test reads an attribute or derives a lock.
    la->Awake();
    la->SetLevelArrays();
    // Empties the record of played sounds, so that the slider test counts only its own cues.
    engine::Audio::TakePlayed();
  }
  void TearDown() override {
    // The scene is a member and is destroyed after TearDown, so the globals stop pointing into it
    // while its objects still exist.
    AudioManager::instance = saved_audio_;
    GooglePlayManager::Instance = saved_games_;
  }

  // Sets the inputs only; the lock stays as it was until CalculateChest runs. The story count
  // matters to type 0, so the special chests can leave it at the default.
  void Choose(int type, int level, int difficulty, int story = 5) {
    gm->chestType = type;
    gm->chestLevel = level;
    gm->difficultyLevel = difficulty;
    gm->lockLifeStoryChest = story;
  }

  // The raw pointers below refer to components created in this scene; the fixture never deletes
  // them.
  engine::Scene scene{1};
  GameManager* gm = nullptr;
  LevelArrays* la = nullptr;
  engine::Text* timer = nullptr;
  engine::Slider* slider = nullptr;
  engine::Text* display = nullptr;

 private:
  AudioManager* saved_audio_ = nullptr;
  GooglePlayManager* saved_games_ = nullptr;
};

TEST_F(ChestParametersTest, StoryChestPinsAndTimeBudget) {
  struct Case {
    int story, level, difficulty;
    int pins;
    float xtra, time;
    const char* text;
  };
  // The times at difficulty 0 fit 3 * (pins / 2 + extra turns) + pins * 9.8 / 120, with pins / 2
  // in whole numbers. For 5 pins that is 3 * (2 + 5) + 0.408333 = 21.408333; for 25 pins it is 3 *
  // (12 + 7) + 2.041667 = 59.041667.
  const Case cases[] = {
      {5, 0, 0, 5, 5, 21.408333f, "21"},              // a new game
      {10, 0, 0, 10, 6, 33.816666f, "34"},            // rounds up on the display
      {5, 0, 9, 5, 1, 3.0666666f, "3"},               // fastest turn, no zone width
      {30, 1, 0, 25, 7, 59.041668f, "59"},            // capped by the chosen size
      {7, 2, 0, 7, 5, 3 * 8 + 9.8f / 120 * 7, "25"},  // below the cap: the story count
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("story " + std::to_string(c.story) + " size " + std::to_string(c.level) +
                 " difficulty " + std::to_string(c.difficulty));
    Choose(0, c.level, c.difficulty, c.story);
    // Starts from the opposite value, so the check below shows that the derivation sets the
    // direction itself.
    gm->spinDirectionRight = false;
    gm->CalculateChest();
    EXPECT_EQ(gm->lockLife, c.pins);
    EXPECT_EQ(gm->actualLockLife, c.pins);
    EXPECT_FLOAT_EQ(gm->xtraCycles, c.xtra);
    EXPECT_FLOAT_EQ(gm->timeForChest, c.time);
    EXPECT_EQ(timer->text, c.text);
    EXPECT_TRUE(gm->timeIsCountdown);
    EXPECT_TRUE(gm->zigZag);
    EXPECT_FALSE(gm->endlessRun);
    EXPECT_TRUE(gm->spinDirectionRight);
    EXPECT_EQ(gm->minDistance, 20);
    EXPECT_EQ(gm->midDistance, 50);
    EXPECT_EQ(gm->speed, la->Attribute(0, c.difficulty, 0));
    EXPECT_EQ(gm->zoneSize, la->Attribute(0, c.difficulty, 1));
    // A story lock is uniform: each pin has the same width and speed, taken from the difficulty's
    // table row.
    EXPECT_EQ(gm->levelSize, std::vector<float>(static_cast<std::size_t>(c.pins), gm->zoneSize));
    EXPECT_EQ(gm->levelSpeed, std::vector<float>(static_cast<std::size_t>(c.pins), gm->speed));
  }
}

TEST_F(ChestParametersTest, StoryZonesTakeHalfATurnEachOnAverage) {
  for (int pins : {5, 10, 11, 25, 100}) {
    for (std::uint64_t seed = 1; seed <= 200; ++seed) {
      SCOPED_TRACE("pins " + std::to_string(pins) + " seed " + std::to_string(seed));
      engine::Random::Seed(seed);
      // The largest size leaves all these counts uncapped, so the lock has exactly as many zones
      // as pins. The seed also picks the difficulty, which covers all ten levels.
      Choose(0, 4, static_cast<int>(seed % 10), pins);
      gm->CalculateChest();
      const auto& start = gm->levelStart;
      ASSERT_EQ(start.size(), static_cast<std::size_t>(pins));
      ASSERT_GE(start[0], 20);
      ASSERT_LT(start[0], 80);
      // The first position counts as the step from 0, so it belongs to the total. Starting at 60,
      // then 30, then 5, the distances are 60, 30 down and 75 up.
      int sum = start[0];
      bool increasing = false;  // the first step goes backwards, then they alternate
      for (std::size_t i = 1; i < start.size(); ++i) {
        int a = Step(start[i - 1], start[i], increasing);
        ASSERT_GE(a, 20) << "step " << i;
        ASSERT_LE(a, 80) << "step " << i;
        sum += a;
        increasing = !increasing;
      }
      EXPECT_EQ(sum, 50 * pins);
      // The derivation keeps the same total in levelValue, so its own bookkeeping must agree with
      // the distances measured here.
      EXPECT_EQ(gm->levelValue, 50 * pins);
    }
  }
}

TEST_F(ChestParametersTest, SpecialChestsFollowTheirOwnRules) {
  struct Case {
    int type;
    // Zones may outnumber pins: type 5 has 50 pins but 51 zones.
    int pins, zones;
    bool zigZag, endless, countdown;
    float time;
    const char* text;
    int actual, minDistance;
    // Both ranges exclude the upper end, so 50 and 51 mean exactly 50.
    int firstLow, firstHigh;  // levelStart[0] in [low, high)
    int stepLow, stepHigh;    // steps in [low, high)
    bool alternates;
  };
  // minDistance 77 marks "left as it was".
  const Case cases[] = {
      {1, 100, 100, true, true, false, 0, "999", 0, 15, 15, 85, 15, 85, true},
      {2, 100, 100, false, true, true, 60, "60", 0, 77, 50, 51, 50, 51, false},
      {3, 100, 100, true, true, true, 60, "100", 0, 50, 50, 75, 50, 75, true},
      {4, 25, 25, true, false, true, 60, "25", 25, 25, 25, 75, 25, 75, true},
      {5, 50, 51, true, false, true, 120, "50", 50, 25, 25, 35, 25, 35, false},
  };
  for (const Case& c : cases) {
    for (std::uint64_t seed = 1; seed <= 50; ++seed) {
      SCOPED_TRACE("type " + std::to_string(c.type) + " seed " + std::to_string(seed));
      engine::Random::Seed(seed);
      const int difficulty = static_cast<int>(seed % 10);
      Choose(c.type, 0, difficulty);
      // The marks are set again before every call, because a type that does write minDistance
      // would otherwise leave its value for the next seed.
      gm->minDistance = 77;
      gm->midDistance = 77;
      gm->levelValue = 77;
      gm->spinDirectionRight = false;
      gm->CalculateChest();

      EXPECT_EQ(gm->lockLife, c.pins);
      EXPECT_EQ(gm->actualLockLife, c.actual);
      EXPECT_EQ(gm->zigZag, c.zigZag);
      EXPECT_EQ(gm->endlessRun, c.endless);
      EXPECT_EQ(gm->timeIsCountdown, c.countdown);
      EXPECT_EQ(gm->timeForChest, c.time);
      EXPECT_EQ(timer->text, c.text);
      EXPECT_EQ(gm->minDistance, c.minDistance);
      EXPECT_EQ(gm->midDistance, 77);  // only the story chest steers by it
      EXPECT_EQ(gm->levelValue, 77);
      EXPECT_TRUE(gm->spinDirectionRight);
      EXPECT_EQ(gm->speed, la->Attribute(c.type, difficulty, 0));
      EXPECT_EQ(gm->zoneSize, la->Attribute(c.type, difficulty, 1));

      const auto n = static_cast<std::size_t>(c.zones);
      ASSERT_EQ(gm->levelStart.size(), n);
      ASSERT_EQ(gm->levelSize.size(), n);
      ASSERT_EQ(gm->levelSpeed.size(), n);
      EXPECT_GE(gm->levelStart[0], c.firstLow);
      EXPECT_LT(gm->levelStart[0], c.firstHigh);
      // Type 5 keeps going up, so its positions wrap: 90 and then 20 is a step of 30. For type 2
      // the direction makes no difference, since 50 is half of the circle either way.
      bool increasing = true;
      for (std::size_t i = 1; i < n; ++i) {
        int a = Step(gm->levelStart[i - 1], gm->levelStart[i], increasing);
        ASSERT_GE(a, c.stepLow) << "step " << i;
        ASSERT_LT(a, c.stepHigh) << "step " << i;
        if (c.alternates) increasing = !increasing;
      }
      if (c.type == 2) continue;  // its ramp has a test of its own
      for (std::size_t i = 0; i < n; ++i) {
        EXPECT_EQ(gm->levelSpeed[i], gm->speed);
        if (c.type != 3) {
          EXPECT_EQ(gm->levelSize[i], gm->zoneSize);
        } else if (i == 0) {
          EXPECT_EQ(gm->levelSize[i], 10.0f);
        } else {  // whole-number widths in [10, 80)
          float w = gm->levelSize[i];
          // Converting to int drops the fraction, so equality shows that the width had none.
          EXPECT_EQ(w, static_cast<float>(static_cast<int>(w)));
          EXPECT_GE(w, 10.0f);
          EXPECT_LT(w, 80.0f);
        }
      }
    }
  }
}

TEST_F(ChestParametersTest, SprintChestNarrowsAndSpeedsUpOverTwentyZones) {
  Choose(2, 0, 0);  // zone size 2, turn time 2
  gm->CalculateChest();
  ASSERT_EQ(gm->levelSize.size(), 100u);
  for (std::size_t i = 0; i < 100; ++i) {
    SCOPED_TRACE("zone " + std::to_string(i));
    EXPECT_EQ(gm->levelStart[i], i % 2 == 0 ? 50 : 0);
    if (i < 20) {
      // The width falls from 20 to 2 in twenty steps of 0.9 and the turn time from 3.5 to 2 in
      // steps of 0.075. Zone 19 is still at about 2.9 and 2.075; zone 20 is the first at the table
      // values. A shorter turn time is a faster spin.
      EXPECT_NEAR(gm->levelSize[i], 20 - 0.9 * static_cast<double>(i), 1e-4);
      EXPECT_NEAR(gm->levelSpeed[i], 3.5 - 0.075 * static_cast<double>(i), 1e-5);
    } else {
      EXPECT_EQ(gm->levelSize[i], 2.0f);
      EXPECT_EQ(gm->levelSpeed[i], 2.0f);
    }
  }
  // Each zone is derived from the one before in 32-bit floats, so the rounding accumulates.
  float size = 20;
  // Repeats the subtraction instead of computing 20 - 0.9 * 19, which may round differently and
  // fail the exact comparison.
  for (int i = 1; i < 20; ++i) size -= 0.9f;
  EXPECT_EQ(gm->levelSize[19], size);
}

// Everything the derivation writes.
struct LockParameters {
  int lockLife, actualLockLife, minDistance, midDistance, levelValue;
  std::vector<int> levelStart;
  std::vector<float> levelSize, levelSpeed;
  float speed, zoneSize, xtraCycles, timeForChest;
  bool zigZag, endlessRun, timeIsCountdown, spinDirectionRight;
  std::string timerText;
  // Compares member by member, floats exactly, which suits a check that nothing was written at
  // all.
  bool operator==(const LockParameters&) const = default;
};
// The values are matched to the members by position, so a new member needs its value at the same
// place here. The vectors and the text are copied, so a later derivation cannot alter an earlier
// snapshot.
LockParameters Snapshot(const GameManager& gm) {
  return {gm.lockLife,   gm.actualLockLife, gm.minDistance,     gm.midDistance,
          gm.levelValue, gm.levelStart,     gm.levelSize,       gm.levelSpeed,
          gm.speed,      gm.zoneSize,       gm.xtraCycles,      gm.timeForChest,
          gm.zigZag,     gm.endlessRun,     gm.timeIsCountdown, gm.spinDirectionRight,
          gm.timer->text};
}

TEST_F(ChestParametersTest, ChestTypeOutsideTheTableChangesNothing) {
  engine::Random::Seed(7);
  Choose(0, 0, 3, 10);
  gm->CalculateChest();
  gm->spinDirectionRight = false;  // CalculateChest would leave it true
  const LockParameters before = Snapshot(*gm);

  // Valid types run from 0 to 5; these are the nearest values on each side and one far outside.
  for (int type : {-1, 6, 100}) {
    gm->chestType = type;
    gm->CalculateChest();
    EXPECT_TRUE(Snapshot(*gm) == before) << "type " << type;
  }
}

TEST_F(ChestParametersTest, OtherChestsKeepTheStoryChestsExtraTurns) {
  Choose(0, 0, 0, 10);
  gm->CalculateChest();
  ASSERT_EQ(gm->xtraCycles, 6.0f);
  // The types run one after another without a story chest between them, so the 6 must survive all
  // five.
  for (int type = 1; type <= 5; ++type) {
    gm->chestType = type;
    gm->CalculateChest();
    EXPECT_EQ(gm->xtraCycles, 6.0f) << "type " << type;
  }
}

TEST_F(ChestParametersTest, EverySliderMovePlaysAndRedrawsTheLock) {
  // Bound as the scene binds it.
  slider->onValueChanged = [this](float) { gm->SetDifficulty(); };
  engine::Random::Seed(3);
  Choose(0, 1, 0, 25);
  gm->CalculateChest();

  std::vector<int> previous = gm->levelStart;
  for (float value : {3.0f, 9.0f, 4.0f}) {
    // SetValue calls the bound handler, so SetDifficulty reads the slider, updates level and
    // display, and derives the lock anew.
    slider->SetValue(value);
    EXPECT_EQ(gm->difficultyLevel, static_cast<int>(value));
    EXPECT_EQ(display->text, std::to_string(static_cast<int>(value)));
    EXPECT_EQ(gm->speed, la->Attribute(0, gm->difficultyLevel, 0));
    EXPECT_NE(gm->levelStart, previous) << "slider at " << value;
    previous = gm->levelStart;
  }
  // The same level again still draws a new sequence.
  gm->SetDifficulty();
  // The generator has moved on since the last draw, so unchanged inputs still give other
  // positions.
  EXPECT_NE(gm->levelStart, previous);

  auto played = engine::Audio::TakePlayed();
  // Three slider moves and one direct call; the first CalculateChest plays nothing.
  ASSERT_EQ(played.size(), 4u);
  for (const auto& cue : played) EXPECT_EQ(cue.clip, "Button");
}

TEST_F(ChestParametersTest, SliderValueRoundsHalvesToEven) {
  struct Case {
    float value;
    int level;
  };
  // Rounding halves up would give 1, 3 and 9 for 0.5, 2.5 and 8.5, where 0, 2 and 8 are expected.
  for (Case c : {Case{0.5f, 0}, Case{1.5f, 2}, Case{2.5f, 2}, Case{3.49f, 3}, Case{4.51f, 5},
                 Case{8.5f, 8}, Case{9, 9}}) {
    slider->SetValueWithoutNotify(c.value);
    gm->SetDifficulty();
    EXPECT_EQ(gm->difficultyLevel, c.level) << c.value;
    EXPECT_EQ(display->text, std::to_string(c.level)) << c.value;
  }
}

TEST_F(ChestParametersTest, StorySizeUnlockOffersSizesByStoryProgress) {
  struct Case {
    int story, sizes;
  };
  // The result is a number of sizes, not an index. It grows at 10, 25, 50 and 100, so each pair of
  // neighbours such as 24 and 25 tests one border, and even a negative count leaves one size.
  for (Case c : {Case{-5, 1}, Case{5, 1}, Case{9, 1}, Case{10, 2}, Case{24, 2}, Case{25, 3},
                 Case{49, 3}, Case{50, 4}, Case{99, 4}, Case{100, 5}, Case{20000, 5}}) {
    // Fresh tables for each case, so a count left by the previous one cannot pass for this one's.
    la->SetLevelArrays();
    gm->lockLifeStoryChest = c.story;
    GameManagerTestPeer::StorySizeUnlock(*gm);
    EXPECT_EQ(la->chestLevel[0], c.sizes) << "story " << c.story;
    for (std::size_t type = 1; type < 6; ++type) EXPECT_EQ(la->chestLevel[type], 1);
  }
}

TEST_F(ChestParametersTest, WinningTheFullStoryChestAdvancesTheStory) {
  struct Case {
    int story, level;
    int storyAfter, levelAfter;
  };
  const Case cases[] = {
      {10, 0, 11, 1},        // outgrows the first size
      {25, 1, 26, 2},        //
      {50, 2, 51, 3},        //
      {100, 3, 101, 4},      //
      {7, 0, 8, 0},          // grows within its size
      {10000, 4, 10001, 4},  // the last size has no next
      {30, 1, 30, 1},        // a capped lock (25 pins) is no advance
      {11, 0, 11, 0},        // neither is the 10-pin size at 11
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("story " + std::to_string(c.story) + " size " + std::to_string(c.level));
    Choose(0, c.level, 0, c.story);
    // The lock must be derived first, because the advance depends on whether its pins reach the
    // full story count. At 30 with size 1 the lock has 25 pins, so nothing moves; at 25 it is
    // full, and 26 no longer fits, so the size becomes 2.
    gm->CalculateChest();
    GameManagerTestPeer::StoryAdvance(*gm);
    EXPECT_EQ(gm->lockLifeStoryChest, c.storyAfter);
    EXPECT_EQ(gm->chestLevel, c.levelAfter);
    EXPECT_EQ(la->chestLevel[0], 1);  // the selector catches up at the next start
  }

  // After the advance at 10 the next lock has 11 pins.
  Choose(0, 0, 0, 10);
  gm->CalculateChest();
  GameManagerTestPeer::StoryAdvance(*gm);
  gm->CalculateChest();
  // Both changes are needed: had the size stayed at 0, its cap would hold the lock at 10 pins.
  EXPECT_EQ(gm->lockLife, 11);
}

TEST_F(ChestParametersTest, DamagedStoryCountGivesALockWithoutZones) {
  // Only an edited save can hold a count below one; the lock must not write past its arrays.
  for (int story : {0, -3}) {
    Choose(0, 0, 0, story);
    gm->CalculateChest();
    // The count is passed on unchanged, but it must not size the arrays: -3 converted to an
    // unsigned size would be enormous.
    EXPECT_EQ(gm->lockLife, story);
    EXPECT_TRUE(gm->levelStart.empty());
    EXPECT_TRUE(gm->levelSize.empty());
    EXPECT_TRUE(gm->levelSpeed.empty());
    EXPECT_TRUE(gm->spinDirectionRight);
  }
}

}  // namespace
