#pragma once
// The local games service's data: players, their unlocked achievements and every leaderboard's
// best score per player, kept in "games.sqlite" in the data folder.
//
// Each call has done its work when it returns: a write waits for the disk, and for up to the busy
// timeout when another program holds the file, so a client that must not stall a frame calls it
// from a worker. Calls may come from any thread, from several at once: they are serialized. The
// client decides when a result is delivered. Failures come back as values and are logged;
// nothing throws.

#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace backend::local {

struct GamesStoreOptions {
  // How long a call waits for another program that holds the file before it gives up.
  int busyTimeoutMs = 1000;
};

class GamesStore {
 public:
  static constexpr const char* kFileName = "games.sqlite";

  // What opening the file came to. The reason is one line the player can be shown.
  struct OpenOutcome {
    enum class Kind {
      kOpened,       // the file was there and sound, or there was none and a new one was made
      kReplaced,     // the file was not a database or was damaged: it was moved aside to movedTo
                     // and a new one was made
      kUnavailable,  // the file could not be opened, or is another program's database, and is
                     // left as it is; the store is unusable
    };
    Kind kind = Kind::kUnavailable;
    std::string path;     // folder/games.sqlite
    std::string movedTo;  // kReplaced only
    std::string reason;   // kReplaced and kUnavailable
  };

  // The identifiers the service knows. Anything else is refused, as a real service refuses an
  // identifier that is not configured for the game.
  struct Catalogue {
    std::vector<std::string> achievements;
    std::vector<std::string> leaderboards;
  };

  using Options = GamesStoreOptions;

  enum class Status {
    kOk,
    kUnavailable,  // the store has no database (see outcome())
    kUnknownId,    // an achievement, leaderboard or user id that does not exist
    kBadName,      // a display name that is empty (after trimming) or no name by the rule for
                   // names (engine::utf8::CheckName)
    kFailed,       // the database refused; the reason is in the log
  };

  template <class T>
  struct Result {
    Status status = Status::kFailed;
    T value{};
    bool ok() const { return status == Status::kOk; }
  };

  // User ids are short decimal strings given out by the store; a display name is what the player
  // typed, trimmed of surrounding white space.
  struct Player {
    std::string userId;
    std::string displayName;
    bool signedOut = false;  // the player signed out and has not signed in since
  };

  struct Unlock {
    std::string achievementId;
    std::uint64_t unlockedAt = 0;  // wall-clock ticks (100 ns since 0001-01-01, local time)
  };

  // One row of a leaderboard. Ranks run 1, 2, 3 ... with no two alike: higher scores first, and
  // of equal scores the one reported earlier.
  struct Entry {
    std::int64_t score = 0;
    std::string userId;
    std::int64_t rank = 0;
    std::uint64_t scoredAt = 0;  // wall-clock ticks of the report that set this best score
  };

  enum class PageStart { kTopScores, kPlayerCentered };

  struct Page {
    std::vector<Entry> entries;   // in rank order
    std::optional<Entry> player;  // the asking player's own row, when they have a score
    std::int64_t total = 0;       // players with a score on the board
  };

  struct Profile {
    std::string userId;
    std::string displayName;
  };

  // Opens folder/games.sqlite, making it when there is none. Only a database of this game's is
  // written (it carries the game's application id, or is one an earlier game made before the id:
  // then it is given the id); another is left byte for byte as it is. Always gives a store; when
  // the outcome is kUnavailable every operation answers Status::kUnavailable.
  GamesStore(const std::string& folder, Catalogue catalogue, Options options = {});
  ~GamesStore();
  GamesStore(const GamesStore&) = delete;
  GamesStore& operator=(const GamesStore&) = delete;

  OpenOutcome outcome() const;
  // A database found damaged during an operation is moved aside and replaced like one found at
  // opening; the new outcome is handed out once here, so that the player can be told.
  std::optional<OpenOutcome> TakeReopened();
  // Why the last call that came back kFailed was refused, in one line the player can be shown
  // ("the disk is full"), handed out once; empty when there is none, or when the refusal was
  // damage (TakeReopened tells of that).
  std::string TakeFailure();
  // How long a call waits from now on for another program that holds the file.
  void SetBusyTimeout(int ms);

  // The player of a display name, made on first use. A new player is signed in.
  Result<Player> EnsurePlayer(std::string_view displayName);
  // Remembers that the player signed out (a silent sign-in should then fail) or signed in again.
  Status SetSignedOut(const std::string& userId, bool signedOut);
  // The player who signed in last on this file (none before the first sign-in), and the call that
  // remembers one.
  Result<std::optional<Player>> LastPlayer();
  Status SetLastPlayer(const std::string& userId);

  // Unlocks an achievement; true when this call unlocked it. Unlocking it again keeps the time
  // of the first unlock.
  Result<bool> UnlockAchievement(const std::string& userId, const std::string& achievementId);
  // The player's unlocked achievements, in the order they were unlocked.
  Result<std::vector<Unlock>> Achievements(const std::string& userId);

  // Records a score; true when it is the player's new best on the board. A score that is not
  // higher than the best leaves the best (and its time) as it was.
  Result<bool> ReportScore(const std::string& userId, const std::string& leaderboardId,
                           std::int64_t score);
  // At most rowCount rows of a board: from rank 1, or centred on the player's rank (the player in
  // the middle row, the earlier one of two for an even count). Near the top or the bottom of the
  // board the page holds the rows that exist in that window; a player-centred page of a player
  // without a score is empty. userId may be empty (no player row then).
  Result<Page> LoadScores(const std::string& leaderboardId, const std::string& userId,
                          PageStart start, int rowCount);

  // The profiles of the ids in the order asked; an empty or unknown id has none.
  Result<std::vector<Profile>> LoadProfiles(std::span<const std::string> userIds);

 private:
  struct Opened;
  static Opened Open(const std::string& folder, const Options& options);
  // Runs an operation under the lock, on an open database; reopens after damage it found.
  template <class F>
  auto Serialized(F&& operation) -> decltype(operation());
  // Logs a refusal of the database and returns kFailed; damage is noted for ReopenIfDamaged.
  Status Fail(int rc, const char* what);
  void ReopenIfDamaged();
  int FindPlayer(std::int64_t key, bool* found);

  const std::string folder_;
  const Options options_;
  std::set<std::string, std::less<>> achievements_;
  std::set<std::string, std::less<>> leaderboards_;

  mutable std::mutex mutex_;
  sqlite3* db_ = nullptr;
  OpenOutcome outcome_;
  bool damaged_ = false;
  std::optional<OpenOutcome> reopened_;
  std::string failure_;
};

}  // namespace backend::local
