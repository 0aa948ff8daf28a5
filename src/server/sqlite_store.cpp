/*
 * Keeps players, posted runs, bests per period and unlocks in one SQLite database, where the run
 * table doubles as the replay queue. Open checks and migrates the file and seeds a pool of
 * connections; the store's methods then lease one through Acquire and use a Query on it to bind,
 * step and read a cached statement. A run goes from SubmitRun (queued) through ClaimJob (claimed)
 * to FinishRun (done), which writes outcome, bests, win count and unlocks in one transaction.
 * Writers take their lease first and write_mutex_ second; readers skip that mutex. A method must
 * give its lease back before calling another that leases, since an in-memory store has a single
 * connection.
 */
#include "server/sqlite_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <utility>

#include "server/catalogue.h"
#include "server/log.h"

namespace server {
namespace {

// "PPsv": the server's database, never the game's games.sqlite nor another program's.
constexpr int kApplicationId = 0x50507376;
// Raised with each migration below; a database of a later version is refused.
constexpr int kSchemaVersion = 1;

// Each migration takes the schema from version i to i + 1, in one transaction.
constexpr const char* kMigrations[] = {
    R"sql(
CREATE TABLE player (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  name_key TEXT NOT NULL UNIQUE,
  token_hash TEXT NOT NULL UNIQUE,
  created_at INTEGER NOT NULL,
  wins INTEGER NOT NULL DEFAULT 0
);
-- Every run posted: the replay queue while its state is not 'done', then its outcome. A refused
-- run keeps only its digest, so that posting it again answers the same.
CREATE TABLE run (
  id INTEGER PRIMARY KEY,
  player INTEGER NOT NULL REFERENCES player (id),
  digest TEXT NOT NULL UNIQUE,
  record BLOB,
  posted_at INTEGER NOT NULL,
  state TEXT NOT NULL CHECK (state IN ('queued', 'claimed', 'done')),
  claimed_at INTEGER,
  finished_at INTEGER,
  status TEXT CHECK (status IN ('accepted', 'refused')),
  reason TEXT,
  message TEXT,
  verified INTEGER NOT NULL DEFAULT 0,
  score INTEGER,
  board TEXT,
  replay_digest TEXT,
  all_new_best INTEGER, all_rank INTEGER, all_players INTEGER,
  week_new_best INTEGER, week_rank INTEGER, week_players INTEGER,
  day_new_best INTEGER, day_rank INTEGER, day_players INTEGER
);
CREATE INDEX run_queue ON run (state, id) WHERE state <> 'done';
CREATE INDEX run_replay ON run (replay_digest) WHERE replay_digest IS NOT NULL;
CREATE INDEX run_player ON run (player);
-- The best score of each player per board and period; the period is part of the key, so a new
-- day or week starts empty by itself.
CREATE TABLE best (
  board TEXT NOT NULL,
  period TEXT NOT NULL,
  player INTEGER NOT NULL REFERENCES player (id),
  score INTEGER NOT NULL,
  scored_at INTEGER NOT NULL,
  run INTEGER NOT NULL REFERENCES run (id),
  PRIMARY KEY (board, period, player)
) WITHOUT ROWID;
CREATE INDEX best_rank ON best (board, period, score DESC, scored_at, run);
CREATE INDEX best_run ON best (run);
-- Players with a score per board and period, kept with each new row: counting the rows of a
-- large board on every page would cost a scan of it.
CREATE TABLE board_size (
  board TEXT NOT NULL,
  period TEXT NOT NULL,
  players INTEGER NOT NULL,
  PRIMARY KEY (board, period)
) WITHOUT ROWID;
-- The row id is the unlock order.
CREATE TABLE unlocked (
  id INTEGER PRIMARY KEY,
  player INTEGER NOT NULL REFERENCES player (id),
  achievement TEXT NOT NULL,
  unlocked_at INTEGER NOT NULL,
  UNIQUE (player, achievement)
);
)sql",
};
// Adding a migration without raising kSchemaVersion, or the reverse, fails to build.
static_assert(std::size(kMigrations) == kSchemaVersion);

// Constant text only: nothing from outside is ever spliced into SQL, it is bound.
constexpr const char* kInsertPlayer =
    "INSERT INTO player (name, name_key, token_hash, created_at) VALUES (?1, ?2, ?3, ?4) "
    "ON CONFLICT DO NOTHING";
constexpr const char* kPlayerByToken = "SELECT id, name FROM player WHERE token_hash = ?1";
// Digests are unique across all players, so the row found may belong to someone else; the player
// column lets SubmitRun report whose it is.
constexpr const char* kRunByDigest = "SELECT id, player FROM run WHERE digest = ?1";
constexpr const char* kInsertRun =
    "INSERT INTO run (player, digest, record, posted_at, state) VALUES (?1, ?2, ?3, ?4, 'queued')";
// Ids grow with each post, so the lowest queued id is the oldest run. Choosing and marking it in
// one statement keeps two workers from claiming the same run.
constexpr const char* kClaim =
    "UPDATE run SET state = 'claimed', claimed_at = ?1 WHERE id = (SELECT id FROM run WHERE state "
    "= 'queued' ORDER BY id LIMIT 1) RETURNING id, player, posted_at, record";
// The comparison is strict: a caller that wants claims made in the current millisecond included
// passes now + 1, as ReplayWorkers does. With now at 5000 it passes 5001, and a claim stamped 5000
// goes back to the queue.
constexpr const char* kRequeue =
    "UPDATE run SET state = 'queued', claimed_at = NULL WHERE state = 'claimed' AND claimed_at < "
    "?1";
// The state test leaves a run that is already done as it is.
constexpr const char* kRequeueOne =
    "UPDATE run SET state = 'queued', claimed_at = NULL WHERE id = ?1 AND state = 'claimed'";
constexpr const char* kQueueDepth = "SELECT count(*) FROM run WHERE state <> 'done'";
constexpr const char* kRunState = "SELECT state FROM run WHERE id = ?1";
// The run being judged can't match itself, because its own player is left out. Only verified rows
// count, so a refused run never makes a later one a duplicate.
constexpr const char* kOtherPlayersReplay =
    "SELECT 1 FROM run WHERE replay_digest = ?1 AND player <> ?2 AND verified = 1 LIMIT 1";
// Drops the record but keeps the row, whose unique digest makes a repeated post find this outcome
// instead of being queued again.
constexpr const char* kFinishRefused =
    "UPDATE run SET state = 'done', finished_at = ?2, status = 'refused', reason = ?3, "
    "message = ?4, record = NULL WHERE id = ?1";
// Stored with status 'refused' but verified = 1, and the record stays: the replay was sound, it
// just earns no rank.
constexpr const char* kFinishNotAWin =
    "UPDATE run SET state = 'done', finished_at = ?2, status = 'refused', reason = 'not-a-win', "
    "message = ?3, verified = 1, score = ?4, board = ?5, replay_digest = ?6 WHERE id = ?1";
constexpr const char* kFinishWin =
    "UPDATE run SET state = 'done', finished_at = ?2, status = 'accepted', verified = 1, "
    "score = ?3, board = ?4, replay_digest = ?5, all_new_best = ?6, all_rank = ?7, "
    "all_players = ?8, week_new_best = ?9, week_rank = ?10, week_players = ?11, "
    "day_new_best = ?12, day_rank = ?13, day_players = ?14 WHERE id = ?1";
// Returns the count with this win included, which WriteFinding compares with the achievements'
// thresholds.
constexpr const char* kAddWin = "UPDATE player SET wins = wins + 1 WHERE id = ?1 RETURNING wins";
// Run reads these columns by position: each standing takes three in a row, starting at 7 (all), 10
// (week) and 13 (day). A column added in between shifts them.
constexpr const char* kRun =
    "SELECT state, player, status, reason, message, score, board, all_new_best, all_rank, "
    "all_players, week_new_best, week_rank, week_players, day_new_best, day_rank, day_players "
    "FROM run WHERE id = ?1";
constexpr const char* kBestOf =
    "SELECT score, scored_at, run FROM best WHERE board = ?1 AND period = ?2 AND player = ?3";
// Replaces an existing best whatever its score; PutScore compares the scores before it runs this.
constexpr const char* kPutBest =
    "INSERT INTO best (board, period, player, score, scored_at, run) VALUES (?1, ?2, ?3, ?4, ?5, "
    "?6) ON CONFLICT (board, period, player) DO UPDATE SET score = excluded.score, "
    "scored_at = excluded.scored_at, run = excluded.run";
// The first player of a board and period inserts 1, each later one adds 1. It has to run exactly
// once per new row in best, in the same transaction, or the stored size drifts from the rows.
constexpr const char* kGrowBoard =
    "INSERT INTO board_size (board, period, players) VALUES (?1, ?2, 1) "
    "ON CONFLICT (board, period) DO UPDATE SET players = players + 1";
constexpr const char* kBoardSize =
    "SELECT players FROM board_size WHERE board = ?1 AND period = ?2";
// A rank is one more than the rows ahead: higher scores, then equal scores posted earlier (then
// of a lower run id). Two counts, so that each walks one range of the rank index.
constexpr const char* kAheadHigher =
    "SELECT count(*) FROM best WHERE board = ?1 AND period = ?2 AND score > ?3";
// The tie order here must match the ORDER BY of kPage, or a player's computed rank would differ
// from the place the page shows.
constexpr const char* kAheadEqual =
    "SELECT count(*) FROM best WHERE board = ?1 AND period = ?2 AND score = ?3 AND "
    "(scored_at < ?4 OR (scored_at = ?4 AND run < ?5))";
// The page's rows are found in the rank index alone, and only they are joined to their names: a
// join in the same query would look up the name of every row the offset skips.
constexpr const char* kPage =
    "SELECT b.player, p.name, b.score, b.run FROM (SELECT player, score, scored_at, run FROM best "
    "WHERE board = ?1 AND period = ?2 ORDER BY score DESC, scored_at, run LIMIT ?3 OFFSET ?4) b "
    "JOIN player p ON p.id = b.player ORDER BY b.score DESC, b.scored_at, b.run";
constexpr const char* kPlayerName = "SELECT name FROM player WHERE id = ?1";
constexpr const char* kBestsOfRun =
    "SELECT board, period, score, scored_at FROM best WHERE run = ?1 AND period IN (?2, ?3, ?4)";
constexpr const char* kRecord = "SELECT record FROM run WHERE id = ?1 AND verified = 1";
// A repeated unlock changes nothing, so the first unlock time and its place in the order stay.
constexpr const char* kUnlock =
    "INSERT INTO unlocked (player, achievement, unlocked_at) VALUES (?1, ?2, ?3) "
    "ON CONFLICT (player, achievement) DO NOTHING";
constexpr const char* kUnlocks =
    "SELECT achievement, unlocked_at FROM unlocked WHERE player = ?1 ORDER BY id";

}  // namespace

// One database connection and the statements prepared on it.
class SqliteStore::Connection {
 public:
  explicit Connection(sqlite3* db) : db_(db) {}
  // Statements go first: SQLite keeps a connection closed with sqlite3_close_v2 alive until its
  // last statement is finalized.
  ~Connection() {
    for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
    sqlite3_close_v2(db_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  sqlite3* db() const { return db_; }

  // The statement of this constant SQL, prepared on first use and reset for the next.
  sqlite3_stmt* Prepare(const char* sql) {
    // The cache is keyed by the address of the text, not its characters, so sql must be a constant
    // that outlives the connection; a reused buffer would find the statement of its former text.
    // There is one statement per SQL, so two live Query objects on the same constant and
    // connection would reset each other.
    auto it = statements_.find(sql);
    if (it != statements_.end()) {
      sqlite3_reset(it->second);
      sqlite3_clear_bindings(it->second);
      return it->second;
    }
    sqlite3_stmt* stmt = nullptr;
    // The persistent flag tells SQLite that the statement will be kept for long and reused.
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
      log::Error("store.prepare", {{"sql", sql}, {"error", sqlite3_errmsg(db_)}});
      return nullptr;
    }
    statements_.emplace(sql, stmt);
    return stmt;
  }

  bool Exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) == SQLITE_OK) return true;
    log::Error("store.exec", {{"sql", std::string(sql).substr(0, 60)},
                              {"error", error ? error : sqlite3_errmsg(db_)}});
    // sqlite3_exec allocates the message and the caller frees it; freeing null does nothing.
    sqlite3_free(error);
    return false;
  }

 private:
  sqlite3* db_;
  std::map<const char*, sqlite3_stmt*> statements_;
};

namespace {

using Connection = SqliteStore::Connection;

// A prepared statement in use: bind, step, read; reset when it goes.
class Query {
 public:
  // A failed Prepare leaves stmt_ null. Binding and stepping then fail quietly through ok(), so
  // callers can chain the binds and check once at the end.
  Query(Connection& c, const char* sql) : db_(c.db()), stmt_(c.Prepare(sql)) {}
  // The reset ends the statement's read. Without it a query left before its last row would keep
  // its snapshot open on a connection that goes back to the pool.
  ~Query() {
    if (stmt_) sqlite3_reset(stmt_);
  }
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  bool ok() const { return stmt_ != nullptr && !failed_; }

  Query& Bind(int i, std::int64_t v) {
    Check(stmt_ ? sqlite3_bind_int64(stmt_, i, v) : SQLITE_ERROR);
    return *this;
  }
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so a temporary may be bound, as WriteFinding
  // does with an achievement id.
  Query& Bind(int i, const std::string& v) {
    Check(stmt_
              ? sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT)
              : SQLITE_ERROR);
    return *this;
  }
  Query& Bind(int i, std::span<const std::uint8_t> v) {
    Check(stmt_ ? sqlite3_bind_blob64(stmt_, i, v.data(), v.size(), SQLITE_TRANSIENT)
                : SQLITE_ERROR);
    return *this;
  }
  Query& BindNull(int i) {
    Check(stmt_ ? sqlite3_bind_null(stmt_, i) : SQLITE_ERROR);
    return *this;
  }

  // True while there is a row; false at the end or on failure (then ok() is false).
  bool Step() {
    // One failed bind stops the statement from running at all, so it never runs with a parameter
    // left null by mistake.
    if (!ok()) return false;
    // SQLite starts a finished statement over when it is stepped again, so a loop has to end at
    // the first false.
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) {
      failed_ = true;
      log::Error("store.step", {{"sql", std::string(sqlite3_sql(stmt_)).substr(0, 60)},
                                {"error", sqlite3_errmsg(db_)}});
    }
    return false;
  }
  // Runs a statement that returns no row; false on failure.
  bool Run() {
    Step();
    return ok();
  }

  // SQLite gives 0 for NULL here; use IsNull where 0 and NULL must differ.
  std::int64_t Int(int col) const { return sqlite3_column_int64(stmt_, col); }
  bool IsNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
  std::string Text(int col) const {
    // The text is fetched before its length, because the fetch may convert the value and change
    // its size. NULL becomes an empty string.
    const auto* text = sqlite3_column_text(stmt_, col);
    return text ? std::string(reinterpret_cast<const char*>(text),
                              static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col)))
                : std::string();
  }
  std::vector<std::uint8_t> Blob(int col) const {
    // SQLite returns a null pointer for NULL and for a blob of no bytes; both come out as an empty
    // vector.
    const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, col));
    const int size = sqlite3_column_bytes(stmt_, col);
    return data ? std::vector<std::uint8_t>(data, data + size) : std::vector<std::uint8_t>();
  }
  // Counts the rows of the connection's latest finished INSERT, UPDATE or DELETE, so read it
  // before another write runs on the same connection.
  int changes() const { return sqlite3_changes(db_); }

 private:
  void Check(int rc) {
    if (rc == SQLITE_OK) return;
    failed_ = true;
    log::Error("store.bind", {{"error", sqlite3_errstr(rc)}});
  }

  sqlite3* db_;
  sqlite3_stmt* stmt_;
  bool failed_ = false;
};

// An IMMEDIATE transaction: rolled back unless committed.
class Transaction {
 public:
  // IMMEDIATE takes SQLite's write lock at the start. What is read inside can't be changed by
  // another writer before the writes that depend on it, and a busy database shows up here rather
  // than halfway through.
  explicit Transaction(Connection& c) : c_(c), open_(c.Exec("BEGIN IMMEDIATE")) {}
  ~Transaction() {
    if (open_) c_.Exec("ROLLBACK");
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  bool ok() const { return open_; }
  bool Commit() {
    if (!open_) return false;
    // Cleared before COMMIT is tried, so that the destructor doesn't roll back a second time. A
    // failed COMMIT can leave the transaction open, hence the ROLLBACK below, which keeps it from
    // lingering on a pooled connection.
    open_ = false;
    if (c_.Exec("COMMIT")) return true;
    c_.Exec("ROLLBACK");
    return false;
  }

 private:
  Connection& c_;
  bool open_;
};

// Used for the first connection and for each one the pool adds later, because the settings made
// here belong to a connection and are not stored in the file.
std::unique_ptr<Connection> OpenConnection(const std::string& path, std::string* why) {
  sqlite3* db = nullptr;
  // NOMUTEX turns off SQLite's own locking of the connection, which holds only while one thread at
  // a time uses it; the leases see to that.
  const int flags =
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    if (why) *why = "cannot open " + path + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    // SQLite usually hands out a handle even when opening fails, and it has to be closed; closing
    // null does nothing.
    sqlite3_close_v2(db);
    return nullptr;
  }
  auto c = std::make_unique<Connection>(db);
  // Nothing stored in the file runs: no triggers or views from it, defensive mode on.
  for (int option : {SQLITE_DBCONFIG_DEFENSIVE, SQLITE_DBCONFIG_ENABLE_TRIGGER,
                     SQLITE_DBCONFIG_ENABLE_VIEW, SQLITE_DBCONFIG_TRUSTED_SCHEMA}) {
    const int on = option == SQLITE_DBCONFIG_DEFENSIVE ? 1 : 0;
    sqlite3_db_config(db, option, on, nullptr);
  }
  // write_mutex_ orders the writers of this store only. For a lock held by another process SQLite
  // retries for up to 5 seconds before the statement fails as busy.
  sqlite3_busy_timeout(db, 5000);
  // Synchronous writes: a run answered as accepted is on the disk.
  if (!c->Exec("PRAGMA foreign_keys = ON; PRAGMA synchronous = FULL")) {
    if (why) *why = path + " is not a database: " + sqlite3_errmsg(db);
    return nullptr;
  }
  return c;
}

// Returns 0 both for a query without a row and for a failure; *ok tells them apart.
std::int64_t Scalar(Connection& c, const char* sql, bool* ok) {
  Query q(c, sql);
  const bool row = q.Step();
  *ok = q.ok();
  return row ? q.Int(0) : 0;
}

// A board and period that no one has scored on has no row yet, which reads as 0 players.
std::int64_t BoardSize(Connection& c, const std::string& board, const std::string& key) {
  Query q(c, kBoardSize);
  q.Bind(1, board).Bind(2, key);
  return q.Step() ? q.Int(0) : 0;
}

// The rank of a best row, or 0 on failure.
std::int64_t RankOf(Connection& c, const std::string& board, const std::string& key,
                    std::int64_t score, std::int64_t scored_at, std::int64_t run) {
  Query higher(c, kAheadHigher);
  higher.Bind(1, board).Bind(2, key).Bind(3, score);
  // A count always yields a row, so having none means that the query failed.
  const std::int64_t a = higher.Step() ? higher.Int(0) : -1;
  Query equal(c, kAheadEqual);
  equal.Bind(1, board).Bind(2, key).Bind(3, score).Bind(4, scored_at).Bind(5, run);
  const std::int64_t b = equal.Step() ? equal.Int(0) : -1;
  if (a < 0 || b < 0 || !higher.ok() || !equal.ok()) return 0;
  return a + b + 1;
}

bool ReadPage(Connection& c, const std::string& board, const std::string& key, int count,
              std::int64_t offset, BoardPage* page) {
  Query q(c, kPage);
  q.Bind(1, board).Bind(2, key).Bind(3, count).Bind(4, offset);
  // Ranks are counted on from the offset instead of being queried: at offset 44 the first row gets
  // rank 45.
  std::int64_t rank = offset;
  while (q.Step()) page->rows.push_back({++rank, q.Int(0), q.Text(1), q.Int(2), q.Int(3)});
  return q.ok();
}

// An empty list means that the player has no unlocks; nullopt means that the read failed.
std::optional<std::vector<Unlock>> ReadUnlocks(Connection& c, std::int64_t player) {
  Query q(c, kUnlocks);
  q.Bind(1, player);
  std::vector<Unlock> unlocks;
  while (q.Step()) unlocks.push_back({q.Text(0), q.Int(1)});
  if (!q.ok()) return std::nullopt;
  return unlocks;
}

}  // namespace

// A pooled connection, back to the pool when it goes.
class SqliteStore::Lease {
 public:
  Lease(SqliteStore& store, std::unique_ptr<Connection> c) : store_(store), c_(std::move(c)) {}
  // Runs on every way out of a method, so early returns can't lose a connection. A lease that was
  // moved from, or whose connection failed to open, holds null and returns nothing.
  ~Lease() {
    if (!c_) return;
    std::lock_guard lock(store_.pool_mutex_);
    store_.free_.push_back(std::move(c_));
    store_.pool_free_.notify_one();
  }
  Lease(Lease&&) = default;
  Lease(const Lease&) = delete;
  Connection* operator->() const { return c_.get(); }
  Connection& operator*() const { return *c_; }
  explicit operator bool() const { return c_ != nullptr; }

 private:
  SqliteStore& store_;
  std::unique_ptr<Connection> c_;
};

// memory_ is worked out from path_, since the argument has been moved from by then; this needs
// path_ to be declared before memory_ in the class.
SqliteStore::SqliteStore(std::string path) : path_(std::move(path)), memory_(path_ == ":memory:") {}

// Defined here, where Connection is a complete type, because destroying the pooled pointers needs
// it.
SqliteStore::~SqliteStore() = default;

std::unique_ptr<SqliteStore> SqliteStore::Open(const std::string& path, std::string* why) {
  auto c = OpenConnection(path, why);
  if (!c) return nullptr;
  bool ok = false;
  const std::int64_t app_id = Scalar(*c, "PRAGMA application_id", &ok);
  const std::int64_t version = ok ? Scalar(*c, "PRAGMA user_version", &ok) : 0;
  if (!ok) {
    if (why) *why = path + " is not a database";
    return nullptr;
  }
  // A file with neither an application id nor tables counts as new and may be taken over. An id of
  // 0 with tables in it is somebody else's. These checks come before the journal mode and the
  // migrations, the first steps that write to the file.
  const std::int64_t tables = Scalar(*c, "SELECT count(*) FROM sqlite_schema", &ok);
  if (app_id != kApplicationId && (app_id != 0 || tables != 0)) {
    if (why) *why = path + " is another program's database; it is left as it is";
    return nullptr;
  }
  if (version > kSchemaVersion) {
    if (why)
      *why = path + " was made by a newer server (schema " + std::to_string(version) +
             ", this one knows " + std::to_string(kSchemaVersion) + "); it is left as it is";
    return nullptr;
  }
  // The journal mode is stored in the file, so connections opened later need not set it. An
  // in-memory database has no log file to write to.
  if (path != ":memory:" && !c->Exec("PRAGMA journal_mode = WAL")) {
    if (why) *why = "cannot use a write-ahead log for " + path;
    return nullptr;
  }
  // Migrations, each in a transaction that also sets the version it reaches.
  for (std::int64_t v = version; v < kSchemaVersion; ++v) {
    // The application id and version are part of the transaction, so a crash leaves either the old
    // schema with its old version or the new with the new. From version 0 the loop runs
    // kMigrations[0] and sets user_version to 1.
    const std::string sql = std::string("BEGIN IMMEDIATE;") + kMigrations[v] +
                            "PRAGMA application_id = " + std::to_string(kApplicationId) +
                            "; PRAGMA user_version = " + std::to_string(v + 1) + "; COMMIT;";
    if (!c->Exec(sql.c_str())) {
      c->Exec("ROLLBACK");
      if (why) *why = "cannot make the schema of " + path + ": " + sqlite3_errmsg(c->db());
      return nullptr;
    }
    log::Info("store.migrated", {{"path", path}, {"version", v + 1}});
  }
  std::unique_ptr<SqliteStore> store(new SqliteStore(path));
  store->free_.push_back(std::move(c));
  store->open_ = 1;
  return store;
}

// Hands out the connection returned last, or opens another when none is free. A store on a file
// never waits here, so the pool grows to the largest number of leases held at once. The lease may
// be empty when opening fails, so callers test it first.
SqliteStore::Lease SqliteStore::Acquire() {
  std::unique_lock lock(pool_mutex_);
  // An in-memory database lives in its one connection: everyone shares it, in turn.
  if (memory_) pool_free_.wait(lock, [&] { return !free_.empty(); });
  if (!free_.empty()) {
    auto c = std::move(free_.back());
    free_.pop_back();
    return Lease(*this, std::move(c));
  }
  ++open_;
  // Opening touches the disk and may wait, so other threads can take and return connections
  // meanwhile.
  lock.unlock();
  std::string why;
  auto c = OpenConnection(path_, &why);
  if (!c) {
    log::Error("store.connect", {{"error", why}});
    std::lock_guard again(pool_mutex_);
    --open_;
  }
  return Lease(*this, std::move(c));
}

// Reads a real table, so it fails when the file or its schema can't be read; the count itself is
// not used.
bool SqliteStore::Healthy() {
  auto c = Acquire();
  if (!c) return false;
  bool ok = false;
  Scalar(*c, "SELECT count(*) FROM board_size", &ok);
  return ok;
}

Store::Status SqliteStore::CreatePlayer(const std::string& name, const std::string& name_key,
                                        const std::string& token_hash, std::int64_t now_ms,
                                        std::int64_t* id) {
  auto c = Acquire();
  if (!c) return Status::kFailed;
  std::lock_guard write(write_mutex_);
  Query q(*c, kInsertPlayer);
  q.Bind(1, name).Bind(2, name_key).Bind(3, token_hash).Bind(4, now_ms);
  if (!q.Run()) return Status::kFailed;
  // The insert skips a conflict on any unique column, so both a taken name_key and a token_hash
  // already in use end as kTaken.
  if (q.changes() == 0) return Status::kTaken;
  *id = sqlite3_last_insert_rowid(c->db());
  return Status::kOk;
}

// An unknown token and a failed read give the same empty answer.
std::optional<Player> SqliteStore::PlayerByToken(const std::string& token_hash) {
  auto c = Acquire();
  if (!c) return std::nullopt;
  Query q(*c, kPlayerByToken);
  q.Bind(1, token_hash);
  if (!q.Step()) return std::nullopt;
  return Player{q.Int(0), q.Text(1)};
}

// Posting the same digest again creates nothing: the answer names the existing run and its owner,
// with created left unset. Search and insert share one transaction, so two posts of the same
// record can't both find nothing and then insert.
Store::Submitted SqliteStore::SubmitRun(std::int64_t player, const std::string& digest,
                                        std::span<const std::uint8_t> record, std::int64_t now_ms) {
  Submitted s;
  auto c = Acquire();
  if (!c) return s;
  std::lock_guard write(write_mutex_);
  Transaction t(*c);
  if (!t.ok()) return s;
  {
    Query found(*c, kRunByDigest);
    found.Bind(1, digest);
    if (found.Step()) {
      s.status = Status::kOk;
      s.run = found.Int(0);
      s.owner = found.Int(1);
      // Leaves without a commit; the rollback undoes nothing, as only a read has run.
      return s;
    }
    if (!found.ok()) return s;
  }
  Query insert(*c, kInsertRun);
  insert.Bind(1, player).Bind(2, digest).Bind(3, record).Bind(4, now_ms);
  if (!insert.Run()) return s;
  // Read before the commit, while this connection's last insert is still the run.
  const std::int64_t run = sqlite3_last_insert_rowid(c->db());
  if (!t.Commit()) return s;
  s.status = Status::kOk;
  s.run = run;
  s.owner = player;
  s.created = true;
  return s;
}

std::optional<Job> SqliteStore::ClaimJob(std::int64_t now_ms) {
  auto c = Acquire();
  if (!c) return std::nullopt;
  std::lock_guard write(write_mutex_);
  Query q(*c, kClaim);
  q.Bind(1, now_ms);
  if (!q.Step()) return std::nullopt;
  // Copies the values out now, because the next step invalidates the row's memory.
  Job job{q.Int(0), q.Int(1), q.Int(2), q.Blob(3)};
  // RETURNING hands the row out before the statement is done: finish it to commit.
  while (q.Step()) {
  }
  if (!q.ok()) return std::nullopt;
  return job;
}

// Gives the number of runs put back, and 0 on failure too.
int SqliteStore::RequeueStale(std::int64_t claimed_before_ms) {
  auto c = Acquire();
  if (!c) return 0;
  std::lock_guard write(write_mutex_);
  Query q(*c, kRequeue);
  q.Bind(1, claimed_before_ms);
  return q.Run() ? q.changes() : 0;
}

bool SqliteStore::Requeue(std::int64_t run) {
  auto c = Acquire();
  if (!c) return false;
  std::lock_guard write(write_mutex_);
  Query q(*c, kRequeueOne);
  q.Bind(1, run);
  // True also when the run was no longer claimed and nothing changed.
  return q.Run();
}

namespace {

// Puts a win's score on one board and period when it beats the player's best there (an equal
// score keeps the earlier one); the standing after it.
std::optional<Standing> PutScore(Connection& c, const std::string& board, const std::string& key,
                                 const Job& job, std::int64_t score) {
  // The standing always describes the player's best after the call. With a best of 800, a win of
  // 700 leaves the row alone and reports the rank of the 800 with newBest unset; a win of 900
  // replaces it and sets newBest.
  Standing standing;
  std::int64_t best_score = 0, best_at = 0, best_run = 0;
  bool had = false;
  {
    Query q(c, kBestOf);
    q.Bind(1, board).Bind(2, key).Bind(3, job.player);
    if (q.Step()) {
      had = true;
      best_score = q.Int(0);
      best_at = q.Int(1);
      best_run = q.Int(2);
    }
    if (!q.ok()) return std::nullopt;
  }
  if (!had || score > best_score) {
    Query put(c, kPutBest);
    // The time of posting counts, not that of the replay, so a slow queue costs nobody a tie.
    put.Bind(1, board).Bind(2, key).Bind(3, job.player).Bind(4, score).Bind(5, job.postedAtMs);
    put.Bind(6, job.run);
    if (!put.Run()) return std::nullopt;
    // Only a player's first row on this board and period makes it larger; a better score replaces
    // a row already counted.
    if (!had) {
      Query grow(c, kGrowBoard);
      grow.Bind(1, board).Bind(2, key);
      if (!grow.Run()) return std::nullopt;
    }
    standing.newBest = true;
    best_score = score;
    best_at = job.postedAtMs;
    best_run = job.run;
  }
  standing.rank = RankOf(c, board, key, best_score, best_at, best_run);
  standing.players = BoardSize(c, board, key);
  if (standing.rank == 0) return std::nullopt;
  return standing;
}

// Fills three parameters in a row from first on. Without a standing all three are NULL, which Run
// later recognises by the first of them.
void BindStanding(Query& q, int first, const std::optional<Standing>& s) {
  if (!s) {
    q.BindNull(first).BindNull(first + 1).BindNull(first + 2);
    return;
  }
  q.Bind(first, s->newBest ? 1 : 0).Bind(first + 1, s->rank).Bind(first + 2, s->players);
}

}  // namespace

namespace {

// FinishRun's writes, inside its transaction; false when the database refused one.
bool WriteFinding(Connection& c, const Job& job, Finding f, std::int64_t now_ms) {
  {
    // Finishing a run twice would count its win twice. For a run already done the caller commits
    // nothing new, and Run then reads the outcome stored first. A run that isn't in the table
    // counts as a failure.
    Query state(c, kRunState);
    state.Bind(1, job.run);
    if (!state.Step()) return false;
    // Another worker finished it already (a claim put back while its worker still ran).
    if (state.Text(0) == "done") return true;
  }
  if (f.kind != Finding::Kind::kRefused && !f.replayDigest.empty()) {
    // f is the function's own copy, so it can be turned into a refusal here, before the switch.
    // Such a run then gets no score, rank or win, and its record is dropped.
    Query twin(c, kOtherPlayersReplay);
    twin.Bind(1, f.replayDigest).Bind(2, job.player);
    if (twin.Step())
      f = Finding::Refused("duplicate", "the same run was posted before by another player");
    if (!twin.ok()) return false;
  }
  switch (f.kind) {
    case Finding::Kind::kRefused: {
      Query q(c, kFinishRefused);
      q.Bind(1, job.run).Bind(2, now_ms).Bind(3, f.reason).Bind(4, f.message);
      return q.Run();
    }
    case Finding::Kind::kNotAWin: {
      Query q(c, kFinishNotAWin);
      q.Bind(1, job.run).Bind(2, now_ms).Bind(3, f.message).Bind(4, f.score);
      q.Bind(5, f.board).Bind(6, f.replayDigest);
      return q.Run();
    }
    case Finding::Kind::kWin:
      break;
  }
  std::optional<Standing> all, week, day;
  // A win without a board still counts as a win and for the achievements; its board and standings
  // are stored as NULL.
  if (!f.board.empty()) {
    // The periods the run was posted in: a run posted before midnight and replayed after it
    // belongs to the day it was posted.
    const PeriodKeys keys = KeysAt(job.postedAtMs);
    all = PutScore(c, f.board, keys.all, job, f.score);
    week = PutScore(c, f.board, keys.week, job, f.score);
    day = PutScore(c, f.board, keys.day, job, f.score);
    if (!all || !week || !day) return false;
  }
  {
    Query q(c, kFinishWin);
    q.Bind(1, job.run).Bind(2, now_ms).Bind(3, f.score);
    if (f.board.empty())
      q.BindNull(4);
    else
      q.Bind(4, f.board);
    q.Bind(5, f.replayDigest);
    BindStanding(q, 6, all);
    BindStanding(q, 9, week);
    BindStanding(q, 12, day);
    if (!q.Run()) return false;
  }
  std::int64_t wins = 0;
  {
    Query add(c, kAddWin);
    add.Bind(1, job.player);
    if (add.Step()) wins = add.Int(0);
    // Steps to the end so that the UPDATE is finished before the transaction commits.
    while (add.Step()) {
    }
    if (!add.ok()) return false;
  }
  // Tries each threshold reached, not just the newest: an entry asking for 5 wins is skipped at 4,
  // written at 5 and left unchanged by kUnlock at 6. Several unlocked at once are ordered as in
  // the list.
  for (const WinAchievement& a : WinAchievements()) {
    if (wins < a.wins) continue;
    Query unlock(c, kUnlock);
    unlock.Bind(1, job.player).Bind(2, std::string(a.id)).Bind(3, now_ms);
    if (!unlock.Run()) return false;
  }
  return true;
}

}  // namespace

std::optional<RunOutcome> SqliteStore::FinishRun(const Job& job, const Finding& finding,
                                                 std::int64_t now_ms) {
  {
    auto c = Acquire();
    if (!c) return std::nullopt;
    std::lock_guard write(write_mutex_);
    Transaction t(*c);
    if (!t.ok() || !WriteFinding(*c, job, finding, now_ms) || !t.Commit()) return std::nullopt;
  }
  return Run(job.run);
}

std::optional<RunOutcome> SqliteStore::Run(std::int64_t run) {
  auto c = Acquire();
  if (!c) return std::nullopt;
  Query q(*c, kRun);
  q.Bind(1, run);
  if (!q.Step()) return std::nullopt;
  RunOutcome o;
  o.run = run;
  o.player = q.Int(1);
  // Both queued and claimed runs come back here with only run and player filled in.
  if (q.Text(0) != "done") return o;  // pending
  const bool accepted = q.Text(2) == "accepted";
  o.state = accepted ? RunOutcome::State::kAccepted : RunOutcome::State::kRefused;
  o.reason = q.Text(3);
  o.message = q.Text(4);
  o.score = q.Int(5);
  o.board = q.Text(6);
  // An accepted run without a board has NULL standings, so all, week and day stay unset rather
  // than showing rank 0.
  if (accepted && !q.IsNull(7)) {
    auto standing = [&](int col) {
      return Standing{q.Int(col) != 0, q.Int(col + 1), q.Int(col + 2)};
    };
    o.all = standing(7);
    o.week = standing(10);
    o.day = standing(13);
  }
  return o;
}

// Counts claimed runs as well as queued ones; a failed read also gives 0.
std::int64_t SqliteStore::QueueDepth() {
  auto c = Acquire();
  if (!c) return 0;
  bool ok = false;
  return Scalar(*c, kQueueDepth, &ok);
}

// Hands out a record only while its run is a player's current best on some board in one of the
// given periods, and ranks within limit there. A run replaced by a better one has no row in best
// any more and gives nullopt.
std::optional<std::vector<std::uint8_t>> SqliteStore::TopRecord(std::int64_t run,
                                                                const PeriodKeys& keys, int limit) {
  auto c = Acquire();
  if (!c) return std::nullopt;
  bool top = false;
  {
    Query q(*c, kBestsOfRun);
    q.Bind(1, run).Bind(2, keys.all).Bind(3, keys.week).Bind(4, keys.day);
    while (!top && q.Step()) {
      // The open query keeps its snapshot, so the ranks are counted on the same state that the row
      // came from.
      const std::int64_t rank = RankOf(*c, q.Text(0), q.Text(1), q.Int(2), q.Int(3), run);
      top = rank > 0 && rank <= limit;
    }
    if (!q.ok()) return std::nullopt;
  }
  if (!top) return std::nullopt;
  Query q(*c, kRecord);
  q.Bind(1, run);
  if (!q.Step() || q.IsNull(0)) return std::nullopt;
  return q.Blob(0);
}

// A board nobody has scored on gives an empty page; nullopt means that the lease or the page read
// failed.
std::optional<BoardPage> SqliteStore::Top(const std::string& board, const std::string& period_key,
                                          int count) {
  auto c = Acquire();
  if (!c) return std::nullopt;
  BoardPage page;
  page.players = BoardSize(*c, board, period_key);
  if (!ReadPage(*c, board, period_key, count, 0, &page)) return std::nullopt;
  return page;
}

std::optional<BoardPage> SqliteStore::Around(const std::string& board,
                                             const std::string& period_key, std::int64_t player,
                                             int count) {
  auto c = Acquire();
  if (!c) return std::nullopt;
  // One read transaction, so that the rank, the count and the page agree.
  if (!c->Exec("BEGIN")) return std::nullopt;
  // Declared after the lease and so destroyed before it: each return below ends the transaction
  // before the connection goes back to the pool.
  struct End {
    Connection& c;
    ~End() { c.Exec("COMMIT"); }
  } end{*c};
  BoardPage page;
  page.players = BoardSize(*c, board, period_key);
  std::int64_t offset = 0;
  {
    Query q(*c, kBestOf);
    q.Bind(1, board).Bind(2, period_key).Bind(3, player);
    // A player without a best here gets the top of the board, with offset 0 and page.me unset.
    if (q.Step()) {
      BoardRow me{0, player, "", q.Int(0), q.Int(2)};
      me.rank = RankOf(*c, board, period_key, q.Int(0), q.Int(1), q.Int(2));
      if (me.rank == 0) return std::nullopt;
      Query name(*c, kPlayerName);
      name.Bind(1, player);
      if (name.Step()) me.name = name.Text(0);
      // Puts the player in the middle, then shifts the window to stay within the board. With 100
      // players and count 11, rank 50 gives 50 - 1 - 5 = 44, so ranks 45 to 55; rank 2 gives -4,
      // raised to 0; rank 98 gives 92, cut to 89, so ranks 90 to 100. A board smaller than count
      // starts at 0.
      offset = std::clamp<std::int64_t>(me.rank - 1 - (count - 1) / 2, 0,
                                        std::max<std::int64_t>(0, page.players - count));
      page.me = me;
    }
    if (!q.ok()) return std::nullopt;
  }
  if (!ReadPage(*c, board, period_key, count, offset, &page)) return std::nullopt;
  return page;
}

// Returns the player's whole list, whether or not this unlock was new. With foreign keys on, an
// unknown player makes the insert fail, which gives nullopt.
std::optional<std::vector<Unlock>> SqliteStore::UnlockAchievement(std::int64_t player,
                                                                  const std::string& id,
                                                                  std::int64_t now_ms) {
  auto c = Acquire();
  if (!c) return std::nullopt;
  {
    std::lock_guard write(write_mutex_);
    Query q(*c, kUnlock);
    q.Bind(1, player).Bind(2, id).Bind(3, now_ms);
    if (!q.Run()) return std::nullopt;
  }
  return ReadUnlocks(*c, player);
}

std::optional<std::vector<Unlock>> SqliteStore::Unlocks(std::int64_t player) {
  auto c = Acquire();
  if (!c) return std::nullopt;
  return ReadUnlocks(*c, player);
}

}  // namespace server
