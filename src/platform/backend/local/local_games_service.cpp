#include "platform/backend/local/local_games_service.h"

#include <pwd.h>
#include <unistd.h>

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

template <class F, class... A>
void Answer(F done, A... args) {
  if (done)
    engine::Completions::Post([done = std::move(done), ... args = std::move(args)]() mutable {
      done(std::move(args)...);
    });
}

}  // namespace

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
  for (const char* kind :
       {kFailSignIn, kFailScore, kFailAchievement, kFailScoresPage, kFailProfiles})
    platform::ServiceFaults::Declare(kind);
  tellPlayer = [](const std::string& line) { engine::Log::Write(line); };
}

LocalGamesService::~LocalGamesService() = default;

void LocalGamesService::Debug(const std::string& line) const {
  if (debugging_ && debugLog) debugLog("games service: " + line);
}

void LocalGamesService::Start() {
  // A start is a new run of the client: nobody signed in until a sign-in says so.
  DropPending();
  player_.reset();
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

// A file found damaged in use was replaced: the player hears of it as at start.
void LocalGamesService::CheckStore() {
  if (!store_) return;
  if (auto o = store_->TakeReopened()) {
    if (o->kind == GamesStore::OpenOutcome::Kind::kReplaced)
      tellPlayer("Your games data could not be read: " + o->reason + ".");
    else
      tellPlayer("Achievements and leaderboards are off: " + o->reason + ".");
  }
}

std::optional<std::string> LocalGamesService::UserId() const {
  if (!player_) return std::nullopt;
  return player_->userId;
}

void LocalGamesService::DropPending() {
  ++generation_;
  queue_.clear();
  pumpPosted_ = false;
  waiting_ = false;
}

void LocalGamesService::Queue(std::function<void()> apply) {
  queue_.push_back({engine::Time::time() + options_.answerDelaySeconds, std::move(apply)});
  SchedulePump();
}

void LocalGamesService::SchedulePump() {
  if (pumpPosted_) return;
  pumpPosted_ = true;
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
    std::function<void()> apply = std::move(queue_.front().apply);
    queue_.pop_front();
    apply();
    CheckStore();
  }
  // What is not due yet is looked at again next frame.
  if (!queue_.empty() && !waiting_) SchedulePump();
}

void LocalGamesService::Authenticate(bool silent, Done done) {
  const bool fail = platform::ServiceFaults::Take(kFailSignIn);
  Queue([this, silent, fail, done = std::move(done)]() mutable {
    if (player_) return Answer(std::move(done), true);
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
      GamesStore::Result<GamesStore::Player> p = store_->EnsurePlayer(options_.accountName);
      // As a phone signs in its owner, unless they signed out on it.
      if (p.ok() && p.value.signedOut) p.status = GamesStore::Status::kFailed;
      return finish(std::move(done), p);
    }
    if (!screens_ || store_->outcome().kind == GamesStore::OpenOutcome::Kind::kUnavailable)
      return finish(std::move(done), {});
    waiting_ = true;
    const std::uint64_t gen = generation_;
    screens_->ShowSignIn(options_.accountName, [this, gen, finish, done = std::move(done)](
                                                   std::optional<std::string> name) mutable {
      if (gen != generation_) return;
      waiting_ = false;
      GamesStore::Result<GamesStore::Player> p;
      if (name) {
        p = store_->EnsurePlayer(*name);
        if (p.ok() && p.value.signedOut) {
          GamesStore::Status s = store_->SetSignedOut(p.value.userId, false);
          if (s == GamesStore::Status::kOk)
            p.value.signedOut = false;
          else
            p.status = s;
        }
      }
      finish(std::move(done), p);
      CheckStore();
      SchedulePump();
    });
  });
}

void LocalGamesService::SignOut() {
  std::optional<std::string> id = UserId();
  player_.reset();
  if (!id) return;
  Debug("signed out");
  // So that the next start's silent sign-in leaves this player signed out.
  Queue([this, id = *id] {
    if (store_) store_->SetSignedOut(id, true);
  });
}

void LocalGamesService::ReportProgress(const std::string& achievementId, double progress,
                                       Done done) {
  const bool fail = platform::ServiceFaults::Take(kFailAchievement);
  Queue([this, id = UserId(), achievementId, progress, fail, done = std::move(done)]() mutable {
    bool ok = false;
    if (!fail && id && store_) {
      // Progress short of complete changes nothing in the store: these achievements have no steps.
      ok = progress < 100.0 || store_->UnlockAchievement(*id, achievementId).ok();
    }
    Debug((ok ? "unlocked " : "could not unlock ") + achievementId);
    Answer(std::move(done), ok);
  });
}

void LocalGamesService::ReportScore(std::int64_t score, const std::string& leaderboardId,
                                    Done done) {
  const bool fail = platform::ServiceFaults::Take(kFailScore);
  Queue([this, id = UserId(), score, leaderboardId, fail, done = std::move(done)]() mutable {
    bool ok = !fail && id && store_ && store_->ReportScore(*id, leaderboardId, score).ok();
    Debug((ok ? "reported " : "could not report ") + std::to_string(score) + " to " +
          leaderboardId);
    Answer(std::move(done), ok);
  });
}

void LocalGamesService::LoadScores(const std::string& leaderboardId,
                                   platform::LeaderboardStart start, int rowCount,
                                   platform::LeaderboardCollection, platform::LeaderboardTimeSpan,
                                   std::function<void(ScorePage)> done) {
  const bool fail = platform::ServiceFaults::Take(kFailScoresPage);
  Queue([this, id = UserId(), leaderboardId, start, rowCount, fail,
         done = std::move(done)]() mutable {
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
    Answer(std::move(done), std::move(page));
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
    Answer(std::move(done), std::move(profiles));
  });
}

void LocalGamesService::ShowAchievementsUI() {
  if (!player_) return;
  Queue([this, id = player_->userId] {
    if (!screens_ || !store_) return;
    auto r = store_->Achievements(id);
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
  Queue([this, id = player_->userId] {
    if (!screens_ || !store_) return;
    std::vector<platform::GamesServiceScreens::Board> boards;
    for (const std::string& board : options_.catalogue.leaderboards) {
      platform::GamesServiceScreens::Board b{board, {}, std::nullopt, {}};
      auto page = store_->LoadScores(board, id, GamesStore::PageStart::kTopScores, kScreenRows);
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
    auto page = store_->LoadScores(board, "", GamesStore::PageStart::kTopScores,
                                   std::numeric_limits<int>::max());
    std::vector<std::string> ids;
    for (const GamesStore::Entry& e : page.value.entries) ids.push_back(e.userId);
    auto names = store_->LoadProfiles(ids).value;
    std::vector<BoardRow> rows;
    for (std::size_t i = 0; i < page.value.entries.size(); ++i) {
      const GamesStore::Entry& e = page.value.entries[i];
      rows.push_back({e.rank, i < names.size() ? names[i].displayName : "", e.score});
    }
    s.boards.emplace_back(board, std::move(rows));
  }
  return s;
}

}  // namespace backend::local
