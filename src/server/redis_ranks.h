#pragma once
// Ranks in Redis: every board and period a sorted set whose members are player ids and whose
// scores are rank cells (see rank_index.h), kept with ZADD GT so that a lower cell never replaces
// a player's best. Day and week sets expire by themselves once their period is over.
//
// The sets are a copy of the store's bests. A marker key tells that they hold all of them: when
// Redis was emptied or lost, the marker is gone, the store counts for itself, and one node (under
// a lock key) fills the sets again from the store before it sets the marker anew. Run Redis
// without persistence: a restart then always comes back empty, never behind.

#include <hiredis/hiredis.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/clock.h"
#include "server/rank_index.h"

namespace server {

class RedisRanks final : public RankIndex {
 public:
  // url: redis://HOST:PORT[/DB]. The clock is the server's (the one its periods follow). Fails,
  // with the reason in *why, for a URL of another form or a Redis that does not answer.
  static std::unique_ptr<RedisRanks> Open(const std::string& url, const Clock& clock,
                                          std::string* why);
  ~RedisRanks() override;

  std::optional<Ahead> CountAhead(const std::string& board, const std::string& period,
                                  RankCell cell) override;
  bool Put(const std::vector<RankEntry>& entries) override;
  void Maintain(const Source& source) override;

  // The key of a board's set in one period, and the marker's.
  static std::string SetKey(const std::string& board, const std::string& period);
  static const char* MarkerKey();

  class Reply;

 private:
  RedisRanks(std::string host, int port, int db, const Clock& clock);
  struct ContextFree {
    void operator()(redisContext* c) const { redisFree(c); }
  };
  using Context = std::unique_ptr<redisContext, ContextFree>;
  Context Take();
  void Give(Context c);
  // Sends the commands in one round trip; the replies in order, or none when the connection
  // failed.
  std::vector<Reply> Pipeline(const std::vector<std::vector<std::string>>& commands);

  std::string host_;
  int port_;
  int db_;
  const Clock& clock_;
  std::string node_;
  std::mutex mutex_;
  std::vector<Context> free_;
  std::atomic<bool> rebuilding_{false};
};

}  // namespace server
