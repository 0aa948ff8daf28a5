#pragma once
// The local games service: the games-service client over the SQLite store in the data folder,
// for a desktop that has no phone games service. The player is the desktop account (a silent
// sign-in) or whoever signs in on the service's sheet under a display name of their own.
//
// Calls return at once and queue a request. The queue is worked on the main thread, from the
// completions drain: requests are applied in the order they were made, and each one's answer is
// posted for the drain of the following frame. A main-thread queue rather than a worker thread:
// a request is one small transaction, a few a minute, and worked this way a script run is the
// same frame for frame on every machine. The window can hold every answer back for a realistic
// delay; scripts never do.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend/local/games_store.h"
#include "platform/games_service.h"
#include "platform/games_service_screens.h"

namespace backend::local {

struct LocalGamesServiceOptions {
  std::string folder;               // the data folder of games.sqlite
  GamesStore::Catalogue catalogue;  // the game's achievements and leaderboards, in screen order
  std::string accountName;          // the desktop account: the silent sign-in's player
  double answerDelaySeconds = 0;    // game time an answer is held back (window only)
  GamesStoreOptions store;
};

class LocalGamesService : public platform::GamesService {
 public:
  // The kinds of request a script can make fail (see platform/service_faults.h).
  static constexpr const char* kFailSignIn = "sign-in";
  static constexpr const char* kFailScore = "score";
  static constexpr const char* kFailAchievement = "achievement";
  static constexpr const char* kFailScoresPage = "scores-page";
  static constexpr const char* kFailProfiles = "profiles";

  explicit LocalGamesService(LocalGamesServiceOptions options);
  ~LocalGamesService() override;

  // The screens the service shows (not owned); without them an interactive sign-in fails and the
  // boards do not open.
  void SetScreens(platform::GamesServiceScreens* screens) { screens_ = screens; }
  // Tells the player about a games file that cannot be used or was replaced: one line. The
  // default writes the line to the log.
  std::function<void(const std::string&)> tellPlayer;
  // The client's own debug lines, once start-up switched them on (default: none).
  std::function<void(const std::string&)> debugLog;

  // --- the client ---
  void Start() override;
  void Authenticate(bool silent, Done done) override;
  void SignOut() override;
  bool IsSignedIn() const override { return player_.has_value(); }
  void ReportProgress(const std::string& achievementId, double progress, Done done) override;
  void ReportScore(std::int64_t score, const std::string& leaderboardId, Done done) override;
  void ShowAchievementsUI() override;
  void ShowLeaderboardUI() override;
  void LoadScores(const std::string& leaderboardId, platform::LeaderboardStart start, int rowCount,
                  platform::LeaderboardCollection collection,
                  platform::LeaderboardTimeSpan timeSpan,
                  std::function<void(platform::ScorePage)> done) override;
  void LoadUsers(const std::vector<std::string>& userIds,
                 std::function<void(std::vector<platform::UserProfile>)> done) override;

  // --- for the script driver and tests: read at once, outside the queue ---
  struct BoardRow {
    std::int64_t rank = 0;
    std::string name;
    std::int64_t score = 0;
  };
  struct Snapshot {
    std::optional<std::string> player;      // the signed-in player's name
    std::vector<std::string> achievements;  // the player's unlocked ids, in unlock order
    std::vector<std::pair<std::string, std::vector<BoardRow>>> boards;  // every board, every row
  };
  Snapshot Inspect();
  // Requests still queued (the sign-in sheet holds the queue while it is open).
  std::size_t pending() const { return queue_.size(); }
  // The engine dropped its completions (a reset): what was queued is dropped with them.
  void DropPending();
  // The store of the current run; null before Start.
  GamesStore* store() { return store_.get(); }

 private:
  struct Request {
    double due = 0;
    std::function<void()> apply;
  };
  void Queue(std::function<void()> apply);
  void SchedulePump();
  void Pump();
  void Debug(const std::string& line) const;
  void CheckStore();
  std::optional<std::string> UserId() const;

  LocalGamesServiceOptions options_;
  platform::GamesServiceScreens* screens_ = nullptr;
  std::unique_ptr<GamesStore> store_;
  std::optional<GamesStore::Player> player_;
  std::deque<Request> queue_;
  bool pumpPosted_ = false;
  bool waiting_ = false;  // the sign-in sheet is open: the queue waits for its answer
  bool debugging_ = false;
  // Bumped by Start and DropPending: answers of an earlier run are not delivered.
  std::uint64_t generation_ = 0;
};

// The desktop account's user name ("player" when the system has none to give).
std::string DesktopAccountName();

}  // namespace backend::local
