#pragma once
// The games-service client: sign-in, achievements, leaderboards and the service's own screens.
// The game talks to this interface only; which backend stands behind it is chosen at start.
// Every call returns at once; requests are applied in the order they were made, and every answer
// arrives later, on the main thread, through engine::Completions: never inside the call that
// asked for it.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// Where a page of scores starts.
enum class LeaderboardStart {
  TopScores,       // from rank 1
  PlayerCentered,  // around the signed-in player's own rank
};
enum class LeaderboardCollection { Public };
enum class LeaderboardTimeSpan { AllTime };

// One row of a page of leaderboard scores.
struct ScoreEntry {
  std::string formattedValue;  // the score as the service shows it (plain digits here)
  std::string userId;
  std::int64_t rank = 0;  // 1 is the best
};

struct ScorePage {
  std::vector<ScoreEntry> entries;  // in rank order; may hold fewer rows than asked
  bool ok = false;  // false: the page could not be loaded (not signed in, no network, ...)
};

struct UserProfile {
  std::string userId;
  std::string userName;
};

class GamesService {
 public:
  using Done = std::function<void(bool ok)>;

  virtual ~GamesService() = default;

  // Start-up with the default configuration: activates the client as the game's games service
  // and switches its debug logging on. Before any other call.
  virtual void Start() = 0;

  // Sign-in: silent (no screen, as at start) or interactive (the service's own sheet may show).
  // `done` runs once with true for a signed-in player.
  virtual void Authenticate(bool silent, Done done) = 0;
  // Afterwards IsSignedIn() is false.
  virtual void SignOut() = 0;
  virtual bool IsSignedIn() const = 0;

  // Progress 100 unlocks the achievement.
  virtual void ReportProgress(const std::string& achievementId, double progress, Done done) = 0;
  virtual void ReportScore(std::int64_t score, const std::string& leaderboardId, Done done) = 0;

  // The service's own screens (drawn on the overlay); nothing happens without a player.
  virtual void ShowAchievementsUI() = 0;
  // Every leaderboard.
  virtual void ShowLeaderboardUI() = 0;

  // At most `rowCount` entries of a board, in rank order.
  virtual void LoadScores(const std::string& leaderboardId, LeaderboardStart start, int rowCount,
                          LeaderboardCollection collection, LeaderboardTimeSpan timeSpan,
                          std::function<void(ScorePage)> done) = 0;
  // One profile per id that has one, in the order asked; an empty or unknown id has none.
  virtual void LoadUsers(const std::vector<std::string>& userIds,
                         std::function<void(std::vector<UserProfile>)> done) = 0;

  // A lock that just ended, as its run record (every chest type, won or not). A service that
  // verifies scores by replaying runs takes it: a score reported in the same frame is this run's
  // and reaches a board only through it. Others need nothing of it.
  virtual void SubmitRun(const std::vector<std::uint8_t>& record) { (void)record; }

  // The client the game uses; the backend chosen at start (nobody signed in until one is set).
  static GamesService& Get();
  // Installs `client` (not owned; it must outlive its use), or the default again with null.
  static void Set(GamesService* client);
};

}  // namespace platform
