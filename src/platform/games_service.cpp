#include "platform/games_service.h"

#include <utility>

#include "platform/engine/completions.h"

namespace platform {
namespace {

// The client until a backend is set: nobody is ever signed in, so every call that needs a player
// fails, in a later frame as a real service would answer, and the screens never show.
class SignedOut : public GamesService {
 public:
  void Start() override {}
  void Authenticate(bool, Done done) override { Fail(std::move(done)); }
  void SignOut() override {}
  bool IsSignedIn() const override { return false; }
  void ReportProgress(const std::string&, double, Done done) override { Fail(std::move(done)); }
  void ReportScore(std::int64_t, const std::string&, Done done) override { Fail(std::move(done)); }
  void ShowAchievementsUI() override {}
  void ShowLeaderboardUI() override {}
  void LoadScores(const std::string&, LeaderboardStart, int, LeaderboardCollection,
                  LeaderboardTimeSpan, std::function<void(ScorePage)> done) override {
    if (done) engine::Completions::Post([done = std::move(done)] { done(ScorePage{}); });
  }
  void LoadUsers(const std::vector<std::string>&,
                 std::function<void(std::vector<UserProfile>)> done) override {
    if (done) engine::Completions::Post([done = std::move(done)] { done({}); });
  }

 private:
  static void Fail(Done done) {
    if (done) engine::Completions::Post([done = std::move(done)] { done(false); });
  }
};

GamesService* g_client = nullptr;

}  // namespace

GamesService& GamesService::Get() {
  static SignedOut signed_out;
  return g_client ? *g_client : signed_out;
}

void GamesService::Set(GamesService* client) {
  g_client = client;
}

}  // namespace platform
