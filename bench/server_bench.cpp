// The games server's figures: the replay of a 5-pin and a 200-pin run, runs verified per second on
// one core (the whole path: the post, the replay, the boards written), and the latency of a page
// of a board that 100,000 players have scores on, on the embedded default (SQLite on disk).

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "scenes/run_replay.h"
#include "server/api.h"
#include "server/crypto.h"
#include "server/game_verifier.h"
#include "server/log.h"
#include "server/sqlite_store.h"
#include "services/gpgs_ids.h"
#include "services/run_record.h"
#include "support/run_maker.h"

namespace {

using pinpick::test::LockPlan;

// Plays each pin count once and keeps its bytes, so the lock is not played again when a benchmark
// asks for the same record. The reference handed out stays good as other pin counts are added,
// because a std::map does not move its elements.
const std::vector<std::uint8_t>& Record(int pins) {
  static std::map<int, std::vector<std::uint8_t>> made;
  // The lookup itself inserts an empty vector for a new pin count, so empty means "not played yet"
  // below.
  auto& bytes = made[pins];
  if (bytes.empty()) {
    // 5 pins: the story chest at its first size; 200: an endless run on the infinity chest.
    LockPlan plan = pins == 5 ? LockPlan{.chestType = 0, .difficulty = 0, .hits = 5}
                              : LockPlan{.chestType = 1, .difficulty = 0, .hits = pins};
    std::string why;
    bytes = pinpick::test::PlayLock(plan, &why);
    if (bytes.empty()) std::abort();
  }
  return bytes;
}

void BM_Replay(benchmark::State& state) {
  // Playing and decoding happen before the loop, so neither counts in the replay's time.
  const auto record = runs::Decode(Record(static_cast<int>(state.range(0))));
  if (!record) return state.SkipWithError("the record does not decode");
  scenes::ReplayResult result;
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    result = scenes::ReplayHeadless(*record);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  // Read from the last replay. For the share further down, 10 replays taking 0.5 s in total of a
  // run that lasts 10 s are 0.05 s each, which is 0.5 percent.
  state.counters["pins"] = result.pins;
  state.counters["play_seconds"] = record->Seconds();
  state.counters["record_bytes"] =
      static_cast<double>(Record(static_cast<int>(state.range(0))).size());
  // The replay's time over the run's own: the goal is under 1 %.
  state.counters["pct_of_play_time"] =
      100 * seconds / static_cast<double>(state.iterations()) / record->Seconds();
}
BENCHMARK(BM_Replay)->Arg(5)->Arg(200)->Unit(benchmark::kMillisecond);

// Makes a new folder on each call; whoever calls it removes it. mkdtemp writes the final name over
// the X's in place, hence the string that can be changed.
std::string TempFolder() {
  std::string dir =
      (std::filesystem::temp_directory_path() / "pinpick-server-bench-XXXXXX").string();
  if (!mkdtemp(dir.data())) std::abort();
  return dir;
}

// A post of a distinct 5-pin win, replayed and written to the boards, all on this one thread.
void BM_VerifiedRuns(benchmark::State& state) {
  server::log::SetEnabled(false);
  constexpr int kRecords = 24;
  static std::vector<std::vector<std::uint8_t>> records;
  // The records are static, so a later call finds them made. The seed follows the count, 100 for
  // the first record to 123 for the last, which gives each lock its own seed.
  while (records.size() < kRecords) {
    std::string why;
    records.push_back(pinpick::test::PlayLock(
        {.chestType = 1, .difficulty = 3, .seed = 100 + records.size(), .hits = 5}, &why));
    if (records.back().empty()) return state.SkipWithError(why.c_str());
  }
  const std::string dir = TempFolder();
  std::string why;
  auto store = server::SqliteStore::Open(dir + "/server.sqlite", &why);
  server::Clock clock;
  server::Metrics metrics;
  auto verifier = server::MakeGameVerifier();
  server::ApiOptions options;
  options.requestsPerMinute = options.registrationsPerHour = options.runsPerMinute = 0;
  server::Api api(*store, clock, metrics, nullptr, options, verifier.get());
  const std::string token = *server::NewToken();
  std::int64_t id = 0;
  // The store gets only the hash of the token, while the requests below carry the token itself.
  store->CreatePlayer("bench", "bench", server::Sha256Hex(token), 0, &id);
  std::size_t next = 0;
  for (auto _ : state) {
    server::ApiRequest r;
    r.method = "POST";
    r.target = "/v1/runs";
    r.authorization = "Bearer " + token;
    r.contentType = "application/octet-stream";
    // The 24 iterations take indexes 0 to 23, each record once; a 25th would wrap round to the
    // first.
    const auto& bytes = records[next++ % records.size()];
    r.body.assign(bytes.begin(), bytes.end());
    benchmark::DoNotOptimize(api.Handle(r));
  }
  // kIsRate divides the count by the elapsed time, here wall time because of UseRealTime: 24 runs
  // in 3 s show as 8.
  state.counters["runs_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  // The store goes before its folder is deleted, so the database file is no longer held open by
  // it.
  store.reset();
  std::filesystem::remove_all(dir);
}
// Each record verified once: later posts of it would only answer the first outcome.
BENCHMARK(BM_VerifiedRuns)->Iterations(24)->Unit(benchmark::kMillisecond)->UseRealTime();

// 100,000 players with a score on the story board, written straight into a server database.
struct BigBoard {
  static constexpr int kPlayers = 100'000;
  std::string dir = TempFolder();
  std::unique_ptr<server::SqliteStore> store;
  server::Clock clock;
  server::Metrics metrics;
  std::unique_ptr<server::Api> api;
  // The token of player i is at index i - 1, since ids start at 1.
  std::vector<std::string> tokens;

  // Opens the store first for its tables, fills them through a second connection of its own, and
  // sets up the Api only once the rows are committed.
  BigBoard() {
    server::log::SetEnabled(false);
    const std::string path = dir + "/server.sqlite";
    std::string why;
    store = server::SqliteStore::Open(path, &why);  // makes the schema
    if (!store) std::abort();
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    // One transaction holds all the inserts, 100,000 players, as many runs and 300,000 bests;
    // without it each row would be a commit of its own.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* player = nullptr;
    sqlite3_stmt* run = nullptr;
    sqlite3_stmt* best = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO player (id, name, name_key, token_hash, created_at) VALUES "
                       "(?1, ?2, ?2, ?3, 0)",
                       -1, &player, nullptr);
    // ?1 serves as the run's id, its player and its digest, so run i belongs to player i and no
    // two digests are equal.
    sqlite3_prepare_v2(db,
                       "INSERT INTO run (id, player, digest, posted_at, state, status, verified, "
                       "score, board) VALUES (?1, ?1, ?1, ?2, 'done', 'accepted', 1, ?3, ?4)",
                       -1, &run, nullptr);
    // ?3 fills both player and run, which holds only because the two ids are the same number
    // above.
    sqlite3_prepare_v2(db,
                       "INSERT INTO best (board, period, player, score, scored_at, run) VALUES "
                       "(?1, ?2, ?3, ?4, ?5, ?3)",
                       -1, &best, nullptr);
    const std::string board = GPGSIds::leaderboard_normal_chest;
    const server::PeriodKeys keys = server::KeysAt(clock.NowMs());
    // A fixed seed gives the same scores on each run. 100,000 draws over 5,000 values put about 20
    // players on each score.
    std::mt19937 random(7);
    for (int i = 1; i <= kPlayers; ++i) {
      const std::string name = "player" + std::to_string(i);
      // The name's hash serves as the token, and hashing it once more gives the stored token_hash,
      // so the page requests can sign in with what is kept here.
      tokens.push_back(server::Sha256Hex(name));
      const std::string hash = server::Sha256Hex(tokens.back());
      // Scores as a story board has them: many ties among small numbers.
      const int score = static_cast<int>(random() % 5000);
      sqlite3_bind_int(player, 1, i);
      sqlite3_bind_text(player, 2, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(player, 3, hash.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(player);
      // A statement must be reset before it can be bound and stepped again for the next player.
      sqlite3_reset(player);
      sqlite3_bind_int(run, 1, i);
      sqlite3_bind_int(run, 2, i);
      sqlite3_bind_int(run, 3, score);
      sqlite3_bind_text(run, 4, board.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(run);
      sqlite3_reset(run);
      // The same score goes in for all three periods, so each of these boards holds every player.
      for (const std::string& period : {keys.all, keys.week, keys.day}) {
        sqlite3_bind_text(best, 1, board.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(best, 2, period.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(best, 3, i);
        sqlite3_bind_int(best, 4, score);
        // The player's number stands in as the time of the score, so tied players still have
        // different times.
        sqlite3_bind_int(best, 5, i);
        sqlite3_step(best);
        sqlite3_reset(best);
      }
    }
    // The sizes are written by hand and must match the rows in best, 100,000 for each period. The
    // values go in by position, so they depend on the column order of board_size.
    for (const std::string& period : {keys.all, keys.week, keys.day}) {
      const std::string sql = "INSERT INTO board_size VALUES ('" + board + "', '" + period + "', " +
                              std::to_string(kPlayers) + ")";
      sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    }
    // sqlite3_close refuses to close a connection that still has open statements, so they are
    // finalized first.
    sqlite3_finalize(player);
    sqlite3_finalize(run);
    sqlite3_finalize(best);
    // ANALYZE comes after the rows are in, so the query planner's statistics describe the full
    // tables.
    sqlite3_exec(db, "COMMIT; ANALYZE", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    server::ApiOptions options;
    options.requestsPerMinute = options.registrationsPerHour = options.runsPerMinute = 0;
    api = std::make_unique<server::Api>(*store, clock, metrics, nullptr, options);
  }
  ~BigBoard() {
    // The Api works on the store, and the store on the files in the folder, so they are taken down
    // in that order.
    api.reset();
    store.reset();
    std::filesystem::remove_all(dir);
  }
};

// Built on the first call and shared by both variants of the page benchmark, as filling it is
// slow; its folder is removed when the program exits.
BigBoard& Board() {
  static BigBoard board;
  return board;
}

// One page request after another, each timed: p50 and p99 of them.
void BM_BoardPage(benchmark::State& state) {
  // Fetched before the loop, so that building the board is not timed.
  BigBoard& b = Board();
  const bool around = state.range(0) == 1;
  std::mt19937 random(11);
  std::vector<double> ms;
  for (auto _ : state) {
    server::ApiRequest r;
    r.method = "GET";
    r.target = std::string("/v1/boards/") + GPGSIds::leaderboard_normal_chest +
               (around ? "?around=me&top=10" : "?top=10");
    // A random player each time spreads the requests over the whole board instead of asking for
    // one place again and again.
    if (around) r.authorization = "Bearer " + b.tokens[random() % b.tokens.size()];
    // The clock starts once the request is built, so the percentiles cover Handle alone, while the
    // library's own figure includes the building too.
    const auto start = std::chrono::steady_clock::now();
    const server::ApiResponse response = b.api->Handle(r);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
    if (response.status != 200) return state.SkipWithError(response.body.c_str());
  }
  // The percentiles are read by position, which needs sorted times: of 2000, p50 is index 1000 and
  // p99 index 1980, with 19 slower requests beyond it.
  std::sort(ms.begin(), ms.end());
  state.counters["p50_ms"] = ms[ms.size() / 2];
  state.counters["p99_ms"] = ms[ms.size() * 99 / 100];
  state.counters["players"] = BigBoard::kPlayers;
}
BENCHMARK(BM_BoardPage)
    ->ArgName("around")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(2000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
