#pragma once
// The embedded store: one SQLite file (WAL, synchronous writes), made and migrated by the server
// at start. Connections are pooled, one per thread at a time; writes are serialized in-process
// and each is one IMMEDIATE transaction. Every statement is a constant, prepared once per
// connection, with everything from outside bound.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/store.h"

namespace server {

class SqliteStore final : public Store {
 public:
  // Opens (or makes) the database at path; nullptr, with the reason in *why, when it cannot be
  // opened, is another program's file, or was made by a newer server. ":memory:" gives a private
  // in-memory database (one connection), for tests and fuzzing.
  static std::unique_ptr<SqliteStore> Open(const std::string& path, std::string* why);
  ~SqliteStore() override;

  bool Healthy() override;
  Status CreatePlayer(const std::string& name, const std::string& name_key,
                      const std::string& token_hash, std::int64_t now_ms,
                      std::int64_t* id) override;
  std::optional<Player> PlayerByToken(const std::string& token_hash) override;
  Submitted SubmitRun(std::int64_t player, const std::string& digest,
                      std::span<const std::uint8_t> record, std::int64_t now_ms) override;
  std::optional<Job> ClaimJob(std::int64_t now_ms) override;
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

  class Connection;

 private:
  explicit SqliteStore(std::string path);
  // A connection of the pool for the calling thread, given back when the lease ends.
  class Lease;
  Lease Acquire();

  std::string path_;
  bool memory_ = false;
  std::mutex pool_mutex_;
  std::condition_variable pool_free_;
  std::vector<std::unique_ptr<Connection>> free_;
  int open_ = 0;
  // SQLite has one writer at a time; waiting here is cheaper than its busy loop.
  std::mutex write_mutex_;
};

}  // namespace server
