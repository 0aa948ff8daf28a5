// The server's store, the same cases on every implementation: the embedded SQLite file,
// PostgreSQL, and PostgreSQL with its ranks in Redis. PostgreSQL and Redis are real servers,
// started in temporary folders by the test.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "server/catalogue.h"
#include "server/pg_store.h"
#include "server/redis_ranks.h"
#include "server/store_open.h"
#include "support/stores.h"

namespace {

using pinpick::test::Postgres;
using pinpick::test::Redis;
using server::BoardPage;
using server::Finding;
using server::RunOutcome;
using server::Store;

using Kind = pinpick::test::StoreKind;
using pinpick::test::SharedPostgres;
using pinpick::test::SharedRedis;

// 2024-05-08T10:00:00Z, a Wednesday.
constexpr std::int64_t kT0 = 1'715'162'400'000;
constexpr std::int64_t kDay = 86'400'000;

// "p7": built by appending, which GCC 12 does not take for an overlapping copy as it does a
// literal + std::to_string(7).
std::string Named(const char* prefix, std::int64_t n) {
  std::string name = prefix;
  name += std::to_string(n);
  return name;
}

const std::string& Board() {
  return server::Boards().front();
}

class StoreTest : public testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    std::string why;
    folder_ = pinpick::test::MakeTempFolder("store");
    pinpick::test::StorePlace place;
    if (!pinpick::test::MakeStorePlace(GetParam(), folder_, &place, &why)) GTEST_SKIP() << why;
    db_ = place.db;
    pg_ = place.pg;
    redis_ = place.redis;
    store_ = Open();
    ASSERT_NE(store_.store, nullptr);
    if (redis_) WaitForRanks();
  }
  void TearDown() override {
    store_ = {};
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
  }

  // Another node on the same store.
  server::OpenedStore Open(std::chrono::milliseconds lease = std::chrono::seconds(10)) {
    std::string why;
    server::StoreChoice choice{db_, redis_ ? redis_->Url() : "", lease, 16};
    auto opened = server::OpenStore(choice, clock_, &why);
    EXPECT_NE(opened.store, nullptr) << why;
    return opened;
  }
  Store& store() { return *store_.store; }

  // Until the ranks' marker stands (a rebuild of an empty set is quick).
  void WaitForRanks() {
    for (int i = 0; i < 500 && redis_->Cli({"EXISTS", server::RedisRanks::MarkerKey()}) != "1"; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(redis_->Cli({"EXISTS", server::RedisRanks::MarkerKey()}), "1");
  }

  std::int64_t Register(const std::string& name, Store* on = nullptr) {
    std::int64_t id = 0;
    EXPECT_EQ((on ? on : &store())->CreatePlayer(name, name, "hash-" + name, kT0, &id),
              Store::Status::kOk);
    return id;
  }

  // A run posted at `at` and replayed to a win of `score` on `board`.
  RunOutcome Win(std::int64_t player, std::int64_t score, std::int64_t at,
                 const std::string& board = Board()) {
    const std::string n = std::to_string(++runs_);
    const std::vector<std::uint8_t> record = {1, 2, static_cast<std::uint8_t>(runs_)};
    auto submitted = store().SubmitRun(player, "digest-" + n, record, at);
    EXPECT_TRUE(submitted.created);
    auto job = store().ClaimJob(at);
    EXPECT_TRUE(job.has_value());
    if (!job) return {};
    EXPECT_EQ(job->run, submitted.run);
    EXPECT_EQ(job->record, record);
    auto outcome =
        store().FinishRun(*job, {Finding::Kind::kWin, "", "", score, board, "replay-" + n}, at);
    EXPECT_TRUE(outcome.has_value());
    return outcome.value_or(RunOutcome{});
  }

  server::Clock clock_;
  std::string folder_;
  std::string db_;
  Postgres* pg_ = nullptr;
  Redis* redis_ = nullptr;
  server::OpenedStore store_;
  int runs_ = 0;
};

struct Score {
  std::int64_t player;
  std::int64_t score;
  std::int64_t at;
  std::int64_t run;
};

// The board as a reader must see it: the best per player, higher first, then earlier, then the
// lower run.
std::vector<Score> Model(std::vector<Score> wins) {
  std::vector<Score> best;
  for (const Score& w : wins) {
    auto it = std::find_if(best.begin(), best.end(), [&](auto& b) { return b.player == w.player; });
    if (it == best.end())
      best.push_back(w);
    else if (w.score > it->score)
      *it = w;
  }
  std::sort(best.begin(), best.end(), [](const Score& a, const Score& b) {
    if (a.score != b.score) return a.score > b.score;
    if (a.at != b.at) return a.at < b.at;
    return a.run < b.run;
  });
  return best;
}

void ExpectRows(const BoardPage& page, const std::vector<Score>& model, std::int64_t first_rank,
                std::size_t count, const std::string& where) {
  ASSERT_EQ(page.rows.size(), count) << where;
  for (std::size_t i = 0; i < count; ++i) {
    const Score& want = model[static_cast<std::size_t>(first_rank - 1) + i];
    EXPECT_EQ(page.rows[i].rank, first_rank + static_cast<std::int64_t>(i)) << where;
    EXPECT_EQ(page.rows[i].player, want.player) << where << " rank " << page.rows[i].rank;
    EXPECT_EQ(page.rows[i].score, want.score) << where;
    EXPECT_EQ(page.rows[i].run, want.run) << where;
  }
}

TEST_P(StoreTest, PlayersAreUniqueAndARecordIsTheRunOfWhoPostedItFirst) {
  const std::int64_t mara = Register("mara");
  std::int64_t id = 0;
  EXPECT_EQ(store().CreatePlayer("MARA", "mara", "other-hash", kT0, &id), Store::Status::kTaken);
  ASSERT_TRUE(store().PlayerByToken("hash-mara").has_value());
  EXPECT_EQ(store().PlayerByToken("hash-mara")->id, mara);
  EXPECT_FALSE(store().PlayerByToken("hash-nobody").has_value());

  const std::int64_t jo = Register("jo");
  const std::vector<std::uint8_t> record = {0, 0xff, 0x5c, 0x78, 0};  // NUL, "\x" inside
  auto first = store().SubmitRun(mara, "d1", record, kT0);
  ASSERT_EQ(first.status, Store::Status::kOk);
  EXPECT_TRUE(first.created);
  for (std::int64_t who : {mara, jo}) {
    auto again = store().SubmitRun(who, "d1", record, kT0 + 5);
    EXPECT_EQ(again.status, Store::Status::kOk);
    EXPECT_FALSE(again.created);
    EXPECT_EQ(again.run, first.run);
    EXPECT_EQ(again.owner, mara);
  }
  EXPECT_EQ(store().QueueDepth(), 1);
  auto job = store().ClaimJob(kT0);
  ASSERT_TRUE(job.has_value());
  EXPECT_EQ(job->record, record);
  EXPECT_EQ(job->postedAtMs, kT0);
  EXPECT_FALSE(store().ClaimJob(kT0).has_value()) << "one run, claimed once";
  auto pending = store().Run(first.run);
  ASSERT_TRUE(pending.has_value());
  EXPECT_EQ(pending->state, RunOutcome::State::kPending);
}

TEST_P(StoreTest, RanksFollowScoreThenTimeThenRunOnEveryPage) {
  // Ties of every kind: equal scores a day apart, in the same second, in the same millisecond,
  // and scores past what a rank cell tells apart.
  const std::int64_t big = server::RankCell::kMaxScore;
  const std::vector<std::pair<std::int64_t, std::int64_t>> wins = {
      {50, 0}, {70, 10}, {50, -kDay}, {50, 1500},   {50, 1200},    {50, 1200},
      {90, 3}, {10, 0},  {70, 10},    {big + 7, 0}, {big + 3, -5}, {big + 7, -3},
      {0, 0},  {-4, 0},  {50, 1999},  {big - 2, 0}, {big - 1, 9},
  };
  std::vector<Score> model;
  std::vector<std::int64_t> players;
  for (std::size_t i = 0; i < wins.size(); ++i) {
    players.push_back(Register(Named("p", i)));
    const std::int64_t at = kT0 + wins[i].second;
    RunOutcome o = Win(players.back(), wins[i].first, at);
    ASSERT_EQ(o.state, RunOutcome::State::kAccepted);
    model.push_back({players.back(), wins[i].first, at, o.run});
    // The standing a win is answered with: its rank among the scores so far.
    const auto now = Model(model);
    const auto mine = std::find_if(now.begin(), now.end(),
                                   [&](const Score& s) { return s.player == players.back(); });
    ASSERT_TRUE(o.all.has_value());
    EXPECT_EQ(o.all->rank, mine - now.begin() + 1) << "win " << i;
    EXPECT_EQ(o.all->players, static_cast<std::int64_t>(i + 1));
    EXPECT_TRUE(o.all->newBest);
  }
  // A second, lower score of the leader changes nothing but is still ranked by the best.
  RunOutcome lower = Win(players[6], 20, kT0 + 5000);
  EXPECT_FALSE(lower.all->newBest);
  model.push_back({players[6], 20, kT0 + 5000, lower.run});
  const auto board = Model(model);
  const auto n = static_cast<std::int64_t>(board.size());
  EXPECT_EQ(lower.all->rank, std::find_if(board.begin(), board.end(),
                                          [&](auto& s) { return s.player == players[6]; }) -
                                 board.begin() + 1);

  auto top = store().Top(Board(), "all", 100);
  ASSERT_TRUE(top.has_value());
  EXPECT_EQ(top->players, n);
  ExpectRows(*top, board, 1, board.size(), "top 100");
  auto top3 = store().Top(Board(), "all", 3);
  ExpectRows(*top3, board, 1, 3, "top 3");

  for (int count : {1, 4, 5}) {
    for (std::int64_t rank = 1; rank <= n; ++rank) {
      const Score& me = board[static_cast<std::size_t>(rank - 1)];
      auto page = store().Around(Board(), "all", me.player, count);
      ASSERT_TRUE(page.has_value());
      ASSERT_TRUE(page->me.has_value());
      EXPECT_EQ(page->me->rank, rank);
      EXPECT_EQ(page->players, n);
      // The player's row with (count - 1) / 2 above, kept within the board.
      const std::int64_t first = std::clamp<std::int64_t>(rank - (count - 1) / 2, 1,
                                                          std::max<std::int64_t>(1, n - count + 1));
      ExpectRows(*page, board, first, static_cast<std::size_t>(std::min<std::int64_t>(count, n)),
                 "around rank " + std::to_string(rank) + " of " + std::to_string(count));
    }
  }
  // Without a score there: the top rows, and no row of the player's.
  const std::int64_t newcomer = Register("newcomer");
  auto page = store().Around(Board(), "all", newcomer, 3);
  ASSERT_TRUE(page.has_value());
  EXPECT_FALSE(page->me.has_value());
  ExpectRows(*page, board, 1, 3, "around a player without a score");
}

TEST_P(StoreTest, EachPeriodKeepsItsOwnBest) {
  const std::int64_t mara = Register("mara");
  const std::int64_t jo = Register("jo");
  const server::PeriodKeys monday = server::KeysAt(kT0 - 2 * kDay);
  const server::PeriodKeys wednesday = server::KeysAt(kT0);
  const server::PeriodKeys next_week = server::KeysAt(kT0 + 6 * kDay);
  Win(mara, 80, kT0 - 2 * kDay);
  Win(jo, 30, kT0);
  RunOutcome later = Win(mara, 20, kT0 + 6 * kDay);
  // All time: the 80 stands. A new week and day start empty, so the 20 is a best there.
  EXPECT_FALSE(later.all->newBest);
  EXPECT_TRUE(later.week->newBest);
  EXPECT_TRUE(later.day->newBest);
  EXPECT_EQ(later.week->rank, 1);
  EXPECT_EQ(later.week->players, 1);

  auto all = store().Top(Board(), "all", 10);
  ASSERT_EQ(all->rows.size(), 2u);
  EXPECT_EQ(all->rows[0].score, 80);
  EXPECT_EQ(store().Top(Board(), monday.week, 10)->players, 2);
  EXPECT_EQ(store().Top(Board(), monday.day, 10)->players, 1);
  EXPECT_EQ(store().Top(Board(), wednesday.day, 10)->rows.at(0).player, jo);
  EXPECT_EQ(store().Top(Board(), next_week.week, 10)->rows.at(0).score, 20);
  // A board of another chest is another board.
  EXPECT_EQ(store().Top(server::Boards().back(), "all", 10)->players, 0);
}

TEST_P(StoreTest, AFinishedRunKeepsItsFirstOutcomeAndAReplayOfAnotherPlayersIsADuplicate) {
  const std::int64_t mara = Register("mara");
  const std::int64_t jo = Register("jo");
  auto a = store().SubmitRun(mara, "a", std::vector<std::uint8_t>{1}, kT0);
  store().SubmitRun(jo, "b", std::vector<std::uint8_t>{2}, kT0 + 1);
  auto job_a = store().ClaimJob(kT0);
  auto job_b = store().ClaimJob(kT0);
  ASSERT_TRUE(job_a && job_b);
  EXPECT_EQ(job_a->run, a.run);
  const Finding win{Finding::Kind::kWin, "", "", 40, Board(), "same-replay"};
  auto first = store().FinishRun(*job_a, win, kT0);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->state, RunOutcome::State::kAccepted);
  // A second worker that replayed the same claim (its lease ran out) changes nothing.
  auto again = store().FinishRun(*job_a, {Finding::Kind::kWin, "", "", 99, Board(), "other-replay"},
                                 kT0 + 9);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->score, 40);
  EXPECT_EQ(store().Top(Board(), "all", 10)->rows.at(0).score, 40);
  // Another record that replays to the same run, by another player: refused, ranked nowhere.
  auto twin = store().FinishRun(*job_b, win, kT0);
  ASSERT_TRUE(twin.has_value());
  EXPECT_EQ(twin->state, RunOutcome::State::kRefused);
  EXPECT_EQ(twin->reason, "duplicate");
  EXPECT_EQ(store().Top(Board(), "all", 10)->players, 1);
  EXPECT_EQ(store().QueueDepth(), 0);
}

TEST_P(StoreTest, TheServerUnlocksWinAchievementsAndTopRunsCanBeFetched) {
  const std::int64_t mara = Register("mara");
  std::vector<RunOutcome> runs;
  for (int i = 0; i < 10; ++i) runs.push_back(Win(mara, i, kT0 + i));
  auto unlocks = store().Unlocks(mara);
  ASSERT_TRUE(unlocks.has_value());
  ASSERT_EQ(unlocks->size(), 1u);
  EXPECT_EQ(unlocks->at(0).id, server::WinAchievements().front().id);
  auto more = store().UnlockAchievement(mara, "pinpick.achievement.welcome", kT0);
  ASSERT_EQ(more->size(), 2u);
  EXPECT_EQ(store().UnlockAchievement(mara, "pinpick.achievement.welcome", kT0 + 1)->size(), 2u);

  // The best run stands first; the first one was replaced as the best everywhere.
  const server::PeriodKeys keys = server::KeysAt(kT0);
  auto record = store().TopRecord(runs.back().run, keys, 1);
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(*record, (std::vector<std::uint8_t>{1, 2, 10}));
  EXPECT_FALSE(store().TopRecord(runs.front().run, keys, 100).has_value());
  const std::int64_t jo = Register("jo");
  RunOutcome jos = Win(jo, 5, kT0 + 20);
  EXPECT_TRUE(store().TopRecord(jos.run, keys, 2).has_value());
  EXPECT_FALSE(store().TopRecord(jos.run, keys, 1).has_value());
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreTest, pinpick::test::kEveryStore,
                         pinpick::test::StoreKindName);

// What only a store shared by many nodes does: claims on a lease, several nodes at once.
class SharedStoreTest : public StoreTest {};

TEST_P(SharedStoreTest, ALiveNodeKeepsItsClaimAndADeadNodesClaimIsTakenAgain) {
  const auto lease = std::chrono::milliseconds(300);
  auto a = Open(lease);
  auto b = Open(lease);
  const std::int64_t mara = Register("mara");
  auto submitted = store().SubmitRun(mara, "x", std::vector<std::uint8_t>{7}, kT0);
  auto job = a.store->ClaimJob(kT0);
  ASSERT_TRUE(job.has_value());
  // Three leases long, node a lives and renews: b neither takes nor puts back its claim.
  std::this_thread::sleep_for(lease * 3);
  EXPECT_EQ(b.store->RequeueStale(clock_.NowMs() + 1), 0);
  EXPECT_FALSE(b.store->ClaimJob(kT0).has_value());
  // Node a dies mid-replay: once its lease runs out, b takes the run.
  a = {};
  std::optional<server::Job> taken;
  for (int i = 0; i < 200 && !taken; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    taken = b.store->ClaimJob(kT0);
  }
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(taken->run, submitted.run);
  auto outcome = b.store->FinishRun(*taken, {Finding::Kind::kWin, "", "", 3, Board(), "r"}, kT0);
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(outcome->state, RunOutcome::State::kAccepted);
  EXPECT_EQ(store().QueueDepth(), 0);
}

// The database goes away while a run replays: its finding is not written, and the worker gives
// the run up. Its node lives on and goes on renewing the claims of what it replays now, but not
// that one: it runs out, and the run is replayed again.
TEST_P(SharedStoreTest, AClaimWhoseFindingWasNotWrittenRunsOutThoughItsNodeLives) {
  ASSERT_NE(pg_, nullptr);
  const auto lease = std::chrono::milliseconds(300);
  auto a = Open(lease);
  const std::int64_t mara = Register("mara");
  auto submitted = store().SubmitRun(mara, "x", std::vector<std::uint8_t>{7}, kT0);
  auto job = a.store->ClaimJob(kT0);
  ASSERT_TRUE(job.has_value());
  ASSERT_TRUE(pg_->Stop("immediate"));
  const Finding win{Finding::Kind::kWin, "", "", 3, Board(), "r"};
  EXPECT_FALSE(a.store->FinishRun(*job, win, kT0).has_value());
  ASSERT_TRUE(pg_->StartAgain());
  std::optional<server::Job> taken;
  for (int i = 0; i < 300 && !taken; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    taken = a.store->ClaimJob(kT0);
  }
  ASSERT_TRUE(taken.has_value()) << "the claim was renewed though nobody replays the run";
  EXPECT_EQ(taken->run, submitted.run);
  auto outcome = a.store->FinishRun(*taken, win, kT0);
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(outcome->state, RunOutcome::State::kAccepted);
}

TEST_P(SharedStoreTest, NodesFinishingAtOnceCountEachRunOnceAndRankEveryone) {
  auto second = Open();
  Store* nodes[] = {&store(), second.store.get()};
  constexpr int kPlayers = 40;
  constexpr int kRuns = 400;
  std::vector<std::int64_t> players;
  for (int i = 0; i < kPlayers; ++i) players.push_back(Register(Named("p", i)));
  for (int i = 0; i < kRuns; ++i)
    store().SubmitRun(players[static_cast<std::size_t>(i % kPlayers)], Named("d", i),
                      std::vector<std::uint8_t>{static_cast<std::uint8_t>(i)}, kT0 + i);
  std::mutex mutex;
  std::set<std::int64_t> claimed;
  std::vector<Score> wins;
  std::atomic<int> twice{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < 8; ++w) {
    workers.emplace_back([&, w] {
      Store& node = *nodes[w % 2];
      while (auto job = node.ClaimJob(kT0)) {
        // Scores that tie and that beat each other, in no order.
        const std::int64_t score = (job->run * 7919) % 23;
        auto o = node.FinishRun(
            *job, {Finding::Kind::kWin, "", "", score, Board(), Named("r", job->run)}, kT0);
        std::lock_guard lock(mutex);
        if (!claimed.insert(job->run).second) ++twice;
        ASSERT_TRUE(o.has_value());
        wins.push_back({job->player, score, job->postedAtMs, job->run});
      }
    });
  }
  for (auto& t : workers) t.join();
  EXPECT_EQ(twice, 0);
  EXPECT_EQ(claimed.size(), static_cast<std::size_t>(kRuns));
  EXPECT_EQ(store().QueueDepth(), 0);
  const auto board = Model(wins);
  auto top = store().Top(Board(), "all", 100);
  ASSERT_TRUE(top.has_value());
  EXPECT_EQ(top->players, kPlayers);
  ExpectRows(*top, board, 1, board.size(), "after concurrent finishes");
  for (std::size_t i = 0; i < board.size(); i += 7) {
    auto page = second.store->Around(Board(), "all", board[i].player, 1);
    EXPECT_EQ(page->me->rank, static_cast<std::int64_t>(i + 1));
  }
  // Every win counted once: 400 wins over 40 players unlock the 10-win achievement for each.
  for (std::int64_t p : players) EXPECT_EQ(store().Unlocks(p)->size(), 1u) << p;
}

INSTANTIATE_TEST_SUITE_P(Stores, SharedStoreTest,
                         testing::Values(Kind::kPostgres, Kind::kPostgresRedis),
                         pinpick::test::StoreKindName);

// Ranks in Redis are a copy: lost, emptied or left behind, they are made right again from the
// record, and pages are right all along.
class RedisRanksTest : public StoreTest {
 protected:
  void ExpectPagesRight(const std::vector<Score>& wins, const std::string& when) {
    const auto board = Model(wins);
    for (std::size_t i = 0; i < board.size(); ++i) {
      auto page = store().Around(Board(), "all", board[i].player, 3);
      ASSERT_TRUE(page.has_value()) << when;
      EXPECT_EQ(page->me->rank, static_cast<std::int64_t>(i + 1)) << when;
      EXPECT_EQ(page->players, static_cast<std::int64_t>(board.size())) << when;
    }
  }
  std::string Members() {
    return redis_->Cli({"ZCARD", server::RedisRanks::SetKey(Board(), "all")});
  }
};

TEST_P(RedisRanksTest, EmptiedOrRestartedRedisIsFilledAgainFromTheRecord) {
  std::vector<Score> wins;
  for (int i = 0; i < 12; ++i) {
    const std::int64_t p = Register(Named("p", i));
    const RunOutcome o = Win(p, i % 5, kT0 + i);
    wins.push_back({p, i % 5, kT0 + i, o.run});
  }
  EXPECT_EQ(Members(), "12");
  ExpectPagesRight(wins, "with the sets");

  // Emptied: the store counts for itself until the sets are whole again.
  redis_->Cli({"FLUSHALL"});
  ExpectPagesRight(wins, "right after FLUSHALL");
  WaitForRanks();
  EXPECT_EQ(Members(), "12");
  ExpectPagesRight(wins, "after the rebuild");

  // Killed: wins go on being recorded and ranked; a Redis that comes back empty is filled with
  // them too.
  redis_->Kill();
  for (int i = 12; i < 16; ++i) {
    const std::int64_t p = Register(Named("p", i));
    const RunOutcome o = Win(p, 9, kT0 + i);
    ASSERT_EQ(o.state, RunOutcome::State::kAccepted);
    wins.push_back({p, 9, kT0 + i, o.run});
  }
  ExpectPagesRight(wins, "without Redis");
  const std::string url = redis_->Url();
  ASSERT_TRUE(redis_->StartAgain());
  // The store was told the old address; another port means that one was taken meanwhile.
  if (redis_->Url() != url) GTEST_SKIP() << "Redis came back on another port";
  WaitForRanks();
  EXPECT_EQ(Members(), "16");
  ExpectPagesRight(wins, "after Redis came back");
}

// A rank index that fails to take what it is given a few times: a node that died between its
// commit and its put leaves the same behind.
class FlakyRanks final : public server::RankIndex {
 public:
  FlakyRanks(std::unique_ptr<server::RankIndex> real, int failures)
      : real_(std::move(real)), failures_(failures) {}
  std::optional<Ahead> CountAhead(const std::string& b, const std::string& p,
                                  server::RankCell c) override {
    return real_->CountAhead(b, p, c);
  }
  bool Put(const std::vector<server::RankEntry>& entries) override {
    if (failures_-- > 0) return false;
    return real_->Put(entries);
  }
  void Maintain(const Source& source) override { real_->Maintain(source); }

 private:
  std::unique_ptr<server::RankIndex> real_;
  std::atomic<int> failures_;
};

TEST_P(RedisRanksTest, AScoreTheSetsMissedIsPutThereByTheKeeper) {
  std::string why;
  auto redis = server::RedisRanks::Open(redis_->Url(), clock_, &why);
  ASSERT_NE(redis, nullptr) << why;
  auto flaky = std::make_unique<FlakyRanks>(std::move(redis), 1);
  server::PgStore::Options options;
  options.rankRetry = std::chrono::milliseconds(100);
  auto node = server::PgStore::Open(db_, options, &why);
  ASSERT_NE(node, nullptr) << why;
  node->SetRanks(std::move(flaky));
  const std::int64_t mara = Register("mara");
  auto submitted = node->SubmitRun(mara, "m", std::vector<std::uint8_t>{1}, kT0);
  auto job = node->ClaimJob(kT0);
  ASSERT_TRUE(job.has_value());
  auto o = node->FinishRun(*job, {Finding::Kind::kWin, "", "", 61, Board(), "rm"}, kT0);
  ASSERT_TRUE(o.has_value());
  EXPECT_EQ(o->state, RunOutcome::State::kAccepted) << "recorded, though the sets missed it";
  const std::string key = server::RedisRanks::SetKey(Board(), "all");
  std::string score;
  for (int i = 0; i < 200 && score.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    score = redis_->Cli({"ZSCORE", key, std::to_string(mara)});
  }
  EXPECT_EQ(score, std::to_string(server::RankCell::Of(61, kT0).Packed()));
  node.reset();
  (void)submitted;
}

INSTANTIATE_TEST_SUITE_P(Stores, RedisRanksTest, testing::Values(Kind::kPostgresRedis),
                         pinpick::test::StoreKindName);

TEST(PostgresSchemaTest, MadeOnceByNodesAndRefusedWhenNewerOrAnotherProgramsOwn) {
  std::string why;
  Postgres* pg = SharedPostgres(&why);
  if (!pg) GTEST_SKIP() << why;
  const std::string name = Named("schema", getpid());
  ASSERT_TRUE(pg->CreateDatabase(name, &why)) << why;
  {
    // Nodes starting at once migrate the schema once between them.
    std::vector<std::unique_ptr<server::PgStore>> nodes(4);
    std::vector<std::thread> starts;
    for (auto& n : nodes)
      starts.emplace_back([&] { n = server::PgStore::Open(pg->Uri(name), {}, nullptr); });
    for (auto& t : starts) t.join();
    for (auto& n : nodes) EXPECT_NE(n, nullptr);
  }
  std::string version;
  ASSERT_TRUE(pg->Psql(name, "SELECT version FROM pinpick_schema", &version));
  EXPECT_EQ(version, std::to_string(server::PgStore::SchemaVersion()));

  ASSERT_TRUE(pg->Psql(name, "UPDATE pinpick_schema SET version = version + 1"));
  EXPECT_EQ(server::PgStore::Open(pg->Uri(name), {}, &why), nullptr);
  EXPECT_NE(why.find("newer server"), std::string::npos) << why;

  const std::string other = Named("other", getpid());
  ASSERT_TRUE(pg->CreateDatabase(other, &why)) << why;
  ASSERT_TRUE(pg->Psql(other, "CREATE TABLE invoices (id int)"));
  EXPECT_EQ(server::PgStore::Open(pg->Uri(other), {}, &why), nullptr);
  EXPECT_NE(why.find("another program"), std::string::npos) << why;
  std::string tables;
  ASSERT_TRUE(
      pg->Psql(other, "SELECT count(*) FROM pg_tables WHERE schemaname = 'public'", &tables));
  EXPECT_EQ(tables, "1") << "left as it is";

  EXPECT_EQ(server::PgStore::Open("postgresql://pinpick@/none?host=/nonexistent", {}, &why),
            nullptr);
  EXPECT_NE(why.find("cannot connect"), std::string::npos) << why;
}

}  // namespace
