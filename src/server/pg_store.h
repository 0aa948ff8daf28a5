#pragma once
// The store on PostgreSQL, for many server nodes over one database. The schema is made and
// migrated by the server at start, each migration in a transaction under an advisory lock, so
// that nodes starting together migrate once. Every statement is a constant, prepared once per
// connection, with everything from outside bound as a parameter.
//
// The replay queue is the run table: a worker claims a row with FOR UPDATE SKIP LOCKED and holds
// it on a lease that its node renews while it lives. A node that dies leaves its claims to run
// out, and any node's worker takes them again. Pages are read by keyset on the rank index
// (board, period, score descending, time, run), so the top and the rows around a player cost the
// same at any depth; the player's rank comes from a RankIndex when one is set, else it is counted.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "server/rank_index.h"
#include "server/store.h"

namespace server {

class PgStore final : public Store {
 public:
  struct Options {
    // Connections held open at most; a call waits for one beyond that.
    int maxConnections = 32;
    // How long a claim stands without its node renewing it.
    std::chrono::milliseconds claimLease{10'000};
    // A rank change not yet in the index after this long is put there by any node.
    std::chrono::milliseconds rankRetry{2'000};
  };

  // Connects with a libpq URI (postgresql://...), makes or migrates the schema; nullptr, with the
  // reason in *why, when the database cannot be reached, holds another program's tables, or was
  // made by a newer server.
  static std::unique_ptr<PgStore> Open(const std::string& uri, const Options& options,
                                       std::string* why);
  ~PgStore() override;

  // The rank index to ask and to keep up to date, set once before serving; the store keeps it.
  void SetRanks(std::unique_ptr<RankIndex> ranks);

  // The schema version this server makes.
  static int SchemaVersion();

  bool Healthy() override;
  Status CreatePlayer(const std::string& name, const std::string& name_key,
                      const std::string& token_hash, std::int64_t now_ms,
                      std::int64_t* id) override;
  std::optional<Player> PlayerByToken(const std::string& token_hash) override;
  Submitted SubmitRun(std::int64_t player, const std::string& digest,
                      std::span<const std::uint8_t> record, std::int64_t now_ms) override;
  std::optional<Job> ClaimJob(std::int64_t now_ms) override;
  // Puts back the claims whose lease ran out: their node stopped renewing them. A live node's
  // claims stay with it, whatever claimed_before_ms says.
  int RequeueStale(std::int64_t claimed_before_ms) override;
  bool Requeue(std::int64_t run) override;
  std::optional<RunOutcome> FinishRun(const Job& job, const Finding& finding,
                                      std::int64_t now_ms) override;
  std::optional<RunOutcome> Run(std::int64_t run) override;
  std::int64_t QueueDepth() override;
  std::optional<std::vector<std::uint8_t>> TopRecord(std::int64_t run, const PeriodKeys& keys,
                                                     int limit) override;
  std::optional<BoardPage> Top(const std::string& board, const std::string& period_key,
                               int count) override;
  std::optional<BoardPage> Around(const std::string& board, const std::string& period_key,
                                  std::int64_t player, int count) override;
  std::optional<std::vector<Unlock>> UnlockAchievement(std::int64_t player, const std::string& id,
                                                       std::int64_t now_ms) override;
  std::optional<std::vector<Unlock>> Unlocks(std::int64_t player) override;

  // Every best score, in batches, for making a rank index again.
  bool ForEachBest(const std::function<bool(const std::vector<RankEntry>&)>& batch);
  // Puts into the rank index the changes that waited longer than rankRetry (their node died or
  // the index was out of reach); the number put.
  int PushPendingRanks();

  class Connection;

 private:
  PgStore(std::string uri, const Options& options);
  class Lease;
  Lease Acquire();
  void Renew();
  // The worker is done with the run's claim: it is no longer renewed.
  void LetGo(std::int64_t run);

  std::string uri_;
  Options options_;
  // This node's name on its claims, so that its heartbeat renews only its own.
  std::string node_;
  // The runs this node's workers are replaying now: only their claims are renewed. A claim whose
  // worker gave up on it (the database went away before the finding was written, or before the
  // claim's answer came back) runs out like a dead node's, and is taken again.
  std::mutex held_mutex_;
  std::set<std::int64_t> held_;
  std::unique_ptr<RankIndex> owned_ranks_;
  std::atomic<RankIndex*> ranks_{nullptr};

  std::mutex pool_mutex_;
  std::condition_variable pool_free_;
  std::vector<std::unique_ptr<Connection>> free_;
  int open_ = 0;

  std::mutex stop_mutex_;
  std::condition_variable stop_;
  bool stopping_ = false;
  std::thread heartbeat_;
  std::thread keeper_;
};

}  // namespace server
