// The games service of a build that has none: nobody is signed in, so every call fails, in a
// later frame as a real service would answer.

#include "platform/offline/signed_out_games_service.h"

#include "platform/engine/completions.h"

namespace platform {
namespace {
void Fail(GamesService::Done done) {
  if (done) engine::Completions::Post([done = std::move(done)] { done(false); });
}
}  // namespace

void SignedOutGamesService::Authenticate(bool, Done done) {
  Fail(std::move(done));
}

void SignedOutGamesService::ReportProgress(const std::string&, double, Done done) {
  Fail(std::move(done));
}

void SignedOutGamesService::ReportScore(std::int64_t, const std::string&, Done done) {
  Fail(std::move(done));
}

void SignedOutGamesService::LoadScores(const std::string&, LeaderboardStart, int,
                                       LeaderboardCollection, LeaderboardTimeSpan,
                                       std::function<void(ScorePage)> done) {
  if (done) engine::Completions::Post([done = std::move(done)] { done(ScorePage{}); });
}

void SignedOutGamesService::LoadUsers(const std::vector<std::string>&,
                                      std::function<void(std::vector<UserProfile>)> done) {
  if (done) engine::Completions::Post([done = std::move(done)] { done({}); });
}

}  // namespace platform
