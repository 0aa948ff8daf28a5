#include "platform/backend/local/local_games_service.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <utility>

#include "platform/engine/completions.h"
#include "platform/engine/log.h"
#include "platform/engine/time.h"
#include "platform/engine/utf8.h"
#include "platform/service_faults.h"

namespace backend::local {
namespace {

using platform::ScorePage;
using platform::UserProfile;

// The most rows a page may ask for: a screen's worth, with room to spare.
constexpr int kMaxPageRows = 100;
// Rows of each board on the leaderboards screen.
constexpr int kScreenRows = 10;

}  // namespace

template <class F, class... A>
void LocalGamesService::Reply(F done, A... args) {
  if (done && answering_)
    engine::Completions::Post([done = std::move(done), ... args = std::move(args)]() mutable {
      done(std::move(args)...);
    });
}

std::string DesktopAccountName() {
  // A name as the rule for names keeps it: an account name is whatever the system allowed.
  auto usable = [](const char* name) {
    std::string kept = name ? engine::utf8::CheckName(name).name : std::string();
    return kept.find_first_not_of(" \t") == std::string::npos ? std::string() : kept;
  };
  if (const passwd* pw = getpwuid(getuid()); pw)
    if (std::string name = usable(pw->pw_name); !name.empty()) return name;
  if (std::string name = usable(std::getenv("USER")); !name.empty()) return name;
  return "player";
}

LocalGamesService::LocalGamesService(LocalGamesServiceOptions options)
    : options_(std::move(options)) {
  // Each kind that a request below passes to ServiceFaults::Take is declared here; a new kind
  // needs adding to this list as well.
  for (const char* kind :
       {kFailSignIn, kFailScore, kFailAchievement, kFailScoresPage, kFailProfiles})
    platform::ServiceFaults::Declare(kind);
  tellPlayer = [](const std::string& line) { engine::Log::Write(line); };
}

LocalGamesService::~LocalGamesService() = default;

// Silent until Start has set debugging_, even when debugLog is already assigned.
void LocalGamesService::Debug(const std::string& line) const {
  if (debugging_ && debugLog) debugLog("games service: " + line);
}

void LocalGamesService::Start() {
  // A start is a new run of the client: nobody signed in until a sign-in says so.
  DropPending();
  player_.reset();
  signedOutUnwritten_.reset();
  toldWriteFailure_ = false;
  file_ = 0;
  fileCarried_.clear();
  if (screens_) screens_->CloseAll();
  store_ = std::make_unique<GamesStore>(options_.folder, options_.catalogue, options_.store);
  debugging_ = true;
  const GamesStore::OpenOutcome o = store_->outcome();
  using Kind = GamesStore::OpenOutcome::Kind;
  if (o.kind == Kind::kReplaced)
    tellPlayer("Your games data could not be read: " + o.reason + ".");
  else if (o.kind == Kind::kUnavailable)
    tellPlayer("Achievements and leaderboards are off this time: " + o.reason + ".");
  Debug("started on " + o.path);
}

// A file found damaged in use was replaced: the player hears of it as at start, and whoever was
// signed in is signed in again on the new file, which does not know them yet.
void LocalGamesService::CheckStore() {
  if (!store_) return;
  std::optional<GamesStore::OpenOutcome> o = store_->TakeReopened();
  if (!o) return;
  if (o->kind == GamesStore::OpenOutcome::Kind::kReplaced)
    tellPlayer("Your games data could not be read: " + o->reason + ".");
  else
    tellPlayer("Achievements and leaderboards are off: " + o->reason + ".");
  std::pair<std::string, std::string> carried;
  if (player_) {
    carried.first = player_->userId;
    GamesStore::Result<GamesStore::Player> again = store_->EnsurePlayer(player_->displayName);
    if (again.ok() && store_->SetLastPlayer(again.value.userId) == GamesStore::Status::kOk) {
      Debug("signed in again as " + again.value.displayName + " on the new file");
      player_ = again.value;
      player_->signedOut = false;
      carried.second = player_->userId;
    } else {
      Debug("could not sign in again on the new file");
      player_.reset();
    }
  }
  fileCarried_.push_back(std::move(carried));
  ++file_;
}

LocalGamesService::Caller LocalGamesService::Asking() const {
  Caller c;
  if (player_) c.userId = player_->userId;
  c.file = file_;
  return c;
}

// The user id of whoever asked, on the file of now: a request made before the file was replaced
// goes to the player as they were signed in again.
std::optional<std::string> LocalGamesService::UserIdOf(const Caller& caller) const {
  std::optional<std::string> id = caller.userId;
  for (std::uint64_t f = caller.file; id && f < file_; ++f) {
    const auto& [before, after] = fileCarried_[f];
    if (*id != before || after.empty()) return std::nullopt;
    id = after;
  }
  return id;
}

void LocalGamesService::Wrote(GamesStore::Status status) {
  if (status == GamesStore::Status::kOk) {
    toldWriteFailure_ = false;
    return;
  }
  if (status != GamesStore::Status::kFailed || !store_) return;
  // Damage was told as the file was replaced; a store that is off was told at start; at the end
  // nobody is left to read it.
  const std::string why = store_->TakeFailure();
  if (why.empty() || toldWriteFailure_ || !answering_) return;
  toldWriteFailure_ = true;
  tellPlayer("Your games data could not be saved: " + why + ".");
}

// The sign-out that could not be written goes with the next write that gets through.
void LocalGamesService::RetrySignOut() {
  if (!signedOutUnwritten_ || !store_) return;
  GamesStore::Status s = store_->SetSignedOut(*signedOutUnwritten_, true);
  if (s == GamesStore::Status::kFailed) {
    store_->TakeFailure();  // told already
    return;
  }
  if (s == GamesStore::Status::kOk) Debug("the sign-out is written now");
  signedOutUnwritten_.reset();
}

// The name the sheet offers: the one who signed in last, or at first the desktop account.
std::string LocalGamesService::SuggestedName() {
  if (store_)
    if (auto last = store_->LastPlayer(); last.ok() && last.value) return last.value->displayName;
  return options_.accountName;
}

// Raising generation_ disarms the pump already posted, which can't be taken back. That pump
// returns before it touches pumpPosted_, so clearing the flag here lets the next request post a
// pump of its own without the old one interfering.
void LocalGamesService::DropPending() {
  ++generation_;
  queue_.clear();
  pumpPosted_ = false;
  waiting_ = false;
}

void LocalGamesService::Queue(std::function<void()> apply, bool write) {
  queue_.push_back({engine::Time::time() + options_.answerDelaySeconds, write, std::move(apply)});
  SchedulePump();
}

void LocalGamesService::Apply(Request& request) {
  if (request.write) RetrySignOut();
  request.apply();
  CheckStore();
}

void LocalGamesService::SchedulePump() {
  if (pumpPosted_) return;
  pumpPosted_ = true;
  // The flag is cleared before Pump runs, since Pump itself calls SchedulePump when requests
  // remain; with the flag still set that call would do nothing and the queue would stall.
  engine::Completions::Post([this, gen = generation_] {
    if (gen != generation_) return;
    pumpPosted_ = false;
    Pump();
  });
}

void LocalGamesService::Pump() {
  // One request a frame: each write waits for the disk (a commit is on it when it returns), and
  // a win's score and unlocks together would make one long frame.
  if (!queue_.empty() && !waiting_ && queue_.front().due <= engine::Time::time()) {
    Request request = std::move(queue_.front());
    queue_.pop_front();
    Apply(request);
  }
  // What is not due yet is looked at again next frame.
  if (!queue_.empty() && !waiting_) SchedulePump();
}

void LocalGamesService::FinishWrites(double maxSeconds) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point until =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(
                         std::chrono::duration<double>(std::max(maxSeconds, 0.0)));
  // Each write waits for the file at most for the time that is left.
  auto leave = [&] {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    if (left.count() <= 0) return false;
    if (store_)
      store_->SetBusyTimeout(static_cast<int>(
          std::min<std::chrono::milliseconds::rep>(left.count(), options_.store.busyTimeoutMs)));
    return true;
  };
  answering_ = false;
  std::deque<Request> queue;
  queue.swap(queue_);
  if (leave()) RetrySignOut();
  for (Request& request : queue) {
    if (!request.write) continue;
    if (!leave()) {
      Debug("the last writes are given up: the time for them is over");
      break;
    }
    request.apply();
  }
  if (store_) store_->SetBusyTimeout(options_.store.busyTimeoutMs);
  if (signedOutUnwritten_) Debug("the sign-out could not be written");
  signedOutUnwritten_.reset();
  answering_ = true;
  DropPending();
}

void LocalGamesService::Authenticate(bool silent, Done done) {
  const bool fail = platform::ServiceFaults::Take(kFailSignIn);
  Queue([this, silent, fail, done = std::move(done)]() mutable {
    if (player_) return Reply(std::move(done), true);
    // The player counts as signed in from the answer on, as with a service across a network.
    auto finish = [this](Done done, const GamesStore::Result<GamesStore::Player>& p) {
      const bool ok = p.ok();
      Debug(ok ? "signed in as " + p.value.displayName : "sign-in failed");
      engine::Completions::Post(
          [this, gen = generation_, ok, player = p.value, done = std::move(done)] {
            if (gen != generation_) return;
            if (ok) player_ = player;
            if (done) done(ok);
          });
    };
    if (fail || !store_) return finish(std::move(done), {});
    if (silent) {
      // As a phone signs in the one who used it last (at first its owner), unless they signed
      // out on it, or did so in this run without the file knowing yet.
      GamesStore::Result<std::optional<GamesStore::Player>> last = store_->LastPlayer();
      GamesStore::Result<GamesStore::Player> p;
      if (!last.ok())
        p.status = last.status;
      else if (last.value)
        p = {GamesStore::Status::kOk, *last.value};
      else
        p = store_->EnsurePlayer(options_.accountName);
      if (p.ok() && (p.value.signedOut || p.value.userId == signedOutUnwritten_))
        p.status = GamesStore::Status::kFailed;
      if (p.ok() && !last.value) Wrote(store_->SetLastPlayer(p.value.userId));
      return finish(std::move(done), p);
    }
    if (!screens_ || store_->outcome().kind == GamesStore::OpenOutcome::Kind::kUnavailable)
      return finish(std::move(done), {});
    waiting_ = true;
    const std::uint64_t gen = generation_;
    screens_->ShowSignIn(SuggestedName(), [this, gen, finish, done = std::move(done)](
                                              std::optional<std::string> name) mutable {
      if (gen != generation_) return;
      waiting_ = false;
      GamesStore::Result<GamesStore::Player> p;
      if (name) {
        p = store_->EnsurePlayer(*name);
        if (p.ok() && p.value.userId == signedOutUnwritten_) signedOutUnwritten_.reset();
        if (p.ok() && p.value.signedOut) {
          GamesStore::Status s = store_->SetSignedOut(p.value.userId, false);
          if (s == GamesStore::Status::kOk)
            p.value.signedOut = false;
          else
            p.status = s;
        }
        // The next start signs in this name, not the desktop account's.
        if (p.ok()) Wrote(store_->SetLastPlayer(p.value.userId));
      }
      finish(std::move(done), p);
      CheckStore();
      SchedulePump();
    });
  });
}

void LocalGamesService::SignOut() {
  Caller caller = Asking();
  player_.reset();
  if (!caller.userId) return;
  Debug("signed out");
  // So that the next start's silent sign-in leaves this player signed out. If the file will not
  // take it, the player is told, and it holds for the run and is written later.
  Queue(
      [this, caller] {
        std::optional<std::string> id = UserIdOf(caller);
        if (!store_ || !id) return;
        if (GamesStore::Status s = store_->SetSignedOut(*id, true);
            s == GamesStore::Status::kFailed) {
          // Damage is not this: the file was replaced by a new one that knows no one.
          const std::string why = store_->TakeFailure();
          if (why.empty()) return;
          signedOutUnwritten_ = *id;
          if (!answering_) return;
          toldWriteFailure_ = true;
          tellPlayer("Signing out could not be saved: " + why +
                     ". You stay signed out while the game runs; it is saved as soon as it can "
                     "be.");
        } else {
          Wrote(s);
        }
      },
      true);
}

void LocalGamesService::ReportProgress(const std::string& achievementId, double progress,
                                       Done done) {
  const bool fail = platform::ServiceFaults::Take(kFailAchievement);
  Queue(
      [this, caller = Asking(), achievementId, progress, fail, done = std::move(done)]() mutable {
        bool ok = false, newly = false;
        std::optional<std::string> id = UserIdOf(caller);
        if (!fail && id && store_) {
          // Progress short of complete changes nothing in the store: these achievements have no
          // steps.
          GamesStore::Status s = GamesStore::Status::kOk;
          if (progress >= 100.0) {
            GamesStore::Result<bool> r = store_->UnlockAchievement(*id, achievementId);
            s = r.status;
            newly = r.ok() && r.value;
          }
          Wrote(s);
          ok = s == GamesStore::Status::kOk;
        }
        Debug((ok ? "unlocked " : "could not unlock ") + achievementId);
        Reply(std::move(done), ok);
        // The player hears of an unlock once, with its answer, as a phone's service tells it.
        if (newly && answering_)
          engine::Completions::Post([this, gen = generation_, achievementId] {
            if (gen == generation_ && screens_) screens_->ShowUnlocked(achievementId);
          });
      },
      true);
}

void LocalGamesService::ReportScore(std::int64_t score, const std::string& leaderboardId,
                                    Done done) {
  const bool fail = platform::ServiceFaults::Take(kFailScore);
  Queue(
      [this, caller = Asking(), score, leaderboardId, fail, done = std::move(done)]() mutable {
        bool ok = false;
        std::optional<std::string> id = UserIdOf(caller);
        if (!fail && id && store_) {
          GamesStore::Status s = store_->ReportScore(*id, leaderboardId, score).status;
          Wrote(s);
          ok = s == GamesStore::Status::kOk;
        }
        Debug((ok ? "reported " : "could not report ") + std::to_string(score) + " to " +
              leaderboardId);
        Reply(std::move(done), ok);
      },
      true);
}

void LocalGamesService::LoadScores(const std::string& leaderboardId,
                                   platform::LeaderboardStart start, int rowCount,
                                   platform::LeaderboardCollection, platform::LeaderboardTimeSpan,
                                   std::function<void(ScorePage)> done) {
  const bool fail = platform::ServiceFaults::Take(kFailScoresPage);
  Queue([this, caller = Asking(), leaderboardId, start, rowCount, fail,
         done = std::move(done)]() mutable {
    std::optional<std::string> id = UserIdOf(caller);
    ScorePage page;
    if (!fail && id && store_) {
      auto from = start == platform::LeaderboardStart::TopScores
                      ? GamesStore::PageStart::kTopScores
                      : GamesStore::PageStart::kPlayerCentered;
      int rows = rowCount < 0 ? 0 : (rowCount > kMaxPageRows ? kMaxPageRows : rowCount);
      auto r = store_->LoadScores(leaderboardId, *id, from, rows);
      page.ok = r.ok();
      for (const GamesStore::Entry& e : r.value.entries)
        page.entries.push_back({std::to_string(e.score), e.userId, e.rank});
    }
    Debug("page of " + leaderboardId + ": " + std::to_string(page.entries.size()) + " rows");
    Reply(std::move(done), std::move(page));
  });
}

void LocalGamesService::LoadUsers(const std::vector<std::string>& userIds,
                                  std::function<void(std::vector<UserProfile>)> done) {
  const bool fail = platform::ServiceFaults::Take(kFailProfiles);
  Queue([this, userIds, fail, done = std::move(done)]() mutable {
    std::vector<UserProfile> profiles;
    if (!fail && store_) {
      auto r = store_->LoadProfiles(userIds);
      for (GamesStore::Profile& p : r.value)
        profiles.push_back({std::move(p.userId), std::move(p.displayName)});
    }
    Reply(std::move(done), std::move(profiles));
  });
}

void LocalGamesService::ShowAchievementsUI() {
  if (!player_) return;
  Queue([this, caller = Asking()] {
    std::optional<std::string> id = UserIdOf(caller);
    if (!screens_ || !store_ || !id) return;
    auto r = store_->Achievements(*id);
    std::vector<platform::GamesServiceScreens::Achievement> list;
    for (const std::string& a : options_.catalogue.achievements) {
      platform::GamesServiceScreens::Achievement item{a, false, 0};
      for (const GamesStore::Unlock& u : r.value)
        if (u.achievementId == a) item = {a, true, u.unlockedAt};
      list.push_back(std::move(item));
    }
    screens_->ShowAchievements(std::move(list));
  });
}

void LocalGamesService::ShowLeaderboardUI() {
  if (!player_) return;
  Queue([this, caller = Asking()] {
    std::optional<std::string> id = UserIdOf(caller);
    if (!screens_ || !store_ || !id) return;
    std::vector<platform::GamesServiceScreens::Board> boards;
    for (const std::string& board : options_.catalogue.leaderboards) {
      platform::GamesServiceScreens::Board b{board, {}, std::nullopt, {}};
      auto page = store_->LoadScores(board, *id, GamesStore::PageStart::kTopScores, kScreenRows);
      std::vector<std::string> ids;
      for (const GamesStore::Entry& e : page.value.entries) ids.push_back(e.userId);
      if (page.value.player) ids.push_back(page.value.player->userId);
      auto names = store_->LoadProfiles(ids).value;
      auto name_of = [&](const std::string& user) {
        for (const GamesStore::Profile& p : names)
          if (p.userId == user) return p.displayName;
        return std::string();
      };
      for (const GamesStore::Entry& e : page.value.entries)
        b.top.push_back({e.rank, name_of(e.userId), std::to_string(e.score)});
      if (const auto& me = page.value.player)
        b.player = platform::GamesServiceScreens::BoardRow{me->rank, name_of(me->userId),
                                                           std::to_string(me->score)};
      boards.push_back(std::move(b));
    }
    screens_->ShowLeaderboards(std::move(boards));
  });
}

LocalGamesService::Snapshot LocalGamesService::Inspect() {
  Snapshot s;
  if (player_) s.player = player_->displayName;
  if (!store_) return s;
  if (player_)
    for (const GamesStore::Unlock& u : store_->Achievements(player_->userId).value)
      s.achievements.push_back(u.achievementId);
  for (const std::string& board : options_.catalogue.leaderboards) {
    // An empty player id is passed because only the rows are wanted, and the row limit is lifted
    // so that a snapshot holds the whole board.
    auto page = store_->LoadScores(board, "", GamesStore::PageStart::kTopScores,
                                   std::numeric_limits<int>::max());
    std::vector<std::string> ids;
    for (const GamesStore::Entry& e : page.value.entries) ids.push_back(e.userId);
    auto names = store_->LoadProfiles(ids).value;
    std::vector<BoardRow> rows;
    for (std::size_t i = 0; i < page.value.entries.size(); ++i) {
      const GamesStore::Entry& e = page.value.entries[i];
      // Names are matched by position, so this relies on LoadProfiles answering in the order of
      // ids; entries past the end of a shorter answer get an empty name.
      rows.push_back({e.rank, i < names.size() ? names[i].displayName : "", e.score});
    }
    s.boards.emplace_back(board, std::move(rows));
  }
  return s;
}

}  // namespace backend::local
