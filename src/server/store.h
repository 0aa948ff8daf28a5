#pragma once
// The server's store of record: players, runs (which are also the replay queue), best scores per
// board and period, and achievements. One small interface, so that another database can stand
// beside the embedded SQLite one. Every call is one transaction; failures come back as values.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "server/clock.h"

namespace server {

struct Player {
  std::int64_t id = 0;
  std::string name;
};

// A run as the store keeps it once it is done, or pending while it waits for its replay.
struct Standing {
  bool newBest = false;
  std::int64_t rank = 0;
  std::int64_t players = 0;
};

struct RunOutcome {
  enum class State { kPending, kAccepted, kRefused };
  State state = State::kPending;
  std::int64_t run = 0;
  std::int64_t player = 0;
  std::string reason;   // kRefused
  std::string message;  // kRefused
  std::int64_t score = 0;
  std::string board;  // kAccepted; empty for a win on a chest without a board
  // kAccepted with a board: the player's standing in each period after the run.
  std::optional<Standing> all, week, day;
};

// What a replay worker found, as the store records it.
struct Finding {
  enum class Kind {
    kWin,      // a verified win: counts for the boards and the wins
    kNotAWin,  // a verified run that failed or was left: kept, ranks nowhere
    kRefused,  // not verified: the record is dropped, the digest kept
  };
  Kind kind = Kind::kRefused;
  std::string reason;  // kRefused
  std::string message;
  std::int64_t score = 0;
  std::string board;
  std::string replayDigest;  // kWin, kNotAWin

  static Finding Refused(std::string reason, std::string message) {
    Finding f;
    f.reason = std::move(reason);
    f.message = std::move(message);
    return f;
  }
};

struct Job {
  std::int64_t run = 0;
  std::int64_t player = 0;
  std::int64_t postedAtMs = 0;
  std::vector<std::uint8_t> record;
};

struct BoardRow {
  std::int64_t rank = 0;
  std::int64_t player = 0;
  std::string name;
  std::int64_t score = 0;
  std::int64_t run = 0;
};

struct BoardPage {
  std::int64_t players = 0;
  std::vector<BoardRow> rows;
  std::optional<BoardRow> me;  // Around only, when the player has a score
};

struct Unlock {
  std::string id;
  std::int64_t atMs = 0;
};

class Store {
 public:
  enum class Status { kOk, kTaken, kNotFound, kFailed };

  virtual ~Store() = default;

  // Whether the store answers at all (for /health).
  virtual bool Healthy() = 0;

  // A new player with a name unique by its folded key, known by the hash of their token.
  virtual Status CreatePlayer(const std::string& name, const std::string& name_key,
                              const std::string& token_hash, std::int64_t now_ms,
                              std::int64_t* id) = 0;
  virtual std::optional<Player> PlayerByToken(const std::string& token_hash) = 0;

  // Queues a record for replay, or finds the run of the same digest posted before (created false).
  struct Submitted {
    Status status = Status::kFailed;
    std::int64_t run = 0;
    std::int64_t owner = 0;  // the player who posted it first
    bool created = false;
  };
  virtual Submitted SubmitRun(std::int64_t player, const std::string& digest,
                              std::span<const std::uint8_t> record, std::int64_t now_ms) = 0;
  // Takes the oldest queued run for a worker; nullopt when none waits. One statement that marks
  // the row claimed, so that workers of several servers on one database (with row locks that
  // skip what another holds) never take the same run.
  virtual std::optional<Job> ClaimJob(std::int64_t now_ms) = 0;
  // Puts back every run claimed before claimed_before_ms and not finished (a worker that died).
  virtual int RequeueStale(std::int64_t claimed_before_ms) = 0;
  // Puts back one claimed run whose replay could not be run at all (its worker is down).
  virtual bool Requeue(std::int64_t run) = 0;
  // Records what the replay found, updates the boards of the periods the run was posted in and
  // the server's achievements, in one transaction. A run finished already keeps its outcome.
  virtual std::optional<RunOutcome> FinishRun(const Job& job, const Finding& finding,
                                              std::int64_t now_ms) = 0;
  virtual std::optional<RunOutcome> Run(std::int64_t run) = 0;
  virtual std::int64_t QueueDepth() = 0;

  // A verified run's record, when the run stands in the top `limit` of a board in a period of
  // `keys` (the current ones).
  virtual std::optional<std::vector<std::uint8_t>> TopRecord(std::int64_t run,
                                                             const PeriodKeys& keys, int limit) = 0;

  // The top `count` rows of a board in one period.
  virtual std::optional<BoardPage> Top(const std::string& board, const std::string& period_key,
                                       int count) = 0;
  // The `count` rows around the player (their row with (count - 1) / 2 above where there are
  // that many), or the top rows when the player has no score there.
  virtual std::optional<BoardPage> Around(const std::string& board, const std::string& period_key,
                                          std::int64_t player, int count) = 0;

  // Unlocks an achievement (again keeps the first time); the player's unlocks in unlock order.
  virtual std::optional<std::vector<Unlock>> UnlockAchievement(std::int64_t player,
                                                               const std::string& id,
                                                               std::int64_t now_ms) = 0;
  virtual std::optional<std::vector<Unlock>> Unlocks(std::int64_t player) = 0;
};

}  // namespace server
