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
#include "support/harness.h"

namespace {

TEST(ServicesTest, DefaultClientsAnswerInTheDrainNotInTheCall) {
  engine::Runner::Reset();
  std::vector<std::string> answers;
  platform::GamesService& games = platform::GamesService::Get();
  EXPECT_FALSE(games.IsSignedIn());
  games.SignIn(true, [&](bool ok) { answers.push_back(ok ? "signed in" : "not signed in"); });
  games.ReportScore(7, "board",
                    [&](bool ok) { answers.push_back(ok ? "reported" : "not reported"); });
  games.UnlockAchievement("a", [&](bool ok) { answers.push_back(ok ? "unlocked" : "locked"); });
  games.LoadScores("board", platform::LeaderboardSpan::AllTime, 10, [&](platform::ScorePage page) {
    answers.push_back(page.ok || !page.rows.empty() ? "rows" : "no rows");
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

}  // namespace
