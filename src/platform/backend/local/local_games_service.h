#pragma once
// The local games service: the games-service client over the SQLite store in the data folder,
// for a desktop that has no phone games service. The player is whoever signs in on the service's
// sheet under a display name of their own; a silent sign-in signs in the one who signed in last
// on the data folder (at first, the desktop account), unless they signed out.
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
#include "platform/service_faults.h"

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
  static constexpr const char* kFailSignIn = platform::games_faults::kSignIn;
  static constexpr const char* kFailScore = platform::games_faults::kScore;
  static constexpr const char* kFailAchievement = platform::games_faults::kAchievement;
  static constexpr const char* kFailScoresPage = platform::games_faults::kScoresPage;
  static constexpr const char* kFailProfiles = platform::games_faults::kProfiles;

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
  // The program ends (or starts again): the queued writes (scores, unlocks, a sign-out, one that
  // could not be written before) are made now, in order, for at most `maxSeconds`, and everything
  // else is dropped. Nobody is left to hear the answers.
  void FinishWrites(double maxSeconds);
  // The store of the current run; null before Start.
  GamesStore* store() { return store_.get(); }

 private:
  struct Request {
    double due = 0;
    bool write = false;  // made even when the program ends
    std::function<void()> apply;
  };
  // Who asked: the player signed in then, on the file of that time.
  struct Caller {
    std::optional<std::string> userId;
    std::uint64_t file = 0;
  };
  void Queue(std::function<void()> apply, bool write = false);
  void SchedulePump();
  void Pump();
  void Apply(Request& request);
  void Debug(const std::string& line) const;
  void CheckStore();
  Caller Asking() const;
  std::optional<std::string> UserIdOf(const Caller& caller) const;
  // A write the store refused (a read-only folder, a full disk, a file held by another program):
  // the player hears of it once, as of a save that failed, until a write gets through again.
  void Wrote(GamesStore::Status status);
  void RetrySignOut();
  std::string SuggestedName();
  template <class F, class... A>
  void Reply(F done, A... args);

  LocalGamesServiceOptions options_;
  platform::GamesServiceScreens* screens_ = nullptr;
  std::unique_ptr<GamesStore> store_;
  std::optional<GamesStore::Player> player_;
  std::deque<Request> queue_;
  bool pumpPosted_ = false;
  bool waiting_ = false;  // the sign-in sheet is open: the queue waits for its answer
  bool debugging_ = false;
  bool answering_ = true;  // false while the last writes are made at the end
  bool toldWriteFailure_ = false;
  // A sign-out that could not be written: it holds for the rest of the run and is written with
  // the next write that gets through, or at the end.
  std::optional<std::string> signedOutUnwritten_;
  // Bumped each time the file is replaced; fileCarried_[n] is the user id that the player signed
  // in on file n was signed in again under on file n + 1 (empty: nobody was).
  std::uint64_t file_ = 0;
  std::vector<std::pair<std::string, std::string>> fileCarried_;
  // Bumped by Start and DropPending: answers of an earlier run are not delivered.
  std::uint64_t generation_ = 0;
};

// The desktop account's user name ("player" when the system has none to give).
std::string DesktopAccountName();

}  // namespace backend::local
