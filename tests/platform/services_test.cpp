// The service clients as a build without service backends has them: nobody signed in, no video
// ever ready, events dropped. Every answer comes in a later frame, never inside the call.

#include <gtest/gtest.h>

#include <memory>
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
  // No advert: nothing is ready, a show fails.
  struct Listener : platform::AdsListener {
    std::vector<std::string>* answers = nullptr;
    void OnAdFinished(const std::string&, platform::ShowResult r) override {
      answers->push_back(r == platform::ShowResult::Failed ? "video failed" : "video played");
    }
    void OnAdReady(const std::string&) override {}
    void OnAdError(const std::string&) override {}
    void OnAdStarted(const std::string&) override {}
  } listener;
  listener.answers = &answers;
  platform::Ads& ads = platform::Ads::Get();
  ads.AddListener(&listener);
  EXPECT_FALSE(ads.IsReady("rewardedVideo"));
  ads.Show("rewardedVideo");
  EXPECT_TRUE(answers.empty());
  engine::Completions::Drain();
  ads.RemoveListener(&listener);
  EXPECT_EQ(answers, (std::vector<std::string>{"not signed in", "not reported", "locked", "no rows",
                                               "video failed"}));
}

// What an advertising client tells its listeners: every notice in the drain, in order, to the
// listeners registered at that moment; nothing from a client that has gone.
TEST(ServicesTest, AdvertNoticesReachTheListenersOfTheirDrainOnly) {
  engine::Runner::Reset();
  struct Heard : platform::AdsListener {
    std::vector<std::string> lines;
    void OnAdFinished(const std::string& id, platform::ShowResult r) override {
      lines.push_back(id + (r == platform::ShowResult::Failed ? " failed" : " played"));
    }
    void OnAdReady(const std::string& id) override { lines.push_back(id + " ready"); }
    void OnAdError(const std::string&) override { lines.push_back("error"); }
    void OnAdStarted(const std::string& id) override { lines.push_back(id + " started"); }
  } kept, removed;
  // A client whose every show fails, as the null one's does.
  struct FailingAds : platform::Ads {
    platform::AdsListeners listeners;
    void AddListener(platform::AdsListener* l) override { listeners.Add(l); }
    void RemoveListener(platform::AdsListener* l) override { listeners.Remove(l); }
    void Initialize(const std::string&, bool) override {}
    bool IsReady(const std::string&) const override { return false; }
    void Show(const std::string& id) override {
      listeners.PostError("no adverts");
      listeners.PostFinished(id, platform::ShowResult::Failed);
    }
  };
  {
    auto ads = std::make_unique<FailingAds>();
    ads->AddListener(&kept);
    ads->AddListener(&removed);
    ads->AddListener(&kept);  // once is enough
    ads->Show("first");
    ads->RemoveListener(&removed);  // its scene went before the answer came
    EXPECT_TRUE(kept.lines.empty());
    engine::Completions::Drain();
    EXPECT_EQ(kept.lines, (std::vector<std::string>{"error", "first failed"}));
    EXPECT_TRUE(removed.lines.empty());
    ads->Show("second");
  }
  engine::Completions::Drain();  // the client went with its notices queued: they are dropped
  EXPECT_EQ(kept.lines.size(), 2u);
}

}  // namespace
