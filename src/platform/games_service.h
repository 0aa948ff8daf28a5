#pragma once
// The games-service client: sign-in, achievements, leaderboards and the service's own screens.
// The game talks to this interface only; which backend stands behind it is chosen at start.
// Every answer arrives later, on the main thread, through engine::Completions: never inside
// the call that asked for it.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// One row of a page of leaderboard scores.
struct ScoreEntry {
  std::int64_t rank = 0;  // 1 is the best
  std::string playerName;
  std::int64_t score = 0;
};

enum class LeaderboardSpan { Daily, Weekly, AllTime };

struct ScorePage {
  std::vector<ScoreEntry> rows;
  bool ok = false;  // false: the page could not be loaded (not signed in, no network, ...)
};

class GamesService {
 public:
  using Done = std::function<void(bool ok)>;

  virtual ~GamesService() = default;

  // Sign-in: silent (no screen, at start) or interactive (the service's own sheet may show).
  virtual void SignIn(bool interactive, Done done) = 0;
  virtual void SignOut() = 0;
  virtual bool IsSignedIn() const = 0;

  virtual void UnlockAchievement(const std::string& achievementId, Done done) = 0;
  virtual void ReportScore(std::int64_t score, const std::string& leaderboardId, Done done) = 0;
  // A page of up to `rows` scores around the top of the board.
  virtual void LoadScores(const std::string& leaderboardId, LeaderboardSpan span, int rows,
                          std::function<void(ScorePage)> done) = 0;

  // The service's own screens (drawn on the overlay).
  virtual void ShowAchievements() = 0;
  virtual void ShowLeaderboards() = 0;

  // The client the game uses; the backend chosen at start (nobody signed in until one is set).
  static GamesService& Get();
  // Installs `client` (not owned; it must outlive its use), or the default again with null.
  static void Set(GamesService* client);
};

}  // namespace platform
