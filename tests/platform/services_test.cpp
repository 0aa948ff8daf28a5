// The service clients as a build without services has them: nobody signed in, no video ready,
// the launch event kept in memory. Every answer comes in a later frame, never inside the call.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ads.h"
#include "platform/analytics.h"
#include "platform/engine/completions.h"
#include "platform/engine/runner.h"
#include "platform/games_service.h"
#include "platform/offline/in_memory_analytics.h"
#include "support/harness.h"

namespace {

TEST(ServicesTest, DefaultClientsAnswerInTheDrainNotInTheCall) {
  engine::Runner::Reset();
  std::vector<std::string> answers;
  platform::GamesService& games = platform::GamesService::Get();
  EXPECT_FALSE(games.IsSignedIn());
  games.Authenticate(false,
                     [&](bool ok) { answers.push_back(ok ? "signed in" : "not signed in"); });
  games.ReportScore(7, "board",
                    [&](bool ok) { answers.push_back(ok ? "reported" : "not reported"); });
  games.ReportProgress("a", 100.0, [&](bool ok) { answers.push_back(ok ? "unlocked" : "locked"); });
  games.LoadScores("board", platform::LeaderboardStart::TopScores, 10,
                   platform::LeaderboardCollection::Public, platform::LeaderboardTimeSpan::AllTime,
                   [&](platform::ScorePage page) {
                     answers.push_back(page.ok || !page.entries.empty() ? "rows" : "no rows");
                   });
  platform::Ads& ads = platform::Ads::Get();
  EXPECT_FALSE(ads.IsReady("rewardedVideo"));
  ads.Show("rewardedVideo", [&](platform::VideoResult r) {
    answers.push_back(r == platform::VideoResult::Failed ? "video failed" : "video played");
  });
  EXPECT_TRUE(answers.empty());
  engine::Completions::Drain();
  EXPECT_EQ(answers, (std::vector<std::string>{"not signed in", "not reported", "locked", "no rows",
                                               "video failed"}));
}

TEST(ServicesTest, EveryLaunchLogsTheTutorialCompleteEventOnce) {
  platform::DefaultAnalytics().TakeEvents();
  for (int launch = 0; launch < 2; ++launch) {
    pinpick::test::Harness::Options options;
    options.scene = 0;
    pinpick::test::Harness h(options);
    h.Frames(3);
    EXPECT_EQ(platform::DefaultAnalytics().TakeEvents(),
              std::vector<std::string>{platform::Analytics::kTutorialComplete});
  }
}

}  // namespace
