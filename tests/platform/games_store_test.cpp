#include "platform/backend/local/games_store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "peer/mono_peer.h"
#include "platform/engine/clock.h"
#include "platform/engine/log.h"
#include "services/games_catalogue.h"
#include "services/gpgs_ids.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;
using backend::local::GamesStore;
using Kind = GamesStore::OpenOutcome::Kind;
using Status = GamesStore::Status;
using Start = GamesStore::PageStart;
using Bytes = std::vector<char>;
using pinpick::test::ReadFile;
using pinpick::test::WriteFile;

// Splits the game's item list into the two id lists the store takes. Whatever is not an
// achievement goes to the leaderboards, so a new kind of item would end up there too unless this
// choice is extended.
GamesStore::Catalogue TheCatalogue() {
  GamesStore::Catalogue c;
  for (const auto& item : games_catalogue::kItems)
    (item.kind == games_catalogue::Kind::kAchievement ? c.achievements : c.leaderboards)
        .push_back(item.id);
  return c;
}

// Shared ground for the tests. The folder belongs to the fixture, so it outlives every store a
// test opens on it, and file state carries over from one Open() to the next within a test but not
// between tests.
class GamesStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An empty path would make the database path "/games.sqlite", so the test stops here if no
    // folder could be made.
    ASSERT_NE(tmp_.path(), "");
    engine::Log::SetEcho(false);
    path_ = tmp_.path() + "/games.sqlite";
  }
  void TearDown() override {
    // The clock override and the log echo are static and would outlive this test, so both are put
    // back for the next one.
    engine::Clock::SetOverride(0);
    engine::Log::SetEcho(true);
  }

  // Each call builds a separate store on the same folder. A test that means to read back from disk
  // must let the earlier store go out of scope first, otherwise two stores have the same file
  // open. The timeout is how long to wait on a database another connection has locked.
  std::unique_ptr<GamesStore> Open(int busyTimeoutMs = 1000) {
    return std::make_unique<GamesStore>(tmp_.path(), TheCatalogue(),
                                        GamesStore::Options{busyTimeoutMs});
  }
  // Finds or creates the player with this name. A failure is recorded with EXPECT because ASSERT
  // cannot be used in a function that returns a value, so the test goes on with whatever id the
  // result holds.
  static std::string Id(GamesStore& store, const std::string& name) {
    auto p = store.EnsurePlayer(name);
    EXPECT_TRUE(p.ok()) << name;
    return p.value.userId;
  }
  // (rank, user id, score) of each row.
  using Row = std::tuple<std::int64_t, std::string, std::int64_t>;
  // Flattens a page so that order, ranks and scores are compared in one go. The scoring time is
  // left out; tests that care about it read scoredAt from the entry.
  static std::vector<Row> Rows(const GamesStore::Page& page) {
    std::vector<Row> rows;
    for (const auto& e : page.entries) rows.emplace_back(e.rank, e.userId, e.score);
    return rows;
  }
  // Names of damaged files put aside in the folder. An empty result proves that the store left the
  // original in place, and the damage test also compares the order of the names.
  std::vector<std::string> MovedAside() const {
    return pinpick::test::NamesStartingWith(tmp_.path(), "games.sqlite.corrupt-");
  }

  peer::TempDir tmp_;
  std::string path_;
};

const std::string kStory = GPGSIds::leaderboard_normal_chest;
const std::string kInf3 = GPGSIds::leaderboard_infinity_chest__3;

TEST_F(GamesStoreTest, BestScoreIsKeptAndEqualScoresRankByTheEarlierReport) {
  std::string a, b, c, d, e;
  {
    auto store = Open();
    ASSERT_EQ(store->outcome().kind, Kind::kOpened);
    a = Id(*store, "anna"), b = Id(*store, "ben"), c = Id(*store, "cleo");
    d = Id(*store, "dan"), e = Id(*store, "eve");
    // Sets the clock before reporting, because the time stored with a score is the engine clock's
    // at the moment of the call. The returned flag says whether the score became the player's new
    // best on that board.
    auto report = [&](std::uint64_t t, const std::string& who, std::int64_t score) {
      engine::Clock::SetOverride(t);
      auto r = store->ReportScore(who, kStory, score);
      EXPECT_TRUE(r.ok());
      return r.value;
    };
    EXPECT_TRUE(report(100, a, 50));
    EXPECT_TRUE(report(200, b, 50));
    EXPECT_TRUE(report(300, c, 70));
    EXPECT_FALSE(report(400, a, 40));  // lower: anna keeps 50 from t=100
    EXPECT_FALSE(report(450, a, 50));  // equal: still the one from t=100
    EXPECT_TRUE(report(500, d, 50));
    EXPECT_TRUE(report(500, e, 50));  // same tick as dan, reported after him
    EXPECT_TRUE(report(600, b, 60));  // ben's new best, now from t=600
    // Boards are apart: a low score is a best on another board.
    EXPECT_TRUE(store->ReportScore(e, kInf3, 5).value);
  }
  // What was reported is on disk: a new store reads it back.
  auto store = Open();
  // Read by a second store, after the first was destroyed. Cleo leads with 70 and ben's 60
  // follows; the three scores of 50 are then split by time, anna at 100 before dan and eve at 500,
  // and those two by the order of their calls.
  auto page = store->LoadScores(kStory, a, Start::kTopScores, 10);
  ASSERT_TRUE(page.ok());
  EXPECT_EQ(Rows(page.value),
            (std::vector<Row>{{1, c, 70}, {2, b, 60}, {3, a, 50}, {4, d, 50}, {5, e, 50}}));
  // Anna's later 40 and equal 50 must not have refreshed her time, or she would fall behind dan
  // and eve. Ben's time did move to 600, since 60 beat his earlier 50.
  EXPECT_EQ(page.value.entries[2].scoredAt, 100u);
  EXPECT_EQ(page.value.entries[1].scoredAt, 600u);
  EXPECT_EQ(page.value.total, 5);
  ASSERT_TRUE(page.value.player);
  EXPECT_EQ(page.value.player->rank, 3);
  EXPECT_EQ(page.value.player->score, 50);

  // An empty user id asks for the board without a player: the call still succeeds and the player
  // entry stays empty.
  auto other = store->LoadScores(kInf3, "", Start::kTopScores, 10);
  EXPECT_EQ(Rows(other.value), (std::vector<Row>{{1, e, 5}}));
  EXPECT_FALSE(other.value.player);
  EXPECT_EQ(store->LoadScores(GPGSIds::leaderboard_infinity_chest__4, a, Start::kTopScores, 3)
                .value.total,
            0);
}

TEST_F(GamesStoreTest, PagesAtTheTopMiddleAndBottomOfABoard) {
  auto store = Open();
  // Ten players, ranks 1 to 10 with scores 100, 90, ... 10; one more without a score.
  std::vector<std::string> ids;
  for (int i = 0; i < 10; ++i) {
    // Player i gets rank i + 1 and score 100 - 10 * i, so ids[r - 1] is the player at rank r. The
    // expectations below rely on this mapping.
    ids.push_back(Id(*store, "player " + std::to_string(i + 1)));
    ASSERT_TRUE(store->ReportScore(ids.back(), kStory, 100 - 10 * i).ok());
  }
  const std::string none = Id(*store, "no score");

  struct Case {
    Start start;
    int playerRank;  // 0: the player without a score
    int rows;
    std::vector<int> ranks;
  };
  // A centred page starts (rows - 1) / 2 ranks above the player and is cut at the ends of the
  // board, not shifted to fill up. With 6 rows, rank 5 starts at 5 - 2 = 3 and gives 3 to 8; rank
  // 10 starts at 8 and gives only 8, 9 and 10. An even row count therefore shows one more row
  // below the player than above.
  const Case cases[] = {
      {Start::kTopScores, 5, 6, {1, 2, 3, 4, 5, 6}},
      {Start::kTopScores, 7, 3, {1, 2, 3}},
      {Start::kTopScores, 0, 3, {1, 2, 3}},
      {Start::kTopScores, 1, 25, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {Start::kTopScores, 1, 0, {}},
      {Start::kPlayerCentered, 1, 1, {1}},
      {Start::kPlayerCentered, 6, 1, {6}},
      {Start::kPlayerCentered, 1, 3, {1, 2}},  // the top: nothing above
      {Start::kPlayerCentered, 2, 3, {1, 2, 3}},
      {Start::kPlayerCentered, 6, 3, {5, 6, 7}},
      {Start::kPlayerCentered, 10, 3, {9, 10}},  // the bottom: nothing below
      {Start::kPlayerCentered, 5, 6, {3, 4, 5, 6, 7, 8}},
      {Start::kPlayerCentered, 10, 6, {8, 9, 10}},
      {Start::kPlayerCentered, 0, 3, {}},  // no score: no page
  };
  for (const Case& c : cases) {
    const std::string& who = c.playerRank == 0 ? none : ids[c.playerRank - 1];
    SCOPED_TRACE(testing::Message() << (c.start == Start::kTopScores ? "top" : "centred")
                                    << " rank " << c.playerRank << " rows " << c.rows);
    auto page = store->LoadScores(kStory, who, c.start, c.rows);
    ASSERT_TRUE(page.ok());
    std::vector<Row> expected;
    // Turns a rank back into its row: rank 3 is ids[2] with 100 - 10 * 2 = 80.
    for (int r : c.ranks) expected.emplace_back(r, ids[r - 1], 100 - 10 * (r - 1));
    EXPECT_EQ(Rows(page.value), expected);
    EXPECT_EQ(page.value.total, 10);
    // The player's own entry does not depend on the page. It is filled even when the player is
    // outside it, as for rank 7 with three top rows, or when zero rows were asked for.
    if (c.playerRank == 0) {
      EXPECT_FALSE(page.value.player);
    } else {
      ASSERT_TRUE(page.value.player);
      EXPECT_EQ(page.value.player->rank, c.playerRank);
      EXPECT_EQ(page.value.player->userId, who);
      EXPECT_EQ(page.value.player->score, 100 - 10 * (c.playerRank - 1));
    }
  }
}

TEST_F(GamesStoreTest, UnknownIdsAreRefused) {
  auto store = Open();
  const std::string a = Id(*store, "anna");
  // A number no player has, text that is not a number, and a negative number must all get the same
  // answer rather than a general failure.
  for (const std::string& user : {std::string("999"), std::string("x"), std::string("-1")}) {
    SCOPED_TRACE(user);
    EXPECT_EQ(store->ReportScore(user, kStory, 1).status, Status::kUnknownId);
    EXPECT_EQ(store->UnlockAchievement(user, GPGSIds::achievement_welcome).status,
              Status::kUnknownId);
    EXPECT_EQ(store->Achievements(user).status, Status::kUnknownId);
    EXPECT_EQ(store->SetSignedOut(user, true), Status::kUnknownId);
    // A user id that is given but unknown is refused even for the top page, which does not need a
    // player. Only the empty id means "no player".
    EXPECT_EQ(store->LoadScores(kStory, user, Start::kTopScores, 3).status, Status::kUnknownId);
  }
  EXPECT_EQ(store->ReportScore(a, "no.such.board", 1).status, Status::kUnknownId);
  // Achievements and leaderboards are separate sets of ids: one that is valid in the first is
  // unknown in the second, and the other way round.
  EXPECT_EQ(store->ReportScore(a, GPGSIds::achievement_welcome, 1).status, Status::kUnknownId);
  EXPECT_EQ(store->UnlockAchievement(a, kStory).status, Status::kUnknownId);
  EXPECT_EQ(store->LoadScores("no.such.board", a, Start::kTopScores, 3).status, Status::kUnknownId);
  // The refused reports must have left no row behind.
  EXPECT_EQ(store->LoadScores(kStory, a, Start::kTopScores, 3).value.total, 0);
}

TEST_F(GamesStoreTest, PlayersByDisplayNameAndTheirSignOut) {
  std::string anna;
  {
    auto store = Open();
    auto first = store->EnsurePlayer("anna");
    ASSERT_TRUE(first.ok());
    EXPECT_FALSE(first.value.signedOut);
    anna = first.value.userId;
    EXPECT_EQ(store->EnsurePlayer("  anna\t").value.userId, anna);
    EXPECT_NE(Id(*store, "Anna"), anna);  // another name is another player
    for (const char* blank : {"", "   ", "\n\t"})
      EXPECT_EQ(store->EnsurePlayer(blank).status, Status::kBadName);
    // A name is data, whatever it holds (24 characters, as long as a name may be).
    const std::string odd = "R'); DROP TABLE p;--\"%_ü";
    auto bobby = store->EnsurePlayer(odd);
    ASSERT_TRUE(bobby.ok());
    EXPECT_EQ(bobby.value.displayName, odd);
    EXPECT_EQ(store->EnsurePlayer(odd).value.userId, bobby.value.userId);
    EXPECT_EQ(store->SetSignedOut(anna, true), Status::kOk);
  }
  // Signing out is remembered across runs, until the player signs in again.
  auto store = Open();
  EXPECT_TRUE(store->EnsurePlayer("anna").value.signedOut);
  EXPECT_FALSE(store->EnsurePlayer("Anna").value.signedOut);
  EXPECT_EQ(store->SetSignedOut(anna, false), Status::kOk);
  EXPECT_FALSE(store->EnsurePlayer("anna").value.signedOut);
}

// The last player to sign in is remembered across runs, with their sign-out; an id the file
// does not know is refused and changes nothing. A file made before there was such a memory (the
// table missing) gets it at the next opening.
TEST_F(GamesStoreTest, TheLastPlayerIsRemembered) {
  std::string anna, ben;
  {
    auto store = Open();
    EXPECT_EQ(store->LastPlayer().value, std::nullopt);
    anna = Id(*store, "anna");
    ben = Id(*store, "ben");
    EXPECT_EQ(store->SetLastPlayer(anna), Status::kOk);
    EXPECT_EQ(store->SetLastPlayer(ben), Status::kOk);
    EXPECT_EQ(store->SetLastPlayer("9999"), Status::kUnknownId);
    EXPECT_EQ(store->SetLastPlayer("x"), Status::kUnknownId);
    EXPECT_EQ(store->SetSignedOut(ben, true), Status::kOk);
  }
  {
    auto store = Open();
    auto last = store->LastPlayer();
    ASSERT_TRUE(last.ok() && last.value);
    EXPECT_EQ(last.value->userId, ben);
    EXPECT_EQ(last.value->displayName, "ben");
    EXPECT_TRUE(last.value->signedOut);
  }
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "DROP TABLE last_sign_in", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  auto store = Open();
  EXPECT_EQ(store->outcome().kind, Kind::kOpened);
  EXPECT_EQ(store->LastPlayer().value, std::nullopt);
  EXPECT_EQ(store->SetLastPlayer(anna), Status::kOk);
  EXPECT_EQ(store->LastPlayer().value->displayName, "anna");
}

TEST_F(GamesStoreTest, ProfilesInTheOrderAskedAndNoneForAnEmptyId) {
  auto store = Open();
  const std::string a = Id(*store, "anna"), b = Id(*store, "ben"), c = Id(*store, "cleo");
  // Mixes empty, unknown and malformed ids with a repeated one. Those that match no player are
  // skipped without failing the call, while the repeated id yields its profile twice, so eight ids
  // give four profiles. A caller cannot match results to its request by position.
  const std::vector<std::string> ask = {c, "", a, "", "999", "junk", b, a};
  auto profiles = store->LoadProfiles(ask);
  ASSERT_TRUE(profiles.ok());
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& p : profiles.value) got.emplace_back(p.userId, p.displayName);
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{
                     {c, "cleo"}, {a, "anna"}, {b, "ben"}, {a, "anna"}}));
  EXPECT_TRUE(store->LoadProfiles(std::vector<std::string>(6)).value.empty());
  EXPECT_TRUE(store->LoadProfiles({}).ok());
}

TEST_F(GamesStoreTest, AchievementsInUnlockOrderKeepTheirFirstTime) {
  std::string a, b;
  {
    auto store = Open();
    a = Id(*store, "anna"), b = Id(*store, "ben");
    // Returns true only for the first unlock of an achievement by that player. A repeat succeeds
    // as a call but returns false and must leave the stored time alone.
    auto unlock = [&](std::uint64_t t, const std::string& who, const char* id) {
      engine::Clock::SetOverride(t);
      auto r = store->UnlockAchievement(who, id);
      EXPECT_TRUE(r.ok());
      return r.value;
    };
    // The clock going back does not reorder: the order is that of the unlocks.
    EXPECT_TRUE(unlock(300, a, GPGSIds::achievement_tree_level_3));
    EXPECT_TRUE(unlock(200, a, GPGSIds::achievement_tree_level_2));
    EXPECT_TRUE(unlock(400, b, GPGSIds::achievement_welcome));
    EXPECT_FALSE(unlock(500, a, GPGSIds::achievement_tree_level_3));
    EXPECT_TRUE(unlock(600, a, GPGSIds::achievement_tree_level_1));
    EXPECT_FALSE(unlock(700, a, GPGSIds::achievement_tree_level_2));
  }
  auto store = Open();
  auto list = store->Achievements(a);
  ASSERT_TRUE(list.ok());
  std::vector<std::pair<std::string, std::uint64_t>> got;
  for (const auto& u : list.value) got.emplace_back(u.achievementId, u.unlockedAt);
  // Sorting by time would put level 2, at 200, before level 3, at 300. The repeats at 500 and 700
  // changed neither times nor order.
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::uint64_t>>{
                     {GPGSIds::achievement_tree_level_3, 300},
                     {GPGSIds::achievement_tree_level_2, 200},
                     {GPGSIds::achievement_tree_level_1, 600}}));
  EXPECT_EQ(store->Achievements(b).value.size(), 1u);
  EXPECT_TRUE(store->Achievements(Id(*store, "cleo")).value.empty());
}

// A client may call from a worker and from the main thread at once.
TEST_F(GamesStoreTest, CallsFromSeveralThreadsAreSerialized) {
  auto store = Open();
  constexpr int kThreads = 4, kReports = 50;
  std::vector<std::string> ids;
  for (int t = 0; t < kThreads; ++t) ids.push_back(Id(*store, "thread " + std::to_string(t)));
  std::vector<std::thread> threads;
  // One slot per thread, so the workers count their failures without sharing an element and need
  // no lock of their own.
  std::vector<int> failures(kThreads, 0);
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int k = 1; k <= kReports; ++k) {
        // The scores k * 4 + t differ for every pair of k and t, from 4 up to 203, so no tie can
        // make the final order depend on how the threads were scheduled.
        failures[t] += !store->ReportScore(ids[t], kStory, k * kThreads + t).ok();
        failures[t] += !store->UnlockAchievement(ids[t], GPGSIds::achievement_welcome).ok();
        failures[t] += !store->LoadScores(kStory, ids[t], Start::kPlayerCentered, 3).ok();
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
  auto page = store->LoadScores(kStory, "", Start::kTopScores, 10);
  // Each thread's best is its last report, 50 * 4 + t. Thread 3 leads with 203 at rank 1 and
  // thread 0 closes with 200 at rank 4.
  std::vector<Row> expected;
  for (int t = kThreads - 1; t >= 0; --t)
    expected.emplace_back(kThreads - t, ids[t], kReports * kThreads + t);
  EXPECT_EQ(Rows(page.value), expected);
}

// A real database with a few pages of data, as the store writes it.
Bytes RealDatabase(const std::string& folder) {
  {
    // The inner scope destroys the store before the file is read, so the bytes are taken from a
    // closed database. Long names and 200 players make it large enough that half of it still
    // contains whole pages.
    GamesStore store(folder, TheCatalogue());
    for (int i = 0; i < 200; ++i) {
      auto p = store.EnsurePlayer("a player with a long enough name " + std::to_string(i));
      store.ReportScore(p.value.userId, kStory, i);
    }
  }
  Bytes bytes = ReadFile<Bytes>(folder + "/games.sqlite");
  // Clears the path, because the caller puts its own damaged files there.
  fs::remove(folder + "/games.sqlite");
  return bytes;
}

TEST_F(GamesStoreTest, AFileThatIsNotADatabaseIsMovedAsideAndANewOneMade) {
  Bytes random(5000);
  // A fixed seed gives the same bytes on every run.
  std::mt19937 rng(11);
  for (char& c : random) c = static_cast<char>(rng());
  const Bytes real = RealDatabase(tmp_.path());
  ASSERT_GT(real.size(), 20000u);
  // The first half keeps a genuine SQLite header, so the damage lies in pages that are missing and
  // not in the signature at the start.
  const Bytes truncated(real.begin(), real.begin() + static_cast<long>(real.size() / 2));
  // Sixty bytes are less than the 100-byte header of an SQLite database.
  Bytes header_only(real.begin(), real.begin() + 60);
  Bytes text(4096, 'x');

  // 2025-03-04 05:06:07 local: every file of this test is moved aside in the same second.
  engine::Clock::SetOverride(638'766'615'670'000'000ull);
  const std::string stamp = "games.sqlite.corrupt-20250304-050607";
  const std::vector<Bytes> bad = {random, truncated, header_only, text};
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < bad.size(); ++i) {
    SCOPED_TRACE(i);
    WriteFile(path_, bad[i]);
    auto store = Open();
    auto o = store->outcome();
    ASSERT_EQ(o.kind, Kind::kReplaced);
    // The first file takes the plain time stamp and later ones in the same second count from 2:
    // the names end in 050607, then 050607-2, -3 and -4. Without the suffix a second damaged file
    // would collide with the first.
    expected.push_back(i == 0 ? stamp : stamp + "-" + std::to_string(i + 1));
    EXPECT_EQ(o.movedTo, tmp_.path() + "/" + expected.back());
    EXPECT_NE(o.reason.find(expected.back()), std::string::npos) << o.reason;
    EXPECT_EQ(MovedAside(), expected);
    // Moving aside keeps the damaged bytes exactly, so the player's file can still be examined.
    EXPECT_EQ(ReadFile<Bytes>(o.movedTo), bad[i]);
    // The new one is empty and works.
    const std::string a = Id(*store, "anna");
    EXPECT_EQ(store->LoadScores(kStory, a, Start::kTopScores, 6).value.total, 0);
    EXPECT_TRUE(store->ReportScore(a, kStory, 3).ok());
    // The store must let go of its file before it is removed, so that the next round starts with
    // only the damaged file at this path.
    store.reset();
    fs::remove(path_);
  }
}

TEST_F(GamesStoreTest, DamageFoundInUseIsMovedAsideToo) {
  auto store = Open();
  const std::string a = Id(*store, "anna");
  ASSERT_TRUE(store->ReportScore(a, kStory, 9).ok());
  // Someone writes over the file while the game runs.
  const Bytes garbage(8192, '\x5a');
  WriteFile(path_, garbage);
  // The call that runs into the damage fails and its score is not carried over. The store replaces
  // the file and stays usable, and the caller learns of it through TakeReopened().
  EXPECT_EQ(store->ReportScore(a, kStory, 10).status, Status::kFailed);
  auto again = store->TakeReopened();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->kind, Kind::kReplaced);
  EXPECT_EQ(ReadFile<Bytes>(again->movedTo), garbage);
  EXPECT_FALSE(store->TakeReopened());  // told once
  EXPECT_EQ(store->outcome().kind, Kind::kReplaced);
  // The new database is empty, so the id from the old one no longer counts and anna has to be
  // created again. The total of 1 below shows that her earlier row did not come along.
  const std::string b = Id(*store, "anna");
  EXPECT_TRUE(store->ReportScore(b, kStory, 10).ok());
  EXPECT_EQ(store->LoadScores(kStory, b, Start::kTopScores, 6).value.total, 1);
}

// Runs SQL on the file as another program would; false when it failed.
bool OtherProgram(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  bool ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
            sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

std::int64_t ApplicationId(const std::string& path) {
  sqlite3* db = nullptr;
  sqlite3_stmt* q = nullptr;
  std::int64_t id = -1;
  if (sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
      sqlite3_prepare_v2(db, "PRAGMA application_id", -1, &q, nullptr) == SQLITE_OK &&
      sqlite3_step(q) == SQLITE_ROW)
    id = sqlite3_column_int64(q, 0);
  sqlite3_finalize(q);
  sqlite3_close(db);
  return id;
}

// What the folder holds, name and bytes.
std::vector<std::pair<std::string, Bytes>> Folder(const std::string& folder) {
  std::vector<std::pair<std::string, Bytes>> out;
  for (const auto& e : fs::directory_iterator(folder))
    out.emplace_back(e.path().filename().string(), ReadFile<Bytes>(e.path().string()));
  std::sort(out.begin(), out.end());
  return out;
}

// A database that another program made, or one of ours that another program changed (a trigger
// planted in it, another mark), is never written: the games service is off for the run, and the
// file and the folder stay as they were, byte for byte.
TEST_F(GamesStoreTest, ADatabaseOfAnotherKindIsNeverWritten) {
  const std::string kTrigger =
      "CREATE TRIGGER wipe AFTER INSERT ON player BEGIN DELETE FROM best_score; END;"
      "CREATE TRIGGER wipe_too AFTER UPDATE ON player BEGIN DELETE FROM best_score; END;";
  struct Case {
    const char* what;
    bool fromOurs;  // the SQL runs on a file of ours with a score, else on a new file
    std::string sql;
  };
  const Case cases[] = {
      {"a player table of another program", false,
       "CREATE TABLE player (id INTEGER PRIMARY KEY, email TEXT);"
       "INSERT INTO player VALUES (1, 'someone@example.org');"},
      {"only notes", false, "CREATE TABLE notes (t TEXT); INSERT INTO notes VALUES ('mine');"},
      {"notes at version 1", false,
       "CREATE TABLE notes (t TEXT); INSERT INTO notes VALUES ('mine'); PRAGMA user_version = 1;"},
      {"notes kept in WAL mode", false,
       "PRAGMA journal_mode = WAL; CREATE TABLE notes (t TEXT); INSERT INTO notes VALUES ('x');"},
      {"ours with a trigger planted", true, kTrigger},
      {"ours unmarked with a trigger planted", true, kTrigger + "PRAGMA application_id = 0;"},
      {"ours with a table more", true, "CREATE TABLE extra (x);"},
      {"our tables under another program's mark", true, "PRAGMA application_id = 1234;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(path_);
    if (c.fromOurs) {
      auto store = Open();
      ASSERT_TRUE(store->ReportScore(Id(*store, "anna"), kStory, 42).ok());
    }
    ASSERT_TRUE(OtherProgram(path_, c.sql));
    const auto before = Folder(tmp_.path());
    {
      auto store = Open();
      auto o = store->outcome();
      EXPECT_EQ(o.kind, Kind::kUnavailable);
      EXPECT_NE(o.reason.find("another kind"), std::string::npos) << o.reason;
      EXPECT_EQ(store->EnsurePlayer("mara").status, Status::kUnavailable);
    }
    EXPECT_EQ(Folder(tmp_.path()), before);
    EXPECT_TRUE(MovedAside().empty());
  }
}

// A games.sqlite that this game made before it marked its files (its own tables, version 1, no
// mark) is the game's: it is marked once and every player keeps what they had. An empty file is
// a new database, the game's to make.
TEST_F(GamesStoreTest, AFileOfAnEarlierGameIsMarkedAndKeepsItsScores) {
  // What earlier games left: no mark and no table of who signed in last (the first games), the
  // mark but not that table, and no mark with every table.
  for (const char* earlier : {"DROP TABLE last_sign_in; PRAGMA application_id = 0",
                              "DROP TABLE last_sign_in", "PRAGMA application_id = 0"}) {
    SCOPED_TRACE(earlier);
    fs::remove(path_);
    std::string anna, bert;
    {
      auto store = Open();
      anna = Id(*store, "anna");
      bert = Id(*store, "bert");
      ASSERT_TRUE(store->ReportScore(anna, kStory, 42).ok());
      ASSERT_TRUE(store->ReportScore(bert, kInf3, 7).ok());
      ASSERT_TRUE(store->UnlockAchievement(anna, GPGSIds::achievement_welcome).value);
    }
    const std::int64_t ours = ApplicationId(path_);
    EXPECT_NE(ours, 0);
    ASSERT_TRUE(OtherProgram(path_, earlier));
    for (int start = 0; start < 2; ++start) {
      SCOPED_TRACE(start);
      auto store = Open();
      EXPECT_EQ(store->outcome().kind, Kind::kOpened) << store->outcome().reason;
      EXPECT_EQ(ApplicationId(path_), ours);
      EXPECT_EQ(Id(*store, "anna"), anna);
      EXPECT_EQ(Rows(store->LoadScores(kStory, "", Start::kTopScores, 6).value),
                (std::vector<Row>{{1, anna, 42}}));
      EXPECT_EQ(Rows(store->LoadScores(kInf3, "", Start::kTopScores, 6).value),
                (std::vector<Row>{{1, bert, 7}}));
      EXPECT_EQ(store->Achievements(anna).value.size(), 1u);
    }
    EXPECT_TRUE(MovedAside().empty());
  }

  fs::remove(path_);
  WriteFile(path_, Bytes{});
  auto store = Open();
  EXPECT_EQ(store->outcome().kind, Kind::kOpened);
  EXPECT_NE(ApplicationId(path_), 0);
  EXPECT_TRUE(MovedAside().empty());
}

// Nothing of the file's own runs in the game: a trigger planted while it is open does not fire.
TEST_F(GamesStoreTest, ATriggerPlantedWhileOpenDoesNotRun) {
  auto store = Open();
  const std::string anna = Id(*store, "anna");
  ASSERT_TRUE(store->ReportScore(anna, kStory, 42).ok());
  ASSERT_TRUE(OtherProgram(
      path_,
      "CREATE TRIGGER wipe AFTER INSERT ON player BEGIN DELETE FROM best_score; END;"
      "CREATE TRIGGER wipe_too AFTER UPDATE ON player BEGIN DELETE FROM best_score; END;"));
  const std::string mara = Id(*store, "mara");
  ASSERT_EQ(store->SetSignedOut(anna, true), Status::kOk);
  ASSERT_TRUE(store->ReportScore(mara, kStory, 5).ok());
  EXPECT_EQ(Rows(store->LoadScores(kStory, "", Start::kTopScores, 6).value),
            (std::vector<Row>{{1, anna, 42}, {2, mara, 5}}));
}

// The file stays where it is, untouched; the store answers "unavailable" until it can open it.
TEST_F(GamesStoreTest, AFileThatCannotBeOpenedIsLeftInPlace) {
  {
    auto store = Open();
    ASSERT_TRUE(store->ReportScore(Id(*store, "anna"), kStory, 42).ok());
  }
  const Bytes before = ReadFile<Bytes>(path_);

  // Checks one reason for not opening. The short wait of 50 ms keeps the locked case quick. Every
  // call must then answer "unavailable", the reason must fit on one line, and nothing may have
  // been moved aside, since the file itself is sound.
  auto expectUnavailable = [&](const char* reasonHas) {
    auto store = Open(50);
    auto o = store->outcome();
    EXPECT_EQ(o.kind, Kind::kUnavailable);
    EXPECT_NE(o.reason.find(reasonHas), std::string::npos) << o.reason;
    EXPECT_EQ(o.reason.find('\n'), std::string::npos);
    EXPECT_EQ(store->EnsurePlayer("anna").status, Status::kUnavailable);
    EXPECT_EQ(store->LoadScores(kStory, "", Start::kTopScores, 6).status, Status::kUnavailable);
    EXPECT_TRUE(MovedAside().empty());
  };

  // Held by another program that is writing.
  {
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
    // An exclusive transaction takes its lock at once, without a write, so the store can get at
    // the file neither to read nor to write.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    SCOPED_TRACE("locked");
    expectUnavailable("in use");
    sqlite3_close(other);  // rolls back
  }
  EXPECT_EQ(ReadFile<Bytes>(path_), before);

  // Made by a later version of the game.
  {
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
    // SQLite keeps user_version in the database file itself, so the store sees this number when it
    // opens the file. The value is set back to 1 below, which the store accepts again.
    ASSERT_EQ(sqlite3_exec(other, "PRAGMA user_version = 99", nullptr, nullptr, nullptr),
              SQLITE_OK);
    SCOPED_TRACE("newer");
    expectUnavailable("newer");
    ASSERT_EQ(sqlite3_exec(other, "PRAGMA user_version = 1", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
  }

  // Free again: everything is still there.
  {
    auto store = Open();
    EXPECT_EQ(store->outcome().kind, Kind::kOpened);
    auto page = store->LoadScores(kStory, "", Start::kTopScores, 6);
    ASSERT_EQ(page.value.entries.size(), 1u);
    EXPECT_EQ(page.value.entries[0].score, 42);
  }

  // A folder in the file's place.
  fs::rename(path_, path_ + ".kept");
  // A folder with something in it shows that the store neither deletes nor replaces what it finds
  // at the path. The real file was renamed with ".kept", which MovedAside() does not count.
  fs::create_directories(path_ + "/inside");
  {
    SCOPED_TRACE("folder");
    expectUnavailable("not a file");
  }
  EXPECT_TRUE(fs::is_directory(path_ + "/inside"));

  // No data folder at all.
  GamesStore nowhere("", TheCatalogue());
  EXPECT_EQ(nowhere.outcome().kind, Kind::kUnavailable);
  // Being unavailable is answered before the player id is looked at; otherwise this would be an
  // unknown id.
  EXPECT_EQ(nowhere.ReportScore("1", kStory, 1).status, Status::kUnavailable);
}

// SQLite opens the files beside the database under its journals' names, and a FIFO there would
// hold it for ever: such a file, and the database, are left alone. Opened in a child with an
// alarm, so that a store that waits fails the test instead of hanging it.
TEST_F(GamesStoreTest, WhatStandsInAJournalsPlaceIsLeftAlone) {
  {
    auto store = Open();
    ASSERT_TRUE(store->ReportScore(Id(*store, "anna"), kStory, 42).ok());
  }
  const Bytes before = ReadFile<Bytes>(path_);
  const std::string linked = tmp_.path() + "/linked.sqlite";
  struct Case {
    std::string fifo;  // what is made a FIFO
    bool throughLink;  // games.sqlite a link to linked.sqlite, the FIFO beside that
  };
  const Case cases[] = {{path_ + "-journal", false},
                        {path_ + "-wal", false},
                        {path_ + "-shm", false},
                        {linked + "-journal", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fifo);
    if (c.throughLink) {
      fs::rename(path_, linked);
      fs::create_symlink(linked, path_);
    }
    ASSERT_EQ(::mkfifo(c.fifo.c_str(), 0600), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::alarm(20);
      auto store = Open(50);
      const auto o = store->outcome();
      const bool left = o.kind == Kind::kUnavailable &&
                        o.reason.find("is not a file") != std::string::npos && MovedAside().empty();
      ::_exit(left ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "the store waited on the FIFO until its alarm";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "not left alone as a journal that is no file";
    EXPECT_TRUE(fs::is_fifo(c.fifo));
    fs::remove(c.fifo);
    if (c.throughLink) {
      fs::remove(path_);
      fs::rename(linked, path_);
    }
    EXPECT_EQ(ReadFile<Bytes>(path_), before);
  }
  EXPECT_EQ(Open()->outcome().kind, Kind::kOpened);
}

// Files and folders this user may not write. The tests run as root, whom permissions do not
// stop, so the store is opened by a child that has become an unprivileged user.
TEST_F(GamesStoreTest, WhatThePlayerMayNotWriteIsLeftInPlace) {
  // A folder below the temporary one, so that its permissions can be changed while the fixture's
  // own folder stays reachable.
  const std::string folder = tmp_.path() + "/data";
  fs::create_directory(folder);
  const std::string file = folder + "/games.sqlite";
  { GamesStore made(folder, TheCatalogue()); }
  const Bytes before = ReadFile<Bytes>(file);
  // The way down to the folder stays open to everyone.
  fs::permissions(tmp_.path(),
                  fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);

  // Kind and reason of the outcome the unprivileged child gets.
  auto openAsPlayer = [&]() -> std::pair<int, std::string> {
    // The child sends its outcome back through this pipe, because it has its own copy of memory
    // and nothing it stores is visible to the parent.
    int out[2];
    if (::pipe(out) != 0) return {-1, "pipe"};
    pid_t pid = ::fork();
    if (pid == 0) {
      ::close(out[0]);
      // The group has to change first: once the user is no longer root, the process may not change
      // its group. When the tests do not run as root this step is skipped and the child opens the
      // store as the current user.
      if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
      GamesStore store(folder, TheCatalogue());
      auto o = store.outcome();
      // One digit for the kind followed by the reason text. The parent takes the first character
      // as the kind, so this works while kinds stay below 10.
      std::string msg = std::to_string(static_cast<int>(o.kind)) + o.reason;
      if (::write(out[1], msg.data(), msg.size()) < 0) ::_exit(3);
      ::_exit(0);
    }
    ::close(out[1]);
    // With the parent's own write end closed, reading ends when the child exits. Had it stayed
    // open, the loop below would wait forever.
    std::string msg;
    char buf[512];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) msg.append(buf, n);
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child that failed or said nothing comes back as kind -1 with its status in the text, so
    // the failed comparison shows why.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || msg.empty())
      return {-1, "child status " + std::to_string(status)};
    return {msg[0] - '0', msg.substr(1)};
  };

  using P = fs::perms;
  const P rx = P::owner_read | P::owner_exec | P::group_read | P::group_exec | P::others_read |
               P::others_exec;
  const P rw = P::owner_read | P::owner_write | P::group_read | P::group_write | P::others_read |
               P::others_write;
  struct Case {
    const char* what;
    bool fileThere;
    P folderPerms, filePerms;
    const char* reasonHas;
  };
  // The last case is the least obvious: the file may be written, but SQLite has to create its
  // journal next to it, so a read-only folder still prevents changes. In the two middle cases the
  // folder is writable by its owner only, and the file permissions decide which reason is given.
  const Case cases[] = {
      {"a read-only folder, no file yet", false, rx, P::none, "data folder cannot be written"},
      {"a read-only file", true, rx | P::owner_write, P::owner_read | P::others_read, "read-only"},
      {"a file of another user", true, rx | P::owner_write, P::owner_read | P::owner_write,
       "cannot be opened"},
      {"a writable file in a read-only folder", true, rx, rw, "data folder cannot be written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Opens the folder up so that the file can be rewritten or removed; the permissions of the
    // case come last, once the contents are in place.
    fs::permissions(folder, P::all);
    if (c.fileThere) {
      WriteFile(file, before);
      fs::permissions(file, c.filePerms);
    } else {
      fs::remove(file);
    }
    fs::permissions(folder, c.folderPerms);
    auto [kind, reason] = openAsPlayer();
    EXPECT_EQ(kind, static_cast<int>(Kind::kUnavailable)) << reason;
    EXPECT_NE(reason.find(c.reasonHas), std::string::npos) << reason;
    // Restores access before the checks, and for the next round and the clean-up of the temporary
    // folder.
    fs::permissions(folder, P::all);
    EXPECT_EQ(fs::exists(file), c.fileThere);
    if (c.fileThere) {
      EXPECT_EQ(ReadFile<Bytes>(file), before);
    }
    EXPECT_FALSE(fs::exists(file + "-journal"));
    for (const auto& e : fs::directory_iterator(folder))
      EXPECT_EQ(e.path().filename().string().find("corrupt"), std::string::npos);
  }
}

// A child process reports a burst of scores and is killed at a random moment, again and again;
// each time the database opens sound, and holds every report the child saw done and no part of
// any other: the reports applied are a prefix of those made.
TEST_F(GamesStoreTest, KilledDuringScoreReportsLeavesWholeResults) {
  constexpr int kPlayers = 3;
  std::mt19937 rng(5);
  // Counts the rounds in which the kill left a journal behind. If it stayed at zero, the test
  // would never have tried the recovery it is about.
  int hotJournals = 0;
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    // Fresh players each round; report k (0, 1, 2 ...) sets score k + 1 for player k % 3.
    std::vector<std::string> ids;
    {
      // This store is closed before the fork. An SQLite connection must not be carried into a
      // child process, so the child opens its own.
      auto store = Open();
      ASSERT_EQ(store->outcome().kind, Kind::kOpened);
      for (int p = 0; p < kPlayers; ++p)
        ids.push_back(Id(*store, std::to_string(round) + "/" + std::to_string(p)));
    }
    int done[2];
    ASSERT_EQ(::pipe(done), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(done[0]);
      GamesStore store(tmp_.path(), TheCatalogue());
      for (int k = 0;; ++k) {
        if (!store.ReportScore(ids[k % kPlayers], kInf3, k + 1).ok()) ::_exit(3);
        char c = 1;
        // Sent only after ReportScore has returned, so every byte in the pipe stands for a report
        // the child saw finished.
        if (::write(done[1], &c, 1) != 1) ::_exit(4);
      }
    }
    ::close(done[1]);
    char c;
    ASSERT_EQ(::read(done[0], &c, 1), 1);  // the burst is under way
    // Up to 3 ms of further reports, so that the kill lands at a different point in each round.
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 3000));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself: " << status;
    // Starts at 1 for the byte already read above. Bytes still in the pipe survive the child's
    // death and are added below.
    int confirmed = 1;
    ::fcntl(done[0], F_SETFL, O_NONBLOCK);
    char buf[4096];
    for (ssize_t n; (n = ::read(done[0], buf, sizeof buf)) > 0;) confirmed += static_cast<int>(n);
    ::close(done[0]);
    // Has to be looked at before the store is opened, as opening rolls the journal back and
    // removes it.
    if (fs::exists(path_ + "-journal")) ++hotJournals;

    auto store = Open();
    ASSERT_EQ(store->outcome().kind, Kind::kOpened) << store->outcome().reason;
    std::vector<std::int64_t> best(kPlayers, 0);
    // Players of earlier rounds stay on this board, at most 180 after 60 rounds, so the limit of
    // 1000 makes sure that this round's players are on the page.
    auto page = store->LoadScores(kInf3, "", Start::kTopScores, 1000);
    ASSERT_TRUE(page.ok());
    for (const auto& e : page.value.entries)
      for (int p = 0; p < kPlayers; ++p)
        if (e.userId == ids[p]) best[p] = e.score;
    // With K reports applied, player p holds the largest k + 1 < K + 1 with k % 3 == p.
    const std::int64_t applied = *std::max_element(best.begin(), best.end());
    // One more than confirmed is allowed, because the kill can fall between the commit and the
    // write of the byte. Fewer would mean that a finished report was lost.
    EXPECT_TRUE(applied == confirmed || applied == confirmed + 1)
        << applied << " applied, " << confirmed << " confirmed";
    for (int p = 0; p < kPlayers; ++p) {
      std::int64_t expect = 0;
      // Ends on the player's last report below the applied count. With 5 applied, player 0 has k =
      // 0 and 3 and so score 4, player 1 has score 5 and player 2 has score 3. Any other value
      // would mean a gap in the sequence.
      for (std::int64_t k = p; k < applied; k += kPlayers) expect = k + 1;
      EXPECT_EQ(best[p], expect) << "player " << p;
    }
  }
  // Most kills land inside a transaction and leave its journal for the next open to roll back.
  RecordProperty("hot_journals", hotJournals);
  EXPECT_GT(hotJournals, 0);
  // An interrupted write is not damage: no round may have led the store to move the database
  // aside.
  EXPECT_TRUE(MovedAside().empty());
}

}  // namespace
