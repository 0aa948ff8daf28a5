#include "server/redis_ranks.h"

#include <sys/time.h>

#include <chrono>
#include <cstdio>
#include <random>

#include "server/log.h"

namespace server {
namespace {

constexpr const char* kMarker = "pinpick:ranks:ready";
constexpr const char* kLock = "pinpick:ranks:rebuilding";
// How long the rebuilding node's lock stands without being renewed (it is, with every batch).
constexpr const char* kLockMs = "30000";
// A period's set outlives its period by a day: nodes whose clocks differ still find it.
constexpr std::int64_t kKeepMs = 86'400'000;

std::int64_t RealNowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// When a period of this key ends, in ms since 1970; 0 for the one that never does ("all").
std::int64_t PeriodEndMs(const std::string& key) {
  int y = 0;
  unsigned m = 0, d = 0;
  int days = 0;
  if (key.rfind("day-", 0) == 0 && std::sscanf(key.c_str() + 4, "%d-%u-%u", &y, &m, &d) == 3)
    days = 1;
  else if (key.rfind("week-", 0) == 0 && std::sscanf(key.c_str() + 5, "%d-%u-%u", &y, &m, &d) == 3)
    days = 7;
  else
    return 0;
  const std::chrono::sys_days start{std::chrono::year{y} / std::chrono::month{m} /
                                    std::chrono::day{d}};
  return (start + std::chrono::days{days}).time_since_epoch().count() * 86'400'000;
}

std::string CellText(RankCell cell) {
  // Exact: the packed number is a whole number below 2^53.
  return std::to_string(cell.Packed());
}

bool ParseUrl(const std::string& url, std::string* host, int* port, int* db) {
  constexpr std::string_view kScheme = "redis://";
  if (url.rfind(kScheme, 0) != 0) return false;
  std::string rest = url.substr(kScheme.size());
  *db = 0;
  if (const auto slash = rest.find('/'); slash != std::string::npos) {
    const std::string digits = rest.substr(slash + 1);
    if (digits.empty() || digits.size() > 2 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
      return false;
    *db = std::stoi(digits);
    rest.resize(slash);
  }
  if (rest.find('@') != std::string::npos) return false;
  *port = 6379;
  if (const auto colon = rest.rfind(':'); colon != std::string::npos) {
    const std::string digits = rest.substr(colon + 1);
    if (digits.empty() || digits.size() > 5 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
      return false;
    *port = std::stoi(digits);
    rest.resize(colon);
  }
  *host = rest.empty() ? "127.0.0.1" : rest;
  return *port > 0 && *port <= 65535;
}

}  // namespace

// One reply, owned.
class RedisRanks::Reply {
 public:
  explicit Reply(redisReply* r) : r_(r) {}
  bool error() const { return !r_ || r_->type == REDIS_REPLY_ERROR; }
  bool nil() const { return r_ && r_->type == REDIS_REPLY_NIL; }
  std::int64_t integer() const { return r_ && r_->type == REDIS_REPLY_INTEGER ? r_->integer : 0; }
  std::string text() const {
    return r_ && (r_->type == REDIS_REPLY_STRING || r_->type == REDIS_REPLY_STATUS ||
                  r_->type == REDIS_REPLY_ERROR)
               ? std::string(r_->str, r_->len)
               : std::string();
  }

 private:
  struct Free {
    void operator()(redisReply* r) const { freeReplyObject(r); }
  };
  std::unique_ptr<redisReply, Free> r_;
};

RedisRanks::RedisRanks(std::string host, int port, int db, const Clock& clock)
    : host_(std::move(host)), port_(port), db_(db), clock_(clock) {
  std::random_device random;
  char name[24];
  std::snprintf(name, sizeof name, "%08x%08x", random(), random());
  node_ = name;
}

RedisRanks::~RedisRanks() = default;

std::unique_ptr<RedisRanks> RedisRanks::Open(const std::string& url, const Clock& clock,
                                             std::string* why) {
  std::string host;
  int port = 0, db = 0;
  if (!ParseUrl(url, &host, &port, &db)) {
    if (why) *why = "--ranks takes redis://HOST:PORT[/DB]";
    return nullptr;
  }
  std::unique_ptr<RedisRanks> ranks(new RedisRanks(host, port, db, clock));
  auto replies = ranks->Pipeline({{"PING"}});
  if (replies.empty() || replies[0].error()) {
    if (why) *why = "cannot reach Redis at " + host + ":" + std::to_string(port);
    return nullptr;
  }
  return ranks;
}

std::string RedisRanks::SetKey(const std::string& board, const std::string& period) {
  return "pinpick:rank:" + board + ":" + period;
}

const char* RedisRanks::MarkerKey() {
  return kMarker;
}

RedisRanks::Context RedisRanks::Take() {
  {
    std::lock_guard lock(mutex_);
    if (!free_.empty()) {
      Context c = std::move(free_.back());
      free_.pop_back();
      return c;
    }
  }
  const timeval connect{1, 0};
  Context c(redisConnectWithTimeout(host_.c_str(), port_, connect));
  if (!c || c->err) return nullptr;
  const timeval command{2, 0};
  redisSetTimeout(c.get(), command);
  if (db_ != 0) {
    const std::string db = std::to_string(db_);
    const char* argv[] = {"SELECT", db.c_str()};
    const size_t lengths[] = {6, db.size()};
    Reply r(static_cast<redisReply*>(redisCommandArgv(c.get(), 2, argv, lengths)));
    if (r.error()) return nullptr;
  }
  return c;
}

void RedisRanks::Give(Context c) {
  if (!c || c->err) return;
  std::lock_guard lock(mutex_);
  free_.push_back(std::move(c));
}

std::vector<RedisRanks::Reply> RedisRanks::Pipeline(
    const std::vector<std::vector<std::string>>& commands) {
  Context c = Take();
  if (!c) return {};
  // Every argument goes as its own bulk string: nothing is ever formatted into a command.
  std::vector<const char*> argv;
  std::vector<size_t> lengths;
  for (const auto& command : commands) {
    argv.clear();
    lengths.clear();
    for (const auto& arg : command) {
      argv.push_back(arg.data());
      lengths.push_back(arg.size());
    }
    if (redisAppendCommandArgv(c.get(), static_cast<int>(argv.size()), argv.data(),
                               lengths.data()) != REDIS_OK)
      return {};
  }
  std::vector<Reply> replies;
  replies.reserve(commands.size());
  for (std::size_t i = 0; i < commands.size(); ++i) {
    void* reply = nullptr;
    if (redisGetReply(c.get(), &reply) != REDIS_OK) {
      if (reply) freeReplyObject(reply);
      return {};
    }
    replies.emplace_back(static_cast<redisReply*>(reply));
  }
  Give(std::move(c));
  return replies;
}

std::optional<RankIndex::Ahead> RedisRanks::CountAhead(const std::string& board,
                                                       const std::string& period, RankCell cell) {
  if (rebuilding_.load()) return std::nullopt;
  // A period over for good has no set (see Put): the store counts its rows.
  const std::int64_t end = PeriodEndMs(period);
  if (end != 0 && end + kKeepMs <= clock_.NowMs()) return std::nullopt;
  const std::string key = SetKey(board, period);
  // Strictly above the cell: its own players are the store's to order.
  std::string above = "(";
  above += CellText(cell);
  auto r = Pipeline({{"GET", kMarker}, {"ZCOUNT", key, above, "+inf"}, {"ZCARD", key}});
  if (r.size() != 3 || r[0].error() || r[0].nil() || r[1].error() || r[2].error())
    return std::nullopt;
  return Ahead{r[1].integer(), r[2].integer()};
}

bool RedisRanks::Put(const std::vector<RankEntry>& entries) {
  const std::int64_t now = clock_.NowMs();
  const std::int64_t real_now = RealNowMs();
  std::vector<std::vector<std::string>> commands;
  commands.reserve(entries.size() * 2);
  for (const RankEntry& e : entries) {
    const std::int64_t end = PeriodEndMs(e.period);
    // A period over for good is asked of nobody: its set is not made again.
    if (end != 0 && end + kKeepMs <= now) continue;
    const std::string key = SetKey(e.board, e.period);
    commands.push_back({"ZADD", key, "GT", CellText(RankCell::Of(e.score, e.scoredAtMs)),
                        std::to_string(e.player)});
    // The period's end on the server's clock, said on Redis's.
    if (end != 0)
      commands.push_back(
          {"EXPIREAT", key, std::to_string((real_now + end + kKeepMs - now) / 1000)});
  }
  if (commands.empty()) return true;
  auto replies = Pipeline(commands);
  if (replies.size() != commands.size()) return false;
  for (const Reply& r : replies)
    if (r.error()) {
      log::Error("ranks.put", {{"error", r.text()}});
      return false;
    }
  return true;
}

void RedisRanks::Maintain(const Source& source) {
  auto marker = Pipeline({{"GET", kMarker}});
  if (marker.size() != 1 || marker[0].error()) return;  // out of reach: the store counts
  if (!marker[0].nil()) return;
  // Lost or emptied: one node fills the sets again.
  auto lock = Pipeline({{"SET", kLock, node_, "NX", "PX", kLockMs}});
  if (lock.size() != 1 || lock[0].text() != "OK") return;
  rebuilding_ = true;
  const auto start = std::chrono::steady_clock::now();
  std::int64_t count = 0;
  const bool done = source([&](const std::vector<RankEntry>& batch) {
    count += static_cast<std::int64_t>(batch.size());
    auto renewed = Pipeline({{"PEXPIRE", kLock, kLockMs}});
    return Put(batch) && renewed.size() == 1 && renewed[0].integer() == 1;
  });
  // Scores that landed while the sets were filled are in them as well: ZADD GT keeps the best
  // whatever the order. Only now do the sets hold every best.
  if (done) {
    std::random_device random;
    Pipeline({{"SET", kMarker, std::to_string(random())}, {"DEL", kLock}});
    log::Info(
        "ranks.rebuilt",
        {{"scores", count},
         {"ms", std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count()}});
  } else {
    Pipeline({{"DEL", kLock}});
    log::Error("ranks.rebuild", {{"scores", count}});
  }
  rebuilding_ = false;
}

}  // namespace server
