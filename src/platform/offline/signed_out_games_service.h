#pragma once
// The games service of a build without one (the default client).

#include "platform/games_service.h"

namespace platform {

// The backend of a build without a games service: nobody is ever signed in, so every call
// that needs a player completes with a failure, and the screens never show.
class SignedOutGamesService : public GamesService {
 public:
  void SignIn(bool interactive, Done done) override;
  void SignOut() override {}
  bool IsSignedIn() const override { return false; }
  void UnlockAchievement(const std::string& achievementId, Done done) override;
  void ReportScore(std::int64_t score, const std::string& leaderboardId, Done done) override;
  void LoadScores(const std::string& leaderboardId, LeaderboardSpan span, int rows,
                  std::function<void(ScorePage)> done) override;
  void ShowAchievements() override {}
  void ShowLeaderboards() override {}
};

}  // namespace platform
