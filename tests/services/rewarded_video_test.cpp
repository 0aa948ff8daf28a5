// Rewarded videos as a player meets them: the real game scene, the house videos on the overlay,
// the failure panel's revive and the results panel's double coins.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/games_backend.h"
#include "app/script.h"
#include "app/service_backends.h"
#include "core/game_manager.h"
#include "platform/ads.h"
#include "platform/backend/local/house_videos.h"
#include "platform/engine/audio.h"
#include "platform/engine/log.h"
#include "platform/engine/object.h"
#include "platform/engine/overlay.h"
#include "platform/engine/ui.h"
#include "scenes/service_screens.h"
#include "services/ad_manager.h"
#include "support/harness.h"

namespace {

// The test spot runs 5 s at 60 frames a second.
constexpr int kSpotFrames = 300;
constexpr int kReadyAgainFrames = 60;

class RewardedVideoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    harness_ = std::make_unique<pinpick::test::Harness>();
    harness_->Frames(3);
  }
  void TearDown() override { harness_.reset(); }

  GameManager* gm() { return harness_->gm(); }
  pinpick::Session& s() { return harness_->session(); }
  backend::local::HouseVideos& house() { return s().services().adverts(); }
  engine::Button* revive() { return gm()->getNewHeartsButton->GetComponent<engine::Button>(); }
  int Count(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
  }

  void Enter() {
    ASSERT_TRUE(s().Click("GoToChest"));
    s().Frames(60);
    ASSERT_TRUE(s().Click("startChestButton"));
  }
  // Five misses on the story chest: the failure panel with a revive on offer.
  void LoseByMisses() {
    Enter();
    for (int miss = 0; miss < 5; ++miss) {
      for (int i = 0; i < 2000 && gm()->NeedleInsideFirstZone(); ++i) s().Frame();
      s().Tap();
    }
    ASSERT_TRUE(gm()->isDead);
    s().Frames(60);
    ASSERT_TRUE(revive()->interactable) << "a video is ready once the client is initialised";
  }
  void WinStoryChest() {
    Enter();
    for (int pin = 0; pin < 5; ++pin) {
      ASSERT_TRUE(s().UntilInside(2000));
      s().Tap();
    }
    ASSERT_FALSE(gm()->playing());
    ASSERT_EQ(gm()->stat_chestsOpened, 1);
  }
  // Runs the break in progress to its end, at most one spot long (and a little).
  void WatchToTheEnd() {
    for (int i = 0; i < kSpotFrames + 5 && house().showing(); ++i) s().Frame();
    ASSERT_FALSE(house().showing());
  }

  std::unique_ptr<pinpick::test::Harness> harness_;
};

TEST_F(RewardedVideoTest, AFinishedVideoAfterTheReviveButtonRevivesOnce) {
  LoseByMisses();
  const int shown = gm()->stat_shownVideos;
  engine::Log::TakeNew();
  engine::Audio::TakePlayed();
  ASSERT_TRUE(s().Click("getNewHeartsButton"));
  EXPECT_EQ(gm()->adBonusType, 1);
  EXPECT_TRUE(house().showing());
  EXPECT_TRUE(engine::Overlay::isShown());
  EXPECT_FALSE(gm()->adManager->VideoIsReady()) << "no second video while one plays";
  // The bonus waits for the end of the video.
  s().Frames(kSpotFrames / 2);
  EXPECT_EQ(gm()->life, 0);
  EXPECT_EQ(gm()->stat_shownVideos, shown);
  WatchToTheEnd();
  s().Frame();  // the notice arrives in the frame's drain
  EXPECT_EQ(gm()->stat_shownVideos, shown + 1);
  EXPECT_EQ(gm()->life, gm()->maxHealth);
  EXPECT_FALSE(engine::Overlay::isShown());
  // One revive: one refill chain of five hearts, then the start button, and no more bonus.
  for (int i = 0; i < 600 && gm()->isDead; ++i) s().Frame();
  EXPECT_FALSE(gm()->isDead);
  EXPECT_TRUE(gm()->startChestButton->activeSelf());
  std::vector<std::string> cues;
  for (auto& c : engine::Audio::TakePlayed()) cues.push_back(c.clip);
  EXPECT_EQ(Count(cues, "Heart+"), 5);
  s().Frames(kSpotFrames);
  EXPECT_EQ(gm()->stat_shownVideos, shown + 1);
  auto log = engine::Log::TakeNew();
  EXPECT_EQ(Count(log, "1"), 1) << "the bonus type is logged";
  EXPECT_EQ(Count(log, "The ad did not finish due to an error."), 0);
}

TEST_F(RewardedVideoTest, AFinishedVideoAfterDoubleCoinsPaysTheCoinsAgainAndHidesTheButton) {
  WinStoryChest();
  ASSERT_TRUE(gm()->getRubysBonusButton->activeSelf()) << "a video is ready at the win";
  for (int i = 0; i < 600 && !gm()->getRubysBonusButton->activeInHierarchy(); ++i) s().Frame();
  const int coins = gm()->rubys, won = gm()->coinsOfWin(), shown = gm()->stat_shownVideos;
  ASSERT_GT(won, 0);
  // The button promises what the video pays: the coins it adds, no more and no less.
  auto* label = harness_->Find("getRubysBonusButton/label")->GetComponent<engine::Text>();
  EXPECT_EQ(label->text, "Watch for +" + std::to_string(2 * won));
  ASSERT_TRUE(harness_->Click("getRubysBonusButton"));
  EXPECT_EQ(gm()->adBonusType, 2);
  WatchToTheEnd();
  s().Frame();
  // The lock's coins once more, with multiplier 2.
  EXPECT_EQ(gm()->rubys, coins + 2 * won);
  EXPECT_EQ(gm()->stat_shownVideos, shown + 1);
  EXPECT_FALSE(gm()->getRubysBonusButton->activeSelf());
  // GetCoins saves: the coins and the count are on disk already.
  harness_->Reload();
  harness_->Frames(3);
  EXPECT_EQ(gm()->rubys, coins + 2 * won);
  EXPECT_EQ(gm()->stat_shownVideos, shown + 1);
}

TEST_F(RewardedVideoTest, SkippedAndFailedVideosGrantNothingAndTheNextIsReadyASecondLater) {
  struct Case {
    const char* how;
    bool warning;
  };
  const Case cases[] = {{"close button", false}, {"escape", false}, {"cannot play", true}};
  LoseByMisses();
  const int shown = gm()->stat_shownVideos;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    const std::string how = c.how;
    engine::Log::TakeNew();
    if (how == "cannot play") house().FailNextShow();
    ASSERT_TRUE(s().Click("getNewHeartsButton"));
    if (how == "close button") {
      s().Frames(kSpotFrames / 3);
      ASSERT_TRUE(s().Click("videoClose"));
    } else if (how == "escape") {
      s().Frames(kSpotFrames / 3);
      ASSERT_TRUE(s().Key("escape"));
    }
    s().Frame();
    EXPECT_FALSE(house().showing());
    EXPECT_FALSE(engine::Overlay::isShown());
    s().Frames(kSpotFrames);  // long enough for any late bonus
    EXPECT_EQ(gm()->stat_shownVideos, shown);
    EXPECT_EQ(gm()->life, 0);
    EXPECT_TRUE(gm()->isDead);
    auto log = engine::Log::TakeNew();
    EXPECT_EQ(Count(log, "The ad did not finish due to an error."), c.warning ? 1 : 0);
  }
  // Readiness comes back one second of game time after a show, and the revive button with it.
  ASSERT_TRUE(s().Click("getNewHeartsButton"));
  ASSERT_TRUE(s().Click("videoClose"));
  s().Frame();
  EXPECT_FALSE(revive()->interactable);
  s().Frames(kReadyAgainFrames - 10);
  EXPECT_FALSE(revive()->interactable);
  s().Frames(12);
  EXPECT_TRUE(revive()->interactable);
}

// Each failure armed is one show that cannot play, as with the service's request kinds.
TEST_F(RewardedVideoTest, TwoArmedFailuresFailTwoShows) {
  LoseByMisses();
  house().FailNextShow();
  house().FailNextShow();
  engine::Log::TakeNew();
  for (bool fails : {true, true, false}) {
    s().Frames(kReadyAgainFrames + 5);
    ASSERT_TRUE(s().Click("getNewHeartsButton"));
    s().Frame();
    EXPECT_EQ(house().showing(), !fails);
  }
  EXPECT_EQ(Count(engine::Log::TakeNew(), "The ad did not finish due to an error."), 2);
}

TEST(RewardedVideoScriptTest, FailAdAndTheAdvertState) {
  std::istringstream script(R"(frames 3
state AdManager
fail ad
fail nonsense
)");
  std::ostringstream out, err;
  pinpick::ScriptOptions options;
  options.dataDir = pinpick::test::MakeTempDir("pinpick-ads");
  options.firstScene = 1;
  EXPECT_EQ(pinpick::RunScript(script, out, err, options), 2);
  EXPECT_EQ(out.str(),
            "{\"scene\":1,\"gameId\":\"4719253\",\"myVideoId\":\"rewardedVideo\","
            "\"testMode\":true,\"videoReady\":true,\"showing\":false}\n");
  EXPECT_EQ(err.str(),
            "line 4: fail: no request kind 'nonsense' (known: sign-in, score, achievement, "
            "scores-page, profiles, ad)\n");
  std::error_code ec;
  std::filesystem::remove_all(options.dataDir, ec);
}

}  // namespace

// A video break and a service screen open at once, in either order: each Escape closes one of
// them, the one drawn on top, and the overlay stays up until the last of them is gone.
TEST_F(RewardedVideoTest, EscapeClosesOnlyTheTopOfAVideoAndAServiceScreen) {
  LoseByMisses();
  scenes::OverlayServiceScreens& screens = s().games().screens();
  for (bool videoFirst : {true, false}) {
    SCOPED_TRACE(videoFirst ? "video, then the screen" : "screen, then the video");
    s().Frames(kReadyAgainFrames + 5);
    ASSERT_TRUE(gm()->adManager->VideoIsReady());
    if (videoFirst) {
      ASSERT_TRUE(s().Click("getNewHeartsButton"));
      screens.ShowAchievements({});
    } else {
      // The screen's veil takes every press: the video can only be asked for from the code.
      screens.ShowAchievements({});
      gm()->ShowRewardBasedVideoAd(1);
    }
    s().Frame();
    ASSERT_TRUE(house().showing());
    ASSERT_EQ(screens.open(), "achievements");
    // The break's canvas and the service's are roots of the overlay: the later one is on top.
    const engine::GameObject* breakRoot = harness_->Find("videoBreak");
    const engine::GameObject* serviceRoot = harness_->Find("gamesServiceCanvas");
    ASSERT_TRUE(breakRoot && serviceRoot);
    bool videoOnTop = false;
    for (const auto& o : engine::Overlay::get()->objects()) {
      if (o.get() == breakRoot) videoOnTop = true;
      if (o.get() == serviceRoot) videoOnTop = false;
    }
    ASSERT_TRUE(s().Key("escape"));
    EXPECT_EQ(house().showing(), !videoOnTop);
    EXPECT_EQ(screens.open() == "achievements", videoOnTop);
    EXPECT_TRUE(engine::Overlay::isShown()) << "the other one is still open";
    ASSERT_TRUE(s().Key("escape"));
    EXPECT_FALSE(house().showing());
    EXPECT_EQ(screens.open(), "");
    EXPECT_FALSE(engine::Overlay::isShown());
    s().Frame();
    EXPECT_TRUE(gm()->isDead) << "a skipped video revives nobody";
  }
}
