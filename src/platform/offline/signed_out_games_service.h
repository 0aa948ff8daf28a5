#pragma once
// The games service of a build without one (the default client).

#include "platform/games_service.h"

namespace platform {

// The backend of a build without a games service: nobody is ever signed in, so every call
// that needs a player completes with a failure, and the screens never show.
class SignedOutGamesService : public GamesService {
 public:
  void Start() override {}
  void Authenticate(bool silent, Done done) override;
  void SignOut() override {}
  bool IsSignedIn() const override { return false; }
  void ReportProgress(const std::string& achievementId, double progress, Done done) override;
  void ReportScore(std::int64_t score, const std::string& leaderboardId, Done done) override;
  void ShowAchievementsUI() override {}
  void ShowLeaderboardUI() override {}
  void LoadScores(const std::string& leaderboardId, LeaderboardStart start, int rowCount,
                  LeaderboardCollection collection, LeaderboardTimeSpan timeSpan,
                  std::function<void(ScorePage)> done) override;
  void LoadUsers(const std::vector<std::string>& userIds,
                 std::function<void(std::vector<UserProfile>)> done) override;
};

}  // namespace platform
