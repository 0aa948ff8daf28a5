#include "platform/backend/net/net_games_service.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <nlohmann/json.hpp>
#include <utility>

#ifdef __EMSCRIPTEN__
#include "platform/backend/net/main_loop_queue.h"
#else
#include "platform/backend/net/worker.h"
#endif
#include "platform/engine/completions.h"
#include "platform/engine/log.h"
#include "platform/service_faults.h"

namespace backend::net {
namespace {

using Json = nlohmann::json;
using platform::ScorePage;
using platform::UserProfile;

// Waits between tries of a server that did not answer: doubled from the first to the last.
constexpr double kFirstBackoffSeconds = 1;
constexpr double kLastBackoffSeconds = 60;
// A replay that the server has not finished when it answers is asked after again, this often,
// this many times, before the run waits for the next pass of the outbox.
constexpr double kPollSeconds = 0.5;
constexpr int kPolls = 20;
// Rows of each board on the leaderboards screen, and the most a page may ask for (the server's).
constexpr int kScreenRows = 10;
constexpr int kMaxPageRows = 100;
// What the server's outcomes are remembered by (their outbox item), for a caller that asks
// after the idle pass already sent its item.
constexpr std::size_t kSettledKept = 64;

// The periods of a board, as the server names them and the screen's tabs read.
struct Period {
  const char* query;
  const char* label;
};
constexpr std::array<Period, 3> kPeriods{
    {{"day", "today"}, {"week", "this week"}, {"all", "all time"}}};

double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Percent-escapes all but the unreserved characters, for a path part or a query value.
std::string Escape(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

Json Parse(const std::string& body) {
  Json j = Json::parse(body, nullptr, false);
  return j.is_discarded() ? Json() : j;
}

std::optional<std::int64_t> Int(const Json& j, const char* key) {
  if (!j.is_object()) return std::nullopt;
  auto it = j.find(key);
  if (it == j.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<std::int64_t>();
}

std::string Str(const Json& j, const char* key) {
  if (!j.is_object()) return {};
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// "2024-05-08T12:34:56Z" as wall-clock ticks (100 ns since 0001-01-01); 0 when it is not one.
std::uint64_t TicksOfIso(const std::string& s) {
  if (s.size() != 20 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' ||
      s[16] != ':' || s[19] != 'Z')
    return 0;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18})
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return 0;
  auto num = [&](std::size_t at, std::size_t n) { return std::stoi(s.substr(at, n)); };
  int y = num(0, 4);
  const int mo = num(5, 2), d = num(8, 2), h = num(11, 2), mi = num(14, 2), sec = num(17, 2);
  if (y < 1 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || sec > 60) return 0;
  // Days since 1970-01-01 of a civil date, then from 0001-01-01.
  y -= mo <= 2 ? 1 : 0;
  const int era = y / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const std::int64_t days = std::int64_t{era} * 146097 + doe - 719468 + 719162;
  constexpr std::uint64_t kTicksPerSecond = 10'000'000;
  const std::int64_t seconds = days * 86400 + h * 3600 + mi * 60 + sec;
  return static_cast<std::uint64_t>(seconds) * kTicksPerSecond;
}

// A token fit for a header: what the server gives is hex; nothing that could end the line.
bool IsToken(const std::string& t) {
  return !t.empty() && t.size() <= 512 && std::all_of(t.begin(), t.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '+' ||
           c == '/' || c == '=';
  });
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Why(const HttpResponse& r) {
  if (r.status == 0) return r.error;
  const Json j = Parse(r.body);
  const std::string code = Str(j, "error");
  return "HTTP " + std::to_string(r.status) + (code.empty() ? "" : " " + code);
}

// A job that has nothing to wait for.
Job Plain(std::function<void()> work) {
  work();
  co_return;
}

std::unique_ptr<Transport> PlatformTransport(const ServerUrl& url) {
#ifdef __EMSCRIPTEN__
  return MakeFetchTransport(url);
#else
  return MakeHttplibTransport(url);
#endif
}

}  // namespace

struct NetGamesService::SendOutcome {
  enum class Kind {
    kDone,          // answered for good: the item leaves the outbox
    kRetryLater,    // no answer, a busy server or a rate limit: the item waits
    kUnauthorized,  // the server does not know the token
  };
  Kind kind = Kind::kRetryLater;
  bool ok = false;                // kDone: accepted (a run) or unlocked
  double retryAfterSeconds = -1;  // kRetryLater: what the server asked for, if it did
};

NetGamesService::NetGamesService(NetGamesServiceOptions options)
    : options_(std::move(options)),
      origin_(options_.server.origin()),
      transport_(options_.makeTransport ? options_.makeTransport(options_.server)
                                        : PlatformTransport(options_.server)),
      outbox_(options_.folder),
      accounts_(options_.folder) {
  for (const char* kind :
       {kFailSignIn, kFailScore, kFailAchievement, kFailScoresPage, kFailProfiles})
    platform::ServiceFaults::Declare(kind);
  tellPlayer = [](const std::string& line) { engine::Log::Write(line); };
  JobQueue::Idle idle = [this](double* again) { return Idle(again); };
#ifdef __EMSCRIPTEN__
  worker_ = MakeMainLoopQueue(std::move(idle));
#else
  worker_ = std::make_unique<Worker>(std::move(idle));
#endif
}

NetGamesService::~NetGamesService() {
  transport_->Cancel();
  worker_->Stop();
  *alive_ = false;
}

void NetGamesService::SetDebugLog(std::function<void(const std::string&)> log) {
  std::lock_guard lock(debugMutex_);
  debugLog_ = std::move(log);
}

void NetGamesService::Debug(const std::string& line) const {
  if (!debugging_) return;
  std::lock_guard lock(debugMutex_);
  if (debugLog_) debugLog_("games server: " + line);
}

void NetGamesService::Queue(JobQueue::MakeJob job) {
  if (!claims_.empty())
    held_.push_back(std::move(job));
  else
    worker_->Post(std::move(job));
}

// Runs `done` on the main thread in a later frame, unless the run that asked is over by then.
template <class F>
void NetGamesService::Answer(F done) {
  ++answersInFlight_;
  engine::Completions::Post(
      [this, alive = alive_, gen = generation_.load(), done = std::move(done)]() mutable {
        if (!*alive) return;
        --answersInFlight_;
        if (gen == generation_) done();
      });
}

bool NetGamesService::idle() const {
  return worker_->busy() == 0 && answersInFlight_ == 0 && claims_.empty() && held_.empty();
}

void NetGamesService::DropPending() {
  ++generation_;
  claims_.clear();
  Release();
}

void NetGamesService::Start() {
  DropPending();
  player_.reset();
  if (screens_) screens_->CloseAll();
  debugging_ = true;
  if (!outbox_.note().empty()) tellPlayer(outbox_.note());
  Debug("started on " + origin_ + "; " + std::to_string(outbox_.Count(origin_)) +
        " waiting in the outbox");
  worker_->Wake();
}

void NetGamesService::Authenticate(bool silent, Done done) {
  const bool fail = platform::ServiceFaults::Take(kFailSignIn);
  auto finish = [this](Done done, std::optional<Account> account) {
    Answer([this, done = std::move(done), account = std::move(account)] {
      if (account) player_ = account;
      Debug(account ? "signed in as " + account->name : "sign-in failed");
      if (done) done(account.has_value());
      // What waited for a player goes now.
      if (account) worker_->Wake();
    });
  };
  if (player_) return finish(std::move(done), player_);
  if (fail) return finish(std::move(done), std::nullopt);
  if (silent) {
    // A run needs nothing from the server: the token kept is enough to play signed in.
    Queue([this, finish, done = std::move(done)]() mutable {
      return Plain([this, finish, done = std::move(done)]() mutable {
        finish(std::move(done), accounts_.Current(origin_));
      });
    });
    return;
  }
  if (!screens_) return finish(std::move(done), std::nullopt);
  std::optional<Account> last = accounts_.Last(origin_);
  const std::string suggested = last ? last->name : options_.suggestedName;
  // The sheet opens in a later frame, as an answer would.
  Answer([this, suggested, finish, done = std::move(done)]() mutable {
    screens_->ShowSignIn(
        suggested, [this, finish, done = std::move(done)](std::optional<std::string> name) mutable {
          if (!name) return finish(std::move(done), std::nullopt);
          Queue([this, name = *name, done = std::move(done)]() mutable {
            return Register(name, std::move(done));
          });
        });
  });
}

// The name's account on this server when this folder has one, else a new player.
Job NetGamesService::Register(std::string name, Done done) {
  auto answer = [this](Done done, std::optional<Account> account, std::string tell) {
    Answer([this, done = std::move(done), account = std::move(account), tell = std::move(tell)] {
      if (!tell.empty()) tellPlayer(tell);
      if (account) player_ = account;
      Debug(account ? "signed in as " + account->name : "sign-in failed");
      if (done) done(account.has_value());
      if (account) worker_->Wake();
    });
  };
  if (std::optional<Account> last = accounts_.Last(origin_);
      last && Lower(last->name) == Lower(name)) {
    accounts_.Use(*last);
    answer(std::move(done), last, "");
    co_return;
  }
  HttpRequest req{"POST", "/v1/players", Json{{"name", name}}.dump(), "application/json", ""};
  const HttpResponse r = co_await Exchange(*transport_, std::move(req));
  const Json j = Parse(r.body);
  if (r.status == 201) {
    Account a{origin_, std::to_string(Int(j, "player").value_or(0)), name, Str(j, "token")};
    if (a.player == "0" || !IsToken(a.token)) {
      answer(std::move(done), std::nullopt,
             "The games server's answer to the sign-in was not understood.");
      co_return;
    }
    if (!accounts_.Use(a))
      tellPlayer(
          "Your games server sign-in cannot be kept in the data folder: it lasts until "
          "the game closes.");
    answer(std::move(done), a, "");
    co_return;
  }
  std::string tell;
  if (r.status == 409)
    tell = "The name " + name + " is taken on the games server: sign in under another.";
  else if (r.status == 400)
    tell = "The games server does not take the name " + name + ".";
  else if (r.status == 429)
    tell = "Too many sign-ins from here: try again in a while.";
  else if (r.status == 0)
    tell = "The games server cannot be reached (" + r.error + "): sign in when it answers.";
  else
    tell = "The games server refused the sign-in (" + Why(r) + ").";
  answer(std::move(done), std::nullopt, tell);
}

void NetGamesService::SignOut() {
  if (!player_) return;
  player_.reset();
  Debug("signed out");
  // So that the next start's silent sign-in leaves the player signed out.
  Queue([this] { return Plain([this] { accounts_.SetSignedOut(origin_, true); }); });
}

void NetGamesService::ReportProgress(const std::string& achievementId, double progress, Done done) {
  const bool fail = platform::ServiceFaults::Take(kFailAchievement);
  if (fail || !player_ || progress < 100.0) {
    // Short of complete there is nothing to send: these achievements have no steps.
    const bool ok = !fail && player_ && progress < 100.0;
    Answer([done = std::move(done), ok] {
      if (done) done(ok);
    });
    return;
  }
  // Not written from the frame: the rules unlock again at every start, so an unlock is never
  // lost, and the outbox's disk write waits on the worker.
  Queue([this, player = player_->player, achievementId, done = std::move(done)]() mutable {
    return Unlock(player, achievementId, std::move(done));
  });
}

Job NetGamesService::Unlock(std::string player, std::string achievementId, Done done) {
  if (outbox_.Confirmed(origin_, player, achievementId)) {
    Answer([done = std::move(done)] {
      if (done) done(true);
    });
    co_return;
  }
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(achievementId.data());
  auto id = outbox_.Add(origin_, player, Outbox::Kind::kUnlock, {bytes, achievementId.size()});
  if (!id) {
    Answer([done = std::move(done)] {
      if (done) done(false);
    });
    co_return;
  }
  if (done) waiting_[*id].push_back(std::move(done));
  co_await Flush();
}

void NetGamesService::ReportScore(std::int64_t score, const std::string& leaderboardId, Done done) {
  const bool fail = platform::ServiceFaults::Take(kFailScore);
  if (fail || !player_) {
    Answer([done = std::move(done)] {
      if (done) done(false);
    });
    return;
  }
  // The number is not sent: the run it was played in is, at the end of this frame.
  Debug("a score of " + std::to_string(score) + " to " + leaderboardId + " waits for its run");
  const bool first = claims_.empty();
  claims_.push_back(std::move(done));
  if (!first) return;
  // After this frame's end (two drains on): a score with no run behind it (a made-up one of the
  // developer functions) is not reported.
  engine::Completions::Post([this, alive = alive_] {
    engine::Completions::Post([this, alive] {
      if (!*alive || claims_.empty()) return;
      Debug("no run behind the score: nothing posted");
      for (Done& d : claims_)
        Answer([d = std::move(d)] {
          if (d) d(false);
        });
      claims_.clear();
      Release();
    });
  });
}

void NetGamesService::Release() {
  for (auto& job : held_) worker_->Post(std::move(job));
  held_.clear();
}

void NetGamesService::SubmitRun(const std::vector<std::uint8_t>& record) {
  std::vector<Done> claims = std::move(claims_);
  claims_.clear();
  std::optional<std::int64_t> id;
  // Written from the frame: when this returns the run is on the disk, whatever happens to the
  // game or the network after it.
  if (player_) id = outbox_.Add(origin_, player_->player, Outbox::Kind::kRun, record);
  if (!id) {
    Debug(player_ ? "the outbox refused the run" : "nobody signed in: the run is not posted");
    for (Done& d : claims)
      Answer([d = std::move(d)] {
        if (d) d(false);
      });
  } else {
    Debug("run waits in the outbox as item " + std::to_string(*id));
    worker_->Post([this, id = *id, claims = std::move(claims)]() mutable {
      return SettleRun(id, std::move(claims));
    });
  }
  Release();
}

Job NetGamesService::SettleRun(std::int64_t id, std::vector<Done> claims) {
  // Sent already by a pass that ran in between. (Only while the item is gone: an outbox whose
  // ids can come again, as a newest one that went, must not answer with an older item's.)
  if (auto settled = settled_.find(id); settled != settled_.end() && !outbox_.Holds(id)) {
    for (Done& d : claims)
      Answer([d = std::move(d), ok = settled->second] {
        if (d) d(ok);
      });
    co_return;
  }
  for (Done& d : claims)
    if (d) waiting_[id].push_back(std::move(d));
  co_await Flush();
}

Op<NetGamesService::SendOutcome> NetGamesService::Send(Outbox::Item item, Account account) {
  using Kind = SendOutcome::Kind;
  HttpRequest req;
  req.method = "POST";
  req.token = account.token;
  const bool run = item.kind == Outbox::Kind::kRun;
  const std::string what = run ? "run " + std::to_string(item.id)
                               : "unlock of " + std::string(item.body.begin(), item.body.end());
  if (run) {
    req.path = "/v1/runs";
    req.body.assign(item.body.begin(), item.body.end());
    req.contentType = "application/octet-stream";
  } else {
    req.path = "/v1/achievements/" + Escape(std::string(item.body.begin(), item.body.end()));
    req.body = "{}";
    req.contentType = "application/json";
  }
  HttpResponse r = co_await Exchange(*transport_, std::move(req));
  // A replay the server is still at: asked after a few times, then left for the next pass.
  for (int poll = 0; run && r.status == 202 && poll < kPolls; ++poll) {
    const std::optional<std::int64_t> runId = Int(Parse(r.body), "run");
    if (!runId) break;
    co_await Pause(*worker_, kPollSeconds);
    HttpRequest ask{"GET", "/v1/runs/" + std::to_string(*runId), "", "", account.token};
    HttpResponse again = co_await Exchange(*transport_, std::move(ask));
    if (again.status == 200 || again.status == 202)
      r = std::move(again);
    else
      break;
  }

  SendOutcome o;
  const Json j = Parse(r.body);
  if (r.status == 200) {
    const std::string status = Str(j, "status");
    if (run && status != "accepted" && status != "refused") {
      o.kind = Kind::kRetryLater;
      Debug(what + ": an answer not understood");
      co_return o;
    }
    o.kind = Kind::kDone;
    o.ok = !run || status == "accepted";
    if (run) {
      std::lock_guard lock(snapshotMutex_);
      lastOutcome_ = j.dump();
    }
    Debug(what +
          (run ? ": " + status +
                     (o.ok ? " with " + std::to_string(Int(j, "score").value_or(0)) + " on " +
                                 (j.contains("board") && j["board"].is_string()
                                      ? j["board"].get<std::string>()
                                      : std::string("no board"))
                           : " (" + Str(j, "reason") + ")")
               : ": unlocked"));
    co_return o;
  }
  if (r.status == 401) {
    o.kind = Kind::kUnauthorized;
    co_return o;
  }
  // Refused for good: the item would be refused again however often it went.
  if (r.status == 400 || r.status == 403 || r.status == 404 || r.status == 413 || r.status == 415) {
    o.kind = Kind::kDone;
    Debug(what + " refused for good (" + Why(r) + ")");
    co_return o;
  }
  o.kind = Kind::kRetryLater;
  if (r.retryAfterSeconds) o.retryAfterSeconds = *r.retryAfterSeconds;
  Debug(what + " waits: " + (r.status == 202 ? "the replay is not done" : Why(r)));
  co_return o;
}

Op<bool> NetGamesService::Flush() {
  using Kind = SendOutcome::Kind;
  for (;;) {
    std::optional<Outbox::Item> item = outbox_.Front(origin_);
    if (!item) break;
    // The player who played it, or whoever plays now when the server forgot that one.
    std::optional<Account> account = accounts_.Find(origin_, item->player);
    if (!account) account = accounts_.Current(origin_);
    if (!account) break;  // waits for a sign-in
    const SendOutcome o = co_await Send(*item, *account);
    if (o.kind == Kind::kUnauthorized) {
      accounts_.Forget(origin_, account->player);
      Answer([this, player = account->player, name = account->name] {
        if (!player_ || player_->player != player) return;
        player_.reset();
        tellPlayer("The games server no longer knows " + name + ": sign in again.");
      });
      continue;
    }
    if (o.kind == Kind::kRetryLater) {
      backoffSeconds_ = std::clamp(backoffSeconds_ * 2, kFirstBackoffSeconds, kLastBackoffSeconds);
      retryAt_ =
          SteadySeconds() + (o.retryAfterSeconds >= 0 ? o.retryAfterSeconds : backoffSeconds_);
      break;
    }
    backoffSeconds_ = 0;
    if (item->kind == Outbox::Kind::kUnlock && o.ok)
      outbox_.Confirm(origin_, account->player, std::string(item->body.begin(), item->body.end()));
    outbox_.Remove(item->id);
    settled_[item->id] = o.ok;
    if (settled_.size() > kSettledKept) settled_.erase(settled_.begin());
    if (auto w = waiting_.find(item->id); w != waiting_.end()) {
      for (Done& done : w->second) Answer([done = std::move(done), ok = o.ok] { done(ok); });
      waiting_.erase(w);
    }
  }
  // What could not go now is not reported; it stays in the outbox for the next pass.
  for (auto& [id, callers] : waiting_)
    for (Done& done : callers) Answer([done = std::move(done)] { done(false); });
  waiting_.clear();
  co_return true;
}

Job NetGamesService::Idle(double* again) {
  const double now = SteadySeconds();
  if (now < retryAt_) {
    *again = retryAt_ - now;
    co_return;
  }
  if (outbox_.Count(origin_) == 0) {
    *again = -1;
    co_return;
  }
  co_await Flush();
  *again = outbox_.Count(origin_) > 0 && accounts_.Current(origin_)
               ? std::max(0.0, retryAt_ - SteadySeconds())
               : -1;
}

void NetGamesService::LoadScores(const std::string& leaderboardId, platform::LeaderboardStart start,
                                 int rowCount, platform::LeaderboardCollection,
                                 platform::LeaderboardTimeSpan,
                                 std::function<void(ScorePage)> done) {
  const bool fail = platform::ServiceFaults::Take(kFailScoresPage);
  const bool centred = start == platform::LeaderboardStart::PlayerCentered;
  std::string token = player_ ? player_->token : "";
  Queue([this, leaderboardId, centred, rowCount, fail, token = std::move(token),
         done = std::move(done)]() mutable {
    return LoadPage(leaderboardId, centred, rowCount, fail, std::move(token), std::move(done));
  });
}

Job NetGamesService::LoadPage(std::string leaderboardId, bool centred, int rowCount, bool fail,
                              std::string token, std::function<void(platform::ScorePage)> done) {
  {
    ScorePage page;
    const int rows = std::min(rowCount, kMaxPageRows);
    if (!fail && !token.empty() && rows <= 0) {
      page.ok = true;
    } else if (!fail && !token.empty()) {
      std::string path = "/v1/boards/" + Escape(leaderboardId) +
                         "?period=all&top=" + std::to_string(rows) + (centred ? "&around=me" : "");
      HttpRequest ask{"GET", path, "", "", centred ? token : ""};
      const HttpResponse r = co_await Exchange(*transport_, std::move(ask));
      const Json j = Parse(r.body);
      if (r.status == 200 && j.is_object() && j.contains("rows") && j["rows"].is_array()) {
        page.ok = true;
        for (const Json& row : j["rows"]) {
          const auto rank = Int(row, "rank"), player = Int(row, "player"),
                     score = Int(row, "score");
          if (!rank || !player || !score) continue;
          const std::string id = std::to_string(*player);
          names_[id] = Str(row, "name");
          page.entries.push_back({std::to_string(*score), id, *rank});
        }
        // Without a score of the player's the server gives the top rows: a page around nobody.
        if (centred && !(j.contains("me") && j["me"].is_object())) page.entries.clear();
      }
      Debug("page of " + leaderboardId + ": " +
            (page.ok ? std::to_string(page.entries.size()) + " rows" : Why(r)));
    }
    Answer([done = std::move(done), page = std::move(page)]() mutable {
      if (done) done(std::move(page));
    });
  }
}

void NetGamesService::LoadUsers(const std::vector<std::string>& userIds,
                                std::function<void(std::vector<UserProfile>)> done) {
  const bool fail = platform::ServiceFaults::Take(kFailProfiles);
  // The server has no profiles of its own: the names come with the rows of the pages, which
  // were loaded before (the queue keeps the order).
  Queue([this, userIds, fail, done = std::move(done)]() mutable {
    return Plain([this, userIds, fail, done = std::move(done)]() mutable {
      std::vector<UserProfile> profiles;
      if (!fail)
        for (const std::string& id : userIds)
          if (auto it = names_.find(id); it != names_.end()) profiles.push_back({id, it->second});
      Answer([done = std::move(done), profiles = std::move(profiles)]() mutable {
        if (done) done(std::move(profiles));
      });
    });
  });
}

void NetGamesService::ShowAchievementsUI() {
  if (!player_) return;
  Queue([this, token = player_->token] { return Achievements(token); });
}

Job NetGamesService::Achievements(std::string token) {
  {
    HttpRequest ask{"GET", "/v1/achievements", "", "", token};
    const HttpResponse r = co_await Exchange(*transport_, std::move(ask));
    const Json j = Parse(r.body);
    if (r.status != 200 || !j.contains("unlocked") || !j["unlocked"].is_array()) {
      Answer([this, why = Why(r)] {
        tellPlayer("The games server cannot show your achievements now (" + why + ").");
      });
      co_return;
    }
    std::vector<platform::GamesServiceScreens::Achievement> list;
    for (const std::string& id : options_.achievements) {
      platform::GamesServiceScreens::Achievement a{id, false, 0};
      for (const Json& u : j["unlocked"])
        if (Str(u, "id") == id) a = {id, true, TicksOfIso(Str(u, "at"))};
      list.push_back(std::move(a));
    }
    Answer([this, list = std::move(list)]() mutable {
      if (screens_) screens_->ShowAchievements(std::move(list));
    });
  }
}

void NetGamesService::ShowLeaderboardUI() {
  if (!player_) return;
  Queue([this, me = *player_] { return Leaderboards(me); });
}

Job NetGamesService::Leaderboards(Account me) {
  using Row = platform::GamesServiceScreens::BoardRow;
  // Every board and period, and the player's ranks, in one request: a screen that asked board by
  // board would spend half of an address's burst on one look.
  HttpRequest ask{"GET", "/v1/leaderboards?top=" + std::to_string(kScreenRows), "", "", me.token};
  const HttpResponse r = co_await Exchange(*transport_, std::move(ask));
  const Json j = Parse(r.body);
  if (r.status != 200 || !j.contains("boards") || !j["boards"].is_array()) {
    Answer([this, failure = Why(r)] {
      tellPlayer("The games server cannot show the leaderboards now (" + failure + ").");
    });
    co_return;
  }
  auto rowOf = [](const Json& row) -> std::optional<Row> {
    const auto rank = Int(row, "rank"), score = Int(row, "score");
    if (!rank || !score) return std::nullopt;
    return Row{*rank, Str(row, "name"), std::to_string(*score)};
  };
  std::vector<platform::GamesServiceScreens::Board> boards;
  for (const std::string& board : options_.leaderboards) {
    platform::GamesServiceScreens::Board b{board, {}, std::nullopt, {}};
    const Json* answered = nullptr;
    for (const Json& a : j["boards"])
      if (a.is_object() && Str(a, "board") == board) answered = &a;
    for (const Period& p : kPeriods) {
      platform::GamesServiceScreens::BoardPeriod tab{p.label, {}, std::nullopt};
      if (answered && answered->contains("periods") && (*answered)["periods"].is_array()) {
        for (const Json& page : (*answered)["periods"]) {
          if (!page.is_object() || Str(page, "period") != p.query) continue;
          if (page.contains("rows") && page["rows"].is_array())
            for (const Json& row : page["rows"])
              if (auto shown = rowOf(row)) tab.top.push_back(std::move(*shown));
          if (page.contains("me") && page["me"].is_object())
            if (auto mine = rowOf(page["me"])) tab.player = Row{mine->rank, me.name, mine->score};
        }
      }
      if (std::string_view(p.query) == "all") {
        b.top = tab.top;
        b.player = tab.player;
      }
      b.periods.push_back(std::move(tab));
    }
    boards.push_back(std::move(b));
  }
  Answer([this, boards = std::move(boards)]() mutable {
    if (screens_) screens_->ShowLeaderboards(std::move(boards));
  });
}

NetGamesService::Snapshot NetGamesService::Inspect() {
  Snapshot s;
  if (player_) {
    s.player = player_->name;
    s.playerId = player_->player;
  }
  s.server = origin_;
  s.outbox = outbox_.Count(origin_);
  std::lock_guard lock(snapshotMutex_);
  s.lastOutcome = lastOutcome_;
  return s;
}

}  // namespace backend::net
