#include "platform/backend/local/games_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <utility>

#include "platform/engine/clock.h"
#include "platform/engine/log.h"
#include "platform/engine/storage.h"
#include "platform/engine/utf8.h"

namespace backend::local {
namespace {

using Status = GamesStore::Status;

// Raised with every change of the tables that an older game could not live with; a file of a
// later version is left alone. A table added beside the others is made on the next opening
// (CREATE TABLE IF NOT EXISTS) and an older game leaves it be: that needs no new version.
constexpr int kSchemaVersion = 1;

// SQLite's application id of a games.sqlite of this game ("PinP" in ASCII). A database that does
// not carry it is another program's, and nothing is written into it.
constexpr std::uint32_t kApplicationId = 0x50696E50;

// Constant text only: nothing from outside is ever spliced into SQL, it is bound.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS player (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE,
  signed_out INTEGER NOT NULL DEFAULT 0
);
-- The row id is the unlock order: it only grows, whatever the wall clock does.
CREATE TABLE IF NOT EXISTS unlocked (
  id INTEGER PRIMARY KEY,
  player INTEGER NOT NULL REFERENCES player (id),
  achievement TEXT NOT NULL,
  unlocked_at INTEGER NOT NULL,
  UNIQUE (player, achievement)
);
-- One row per board and player: the best score. A new best replaces the row and so gets a row id
-- above every other, which orders equal scores reported in the same clock tick.
CREATE TABLE IF NOT EXISTS best_score (
  id INTEGER PRIMARY KEY,
  leaderboard TEXT NOT NULL,
  player INTEGER NOT NULL REFERENCES player (id),
  score INTEGER NOT NULL,
  scored_at INTEGER NOT NULL,
  UNIQUE (leaderboard, player)
);
CREATE INDEX IF NOT EXISTS best_score_rank ON best_score (leaderboard, score DESC, scored_at, id);
-- Who signed in last on this data folder, on the sheet or silently: the next start's silent
-- sign-in signs them in again. One row at most.
CREATE TABLE IF NOT EXISTS last_sign_in (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  player INTEGER NOT NULL REFERENCES player (id)
);
)sql";

constexpr const char* kInsertPlayer =
    "INSERT INTO player (name) VALUES (?1) ON CONFLICT (name) DO NOTHING";
constexpr const char* kPlayerByName = "SELECT id, name, signed_out FROM player WHERE name = ?1";
constexpr const char* kPlayerById = "SELECT name FROM player WHERE id = ?1";
constexpr const char* kSetSignedOut = "UPDATE player SET signed_out = ?2 WHERE id = ?1";
constexpr const char* kLastPlayer =
    "SELECT player.id, player.name, player.signed_out FROM last_sign_in "
    "JOIN player ON player.id = last_sign_in.player";
constexpr const char* kSetLastPlayer =
    "INSERT INTO last_sign_in (id, player) SELECT 1, id FROM player WHERE id = ?1 "
    "ON CONFLICT (id) DO UPDATE SET player = excluded.player";
constexpr const char* kUnlock =
    "INSERT INTO unlocked (player, achievement, unlocked_at) VALUES (?1, ?2, ?3) "
    "ON CONFLICT (player, achievement) DO NOTHING";
constexpr const char* kUnlocked =
    "SELECT achievement, unlocked_at FROM unlocked WHERE player = ?1 ORDER BY id";
// Replaces the row only with a strictly higher score: an equal one keeps the earlier report.
constexpr const char* kReportScore =
    "REPLACE INTO best_score (leaderboard, player, score, scored_at) "
    "SELECT ?1, ?2, ?3, ?4 WHERE NOT EXISTS "
    "(SELECT 1 FROM best_score WHERE leaderboard = ?1 AND player = ?2 AND score >= ?3)";
constexpr const char* kCount = "SELECT COUNT(*) FROM best_score WHERE leaderboard = ?1";
// Ranks are numbered over the whole board first and cut to the window outside, so a row keeps its
// true rank on every page. Scores 900, 700, 700 get ranks 1, 2, 3, the earlier 700 being second.
// The sort order matches the best_score_rank index.
constexpr const char* kRankRange =
    "WITH ranked AS (SELECT player, score, scored_at, "
    "ROW_NUMBER() OVER (ORDER BY score DESC, scored_at, id) AS rank "
    "FROM best_score WHERE leaderboard = ?1) "
    "SELECT player, score, scored_at, rank FROM ranked WHERE rank BETWEEN ?2 AND ?3 ORDER BY rank";
// The player is picked outside the ranked part on purpose: a filter inside would number that one
// row alone and always give rank 1. The columns must stay in the order ReadEntry expects.
constexpr const char* kRankOfPlayer =
    "WITH ranked AS (SELECT player, score, scored_at, "
    "ROW_NUMBER() OVER (ORDER BY score DESC, scored_at, id) AS rank "
    "FROM best_score WHERE leaderboard = ?1) "
    "SELECT player, score, scored_at, rank FROM ranked WHERE player = ?2";

// Prepared once at opening, so that a file whose tables have another shape shows up there.
constexpr const char* kStatements[] = {kInsertPlayer, kPlayerByName,  kPlayerById, kSetSignedOut,
                                       kLastPlayer,   kSetLastPlayer, kUnlock,     kUnlocked,
                                       kReportScore,  kCount,         kRankRange,  kRankOfPlayer};

// The low byte of an SQLite result is its primary code and the higher bits refine it:
// SQLITE_CORRUPT_INDEX is 779, and 779 & 0xff is 11, SQLITE_CORRUPT. Only these two codes let the
// store move a file aside, so adding another here would put more files out of use.
bool IsDamage(int rc) {
  return (rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB;
}

// One line for the player about a file that cannot be used.
std::string Reason(int rc, int err) {
  // err is the operating system's error number; 0 means there is none, and the line then ends
  // without a colon.
  const std::string why = err != 0 ? std::string(": ") + std::strerror(err) : "";
  switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return "games.sqlite is in use by another program";
    case SQLITE_READONLY:
      return "games.sqlite cannot be written (read-only)";
    case SQLITE_PERM:
    case SQLITE_AUTH:
    case SQLITE_CANTOPEN:
      return "games.sqlite cannot be opened" + why;
    case SQLITE_FULL:
      return "the disk is full";
    case SQLITE_IOERR:
      return "games.sqlite cannot be read or written" + why;
    case SQLITE_NOMEM:
      return "there is not enough memory for games.sqlite";
    default:
      return std::string("games.sqlite cannot be used: ") + sqlite3_errstr(rc);
  }
}

// A prepared statement that remembers its first error: after one, Bind and Step do nothing more,
// so a chain such as Bind().Bind().Step() needs a single check at the end.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) {
    rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr);
  }
  // Finalizing a null statement does nothing, so a failed prepare needs no special case.
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // SQLITE_OK while preparing, binding and stepping went well; else the first error.
  int rc() const { return rc_; }

  Statement& Bind(int index, std::int64_t value) {
    if (rc_ == SQLITE_OK) rc_ = sqlite3_bind_int64(stmt_, index, value);
    return *this;
  }
  Statement& Bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite take its own copy, so the text may go away before Step runs.
    if (rc_ == SQLITE_OK)
      rc_ = sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT,
                                SQLITE_UTF8);
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or the error.
  int Step() {
    if (rc_ != SQLITE_OK) return rc_;
    int rc = sqlite3_step(stmt_);
    // Ending with SQLITE_DONE is not an error and leaves rc_ at SQLITE_OK; a caller that needed a
    // row has to look at what Step returned.
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) rc_ = rc;
    return rc;
  }
  std::int64_t Int(int column) const { return sqlite3_column_int64(stmt_, column); }
  std::string Text(int column) const {
    // The text is fetched before its byte count, because sqlite3_column_bytes then measures that
    // same UTF-8 form. A NULL column becomes an empty string.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return text != nullptr
               ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
               : std::string();
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int rc_ = SQLITE_OK;
};

int Exec(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// Rolled back unless committed. Declared before the statements of its work, so that they are
// finished first.
class Transaction {
 public:
  // A write takes the write lock at once: a busy file shows up before any work is done, and two
  // writers can never each wait for the other.
  Transaction(sqlite3* db, bool write) : db_(db) {
    rc_ = Exec(db, write ? "BEGIN IMMEDIATE" : "BEGIN");
  }
  ~Transaction() {
    // Autocommit is off only while a transaction is open. After a commit, after a BEGIN that
    // failed, or when SQLite has already rolled back by itself, there is nothing left to undo; a
    // COMMIT that failed and left the transaction open is undone here.
    if (sqlite3_get_autocommit(db_) == 0) Exec(db_, "ROLLBACK");
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  int rc() const { return rc_; }
  int Commit() { return rc_ = Exec(db_, "COMMIT"); }

 private:
  sqlite3* db_;
  int rc_;
};

// The store's user ids are the players' row ids in decimal.
std::optional<std::int64_t> ParseUserId(std::string_view id) {
  // Eighteen digits reach at most 999999999999999999, which fits a signed 64-bit number, so
  // parsing cannot overflow. Requiring 1 to 9 in front refuses "0", "-5" and "007", so each row id
  // has exactly one spelling.
  if (id.empty() || id.size() > 18 || id.front() < '1' || id.front() > '9') return std::nullopt;
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), value);
  // from_chars stops at the first character that is not a digit: "12a" gives 12 with the end
  // before the "a", and is refused for that.
  if (ec != std::errc() || end != id.data() + id.size()) return std::nullopt;
  return value;
}

std::string_view Trim(std::string_view s) {
  constexpr std::string_view kSpace = " \t\r\n\v\f";
  auto first = s.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  // For "  Ann \n" the first kept character is at 2 and the last at 4, so the length is 4 - 2 + 1
  // = 3. White space inside the name stays.
  return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

std::int64_t Now() {
  return static_cast<std::int64_t>(engine::Clock::NowTicks());
}

// Takes the columns in the order player, score, scored_at, rank, which both ranking queries
// select; a change to either list has to be made here too.
GamesStore::Entry ReadEntry(const Statement& row) {
  return {row.Int(1), std::to_string(row.Int(0)), row.Int(3),
          static_cast<std::uint64_t>(row.Int(2))};
}

// What the file's own header says it is, read before SQLite is let at it: opening a database
// may already write to it (a journal played back, a journal mode changed).
struct Header {
  enum class Kind {
    kNone,       // no file, or an empty one: a new database, ours to make
    kNotSqlite,  // a file that is no SQLite database
    kSqlite,
    kUnreadable,  // err says why
  };
  Kind kind = Kind::kNone;
  std::uint32_t applicationId = 0;
  std::int64_t userVersion = 0;
  int err = 0;
};

Header ReadHeader(const std::string& path) {
  // The database header: its magic, then user_version at 60 and application_id at 68, both
  // big-endian 32-bit.
  constexpr std::size_t kSize = 100, kUserVersion = 60, kApplication = 68;
  static constexpr char kMagic[] = "SQLite format 3";  // with its NUL: 16 bytes
  Header h;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT) h = {Header::Kind::kUnreadable, 0, 0, errno};
    return h;
  }
  unsigned char bytes[kSize];
  std::size_t got = 0;
  while (got < kSize) {
    const ssize_t n = ::read(fd, bytes + got, kSize - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      h = {Header::Kind::kUnreadable, 0, 0, errno};
      ::close(fd);
      return h;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (got == 0) return h;
  if (got < kSize || std::memcmp(bytes, kMagic, sizeof kMagic) != 0) {
    h.kind = Header::Kind::kNotSqlite;
    return h;
  }
  auto be32 = [&](std::size_t at) {
    return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
           std::uint32_t{bytes[at + 2]} << 8 | std::uint32_t{bytes[at + 3]};
  };
  h.kind = Header::Kind::kSqlite;
  h.applicationId = be32(kApplication);
  h.userVersion = static_cast<std::int32_t>(be32(kUserVersion));
  return h;
}

// The schema's rows (type, name, table, SQL) as SQLite keeps them, in one order.
using SchemaRows = std::vector<std::array<std::string, 4>>;
constexpr const char* kSchemaRows =
    "SELECT type, name, tbl_name, sql FROM sqlite_master "
    "WHERE name NOT LIKE 'sqlite\\_stat%' ESCAPE '\\' ORDER BY type, name";

// SQLITE_OK with the rows, or the error.
int ReadSchema(sqlite3* db, SchemaRows* rows) {
  rows->clear();
  Statement q(db, kSchemaRows);
  int rc;
  while ((rc = q.Step()) == SQLITE_ROW)
    rows->push_back({q.Text(0), q.Text(1), q.Text(2), q.Text(3)});
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// Our schema as SQLite keeps it, made once in memory: what a file of ours holds, to the letter.
const SchemaRows& OurSchema() {
  static const SchemaRows rows = [] {
    SchemaRows out;
    sqlite3* db = nullptr;
    if (sqlite3_open(":memory:", &db) == SQLITE_OK &&
        sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr) == SQLITE_OK)
      ReadSchema(db, &out);
    sqlite3_close(db);
    return out;
  }();
  return rows;
}

// Tables added beside the first ones after files were out there: a file of ours made before may
// lack them (they are made at its next opening), and is ours all the same.
constexpr std::string_view kTablesAddedLater[] = {"last_sign_in"};

// A file's schema is ours when every row of it is one of ours, to the letter, and what it lacks
// of ours is only tables added later (with their indexes).
bool SchemaIsOurs(const SchemaRows& rows) {
  const SchemaRows& ours = OurSchema();
  for (const auto& row : rows)
    if (std::find(ours.begin(), ours.end(), row) == ours.end()) return false;
  for (const auto& row : ours)
    if (std::find(rows.begin(), rows.end(), row) == rows.end() &&
        std::find(std::begin(kTablesAddedLater), std::end(kTablesAddedLater), row[2]) ==
            std::end(kTablesAddedLater))
      return false;
  return true;
}

std::string FileName(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Decides the file's fate in Open: kDamaged has it moved aside and replaced, while kUnavailable
// leaves it where it is, since a busy or read-only file may still hold good data.
enum class Verdict { kSound, kDamaged, kUnavailable };

// db is set only with kSound, and the receiver then has to close it; in the other cases the
// connection is already closed.
struct Attempt {
  Verdict verdict = Verdict::kUnavailable;
  sqlite3* db = nullptr;
  std::string reason;  // for the player
  std::string detail;  // for the log
};

// One try at the file as it stands: opened, checked, and written once, so that a file or folder
// that cannot be written shows up now and not at the first score.
Attempt TryOpen(const std::string& path, const GamesStore::Options& options) {
  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode))
    return {Verdict::kUnavailable, nullptr, "games.sqlite is not a file", "not a regular file"};
  // SQLite opens what lies beside the database under its journals' names, and waits for ever
  // on a FIFO there: anything but a file in their place is left alone, and the database too.
  // (Through a link, they lie beside the file it names.)
  for (const std::string& base : {path, engine::file::FollowLinks(path)})
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
      const std::string companion = base + suffix;
      struct stat cs {};
      if (::lstat(companion.c_str(), &cs) == 0 && !S_ISREG(cs.st_mode))
        return {Verdict::kUnavailable, nullptr, FileName(companion) + " is not a file",
                companion + " is not a regular file"};
    }
  const Header header = ReadHeader(path);
  if (header.kind == Header::Kind::kUnreadable)
    return {Verdict::kUnavailable, nullptr, Reason(SQLITE_CANTOPEN, header.err),
            std::string("reading the header: ") + std::strerror(header.err)};
  if (header.kind == Header::Kind::kNotSqlite)
    return {Verdict::kDamaged, nullptr, "", "not an SQLite database"};

  sqlite3* db = nullptr;
  // What the connection says of its last error, read before anything else runs on it.
  auto why = [&db](int rc) {
    return std::pair<std::string, int>(db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc),
                                       db != nullptr ? sqlite3_system_errno(db) : 0);
  };
  auto fail = [&db](int rc, const std::string& step, const std::pair<std::string, int>& why) {
    Attempt a{IsDamage(rc) ? Verdict::kDamaged : Verdict::kUnavailable, nullptr,
              Reason(rc, why.second), step + ": " + why.first};
    sqlite3_close_v2(db);
    return a;
  };
  int rc = sqlite3_open_v2(
      path.c_str(), &db,
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE,
      nullptr);
  if (rc != SQLITE_OK) {
    Attempt a = fail(rc, "open", why(rc));
    if (!exists && (rc & 0xff) == SQLITE_CANTOPEN) a.reason = "the data folder cannot be written";
    return a;
  }
  if (sqlite3_db_readonly(db, "main") == 1) {
    sqlite3_close_v2(db);
    return {Verdict::kUnavailable, nullptr, "games.sqlite cannot be written (read-only)",
            "opened read-only"};
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, options.busyTimeoutMs);
  // Nothing of the file's own runs here: its schema is not trusted to call functions with side
  // effects, the schema itself cannot be written around, and no trigger or view of it (ours has
  // none) runs, even one planted while we are open.
  for (auto [option, on] :
       {std::pair{SQLITE_DBCONFIG_DEFENSIVE, 1}, std::pair{SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
        std::pair{SQLITE_DBCONFIG_ENABLE_TRIGGER, 0}, std::pair{SQLITE_DBCONFIG_ENABLE_VIEW, 0}}) {
    rc = sqlite3_db_config(db, option, on, nullptr);
    if (rc != SQLITE_OK) return fail(rc, "configuring", why(rc));
  }

  // Only a database of ours is written: ours by its mark, or one that this game made before it
  // marked them (its schema to the letter and version 1). Another is left as it is.
  bool stamp = false;
  if (header.kind == Header::Kind::kSqlite) {
    const bool marked = header.applicationId == kApplicationId;
    if (marked && header.userVersion > kSchemaVersion) {
      sqlite3_close_v2(db);
      return {Verdict::kUnavailable, nullptr, "games.sqlite was made by a newer version of pinpick",
              "version " + std::to_string(header.userVersion)};
    }
    auto other = [&](const std::string& detail) {
      sqlite3_close_v2(db);
      return Attempt{Verdict::kUnavailable, nullptr, "games.sqlite holds data of another kind",
                     detail};
    };
    if (!marked && !(header.applicationId == 0 && header.userVersion == kSchemaVersion))
      return other("application id " + std::to_string(header.applicationId) + ", version " +
                   std::to_string(header.userVersion));
    SchemaRows rows;
    if (int read = ReadSchema(db, &rows); read != SQLITE_OK)
      return fail(read, "reading the schema", why(read));
    if (!SchemaIsOurs(rows)) return other("a schema not ours");
    stamp = !marked;
  }

  // A rollback journal, not WAL: a score or an unlock is one small write now and then, so WAL's
  // cheaper commits and readers beside a writer buy nothing, while the rollback journal keeps
  // the database one file at rest (what is copied, backed up or moved aside is all of it) and
  // works on every file system, network homes and phones' storage included. With synchronous
  // FULL a commit that returned is on the disk.
  for (const char* pragma :
       {"PRAGMA journal_mode = DELETE", "PRAGMA synchronous = FULL", "PRAGMA foreign_keys = ON"}) {
    rc = Exec(db, pragma);
    if (rc != SQLITE_OK) return fail(rc, pragma, why(rc));
  }

  // The file is small: checking every page at each start finds a damaged one before it is used.
  {
    Statement q(db, "PRAGMA quick_check(1)");
    if (q.Step() != SQLITE_ROW) return fail(q.rc(), "checking", why(q.rc()));
    if (std::string verdict = q.Text(0); verdict != "ok") {
      sqlite3_close_v2(db);
      return {Verdict::kDamaged, nullptr, "", "check: " + verdict};
    }
  }

  const char* step = nullptr;
  std::pair<std::string, int> failure;
  {
    Transaction t(db, true);
    const std::string setVersion = "PRAGMA user_version = " + std::to_string(kSchemaVersion);
    const std::string setMark =
        "PRAGMA application_id = " + std::to_string(static_cast<std::int32_t>(kApplicationId));
    if ((rc = t.rc()) != SQLITE_OK)
      step = "locking";
    else if ((rc = Exec(db, kSchema)) != SQLITE_OK)
      step = "making the tables";
    else if ((rc = Exec(db, setVersion.c_str())) != SQLITE_OK ||
             (rc = Exec(db, setMark.c_str())) != SQLITE_OK)
      step = "writing";
    else if ((rc = t.Commit()) != SQLITE_OK)
      step = "writing";
    if (step != nullptr) failure = why(rc);
  }  // the transaction is over before the connection can be closed
  if (step != nullptr) {
    // The journal is made beside the file: a file that can be written in a folder that cannot.
    const bool folder = (rc & 0xff) == SQLITE_CANTOPEN || (rc & 0xff) == SQLITE_READONLY;
    Attempt a = fail(rc, step, failure);
    if (folder) a.reason = "the data folder cannot be written";
    return a;
  }
  if (stamp)
    engine::Log::Write("GamesStore: " + path + ", made by an earlier pinpick, is marked ours");

  for (const char* sql : kStatements) {
    Statement s(db, sql);
    if (s.rc() != SQLITE_OK) {
      if (IsDamage(s.rc())) return fail(s.rc(), "preparing", why(s.rc()));
      Attempt a = fail(s.rc(), "preparing", why(s.rc()));
      a.reason = "games.sqlite holds data of another kind";
      return a;
    }
  }
  return {Verdict::kSound, db, "", ""};
}

// What SQLite keeps beside a database while it writes; they belong to the file they sit beside.
void MoveCompanions(const std::string& path, const std::string& target) {
  // Runs after the database itself has been moved, and gives each companion the moved file's new
  // name plus the same suffix, so that SQLite can still match them up.
  for (const char* suffix : {"-journal", "-wal", "-shm"}) {
    const std::string from = path + suffix;
    if (!engine::file::Exists(from)) continue;
    // A journal left behind would be played into the new database.
    if (!engine::file::Rename(from, target + suffix)) engine::file::Delete(from);
  }
}

}  // namespace

// What Open hands back: db is null unless the outcome is kOpened or kReplaced, and the store that
// receives it owns the connection.
struct GamesStore::Opened {
  sqlite3* db = nullptr;
  OpenOutcome outcome;
};

// Every way of opening goes through here, at start and after damage found in use.
GamesStore::Opened GamesStore::Open(const std::string& folder, const Options& options) {
  Opened out;
  OpenOutcome& o = out.outcome;
  // Every early return below leaves this value, so a path has to reach a sound database before the
  // store counts as usable.
  o.kind = OpenOutcome::Kind::kUnavailable;
  if (folder.empty()) {
    o.reason = "there is no data folder";
    engine::Log::Write("GamesStore: no data folder; the games service is off");
    return out;
  }
  o.path = folder + "/" + kFileName;

  Attempt a = TryOpen(o.path, options);
  if (a.verdict == Verdict::kDamaged) {
    engine::Log::Write("GamesStore: " + o.path + " is not a sound database (" + a.detail + ")");
    auto moved = engine::file::MoveAside(o.path);
    if (!moved) {
      o.reason = "games.sqlite is damaged and cannot be moved aside";
      return out;
    }
    MoveCompanions(o.path, *moved);
    o.movedTo = *moved;
    // There is just one second try: if the new file is damaged too, the store stays off and does
    // not go on moving files aside.
    a = TryOpen(o.path, options);
    if (a.verdict == Verdict::kDamaged) a.reason = "a new games.sqlite cannot be made";
    if (a.verdict == Verdict::kSound) {
      o.kind = OpenOutcome::Kind::kReplaced;
      o.reason = "games.sqlite was damaged; it is kept as " + FileName(*moved) +
                 " and a new one was started";
      out.db = a.db;
      engine::Log::Write("GamesStore: made a new " + o.path);
      return out;
    }
  }
  if (a.verdict == Verdict::kSound) {
    o.kind = OpenOutcome::Kind::kOpened;
    out.db = a.db;
    engine::Log::Write("GamesStore: opened " + o.path);
    return out;
  }
  o.reason = a.reason;
  engine::Log::Write("GamesStore: " + o.path + " is left as it is and the games service is off: " +
                     a.reason + " (" + a.detail + ")");
  return out;
}

// Drops one trailing slash, so "/data/" gives "/data/games.sqlite" without a double slash; a lone
// "/" is kept, since an empty folder means that there is none. A failure to open does not fail
// construction but is left in outcome_.
GamesStore::GamesStore(const std::string& folder, Catalogue catalogue, Options options)
    : folder_(folder.size() > 1 && folder.back() == '/' ? folder.substr(0, folder.size() - 1)
                                                        : folder),
      options_(options),
      achievements_(catalogue.achievements.begin(), catalogue.achievements.end()),
      leaderboards_(catalogue.leaderboards.begin(), catalogue.leaderboards.end()) {
  Opened o = Open(folder_, options_);
  db_ = o.db;
  outcome_ = std::move(o.outcome);
}

GamesStore::~GamesStore() {
  // Closing a null connection does nothing, which covers a store that never opened its file.
  sqlite3_close_v2(db_);
}

GamesStore::OpenOutcome GamesStore::outcome() const {
  std::lock_guard lock(mutex_);
  return outcome_;
}

std::optional<GamesStore::OpenOutcome> GamesStore::TakeReopened() {
  std::lock_guard lock(mutex_);
  // Reading empties the slot, so each reopening is reported once; a second one before the first
  // was read replaces it.
  return std::exchange(reopened_, std::nullopt);
}

Status GamesStore::Fail(int rc, const char* what) {
  engine::Log::Write(std::string("GamesStore: ") + what + ": " + sqlite3_errmsg(db_));
  if (IsDamage(rc))
    damaged_ = true;
  else
    failure_ = Reason(rc, sqlite3_system_errno(db_));
  return Status::kFailed;
}

std::string GamesStore::TakeFailure() {
  std::lock_guard lock(mutex_);
  return std::exchange(failure_, std::string());
}

void GamesStore::SetBusyTimeout(int ms) {
  std::lock_guard lock(mutex_);
  if (db_ != nullptr) sqlite3_busy_timeout(db_, ms);
}

// Called with no statement alive, after the operation that found the damage.
void GamesStore::ReopenIfDamaged() {
  if (!damaged_) return;
  // Cleared before reopening, so one discovery leads to one attempt. If that fails, db_ becomes
  // null and later operations answer kUnavailable.
  damaged_ = false;
  engine::Log::Write("GamesStore: " + outcome_.path + " turned out damaged; opening it again");
  sqlite3_close_v2(db_);
  Opened o = Open(folder_, options_);
  db_ = o.db;
  outcome_ = std::move(o.outcome);
  reopened_ = outcome_;
}

// The operation has to keep its statements and transaction in its own scope, so that they are gone
// when ReopenIfDamaged closes the connection. It must not call another public method of the store,
// since the mutex is not recursive. An operation that met damage still returns its kFailed; it is
// not run again on the new file.
template <class F>
auto GamesStore::Serialized(F&& operation) -> decltype(operation()) {
  std::lock_guard lock(mutex_);
  if (db_ == nullptr) return {Status::kUnavailable};
  auto result = operation();
  ReopenIfDamaged();
  return result;
}

// Separates "no such player" from a database error: both SQLITE_ROW and SQLITE_DONE return
// SQLITE_OK and differ only in found. Without this check a write for an unknown player would break
// the foreign key and come back as kFailed instead of kUnknownId.
int GamesStore::FindPlayer(std::int64_t key, bool* found) {
  Statement q(db_, kPlayerById);
  int rc = q.Bind(1, key).Step();
  *found = rc == SQLITE_ROW;
  return rc == SQLITE_ROW || rc == SQLITE_DONE ? SQLITE_OK : rc;
}

GamesStore::Result<GamesStore::Player> GamesStore::EnsurePlayer(std::string_view displayName) {
  const std::string name(Trim(displayName));
  // Whatever brought the name, the store keeps none that breaks the rule for names.
  if (name.empty() || !engine::utf8::CheckName(name).fault.empty()) return {Status::kBadName};
  return Serialized([&]() -> Result<Player> {
    Transaction t(db_, true);
    if (t.rc() != SQLITE_OK) return {Fail(t.rc(), "adding a player")};
    {
      Statement insert(db_, kInsertPlayer);
      if (insert.Bind(1, name).Step() != SQLITE_DONE) return {Fail(insert.rc(), "adding a player")};
    }
    Player player;
    {
      Statement q(db_, kPlayerByName);
      if (q.Bind(1, name).Step() != SQLITE_ROW) return {Fail(q.rc(), "adding a player")};
      player = {std::to_string(q.Int(0)), q.Text(1), q.Int(2) != 0};
    }
    if (int rc = t.Commit(); rc != SQLITE_OK) return {Fail(rc, "adding a player")};
    return {Status::kOk, std::move(player)};
  });
}

Status GamesStore::SetSignedOut(const std::string& userId, bool signedOut) {
  auto key = ParseUserId(userId);
  if (!key) return Status::kUnknownId;
  return Serialized([&]() -> Status {
    Transaction t(db_, true);
    if (t.rc() != SQLITE_OK) return Fail(t.rc(), "signing out");
    {
      Statement update(db_, kSetSignedOut);
      if (update.Bind(1, *key).Bind(2, std::int64_t{signedOut}).Step() != SQLITE_DONE)
        return Fail(update.rc(), "signing out");
      // An UPDATE counts the rows it matched even when the value stays the same, so 0 means that
      // the id does not exist, not that the flag was already set.
      if (sqlite3_changes(db_) == 0) return Status::kUnknownId;
    }
    if (int rc = t.Commit(); rc != SQLITE_OK) return Fail(rc, "signing out");
    return Status::kOk;
  });
}

GamesStore::Result<std::optional<GamesStore::Player>> GamesStore::LastPlayer() {
  return Serialized([&]() -> Result<std::optional<Player>> {
    Statement q(db_, kLastPlayer);
    int rc = q.Step();
    if (rc == SQLITE_DONE) return {Status::kOk, std::nullopt};
    if (rc != SQLITE_ROW) return {Fail(q.rc(), "reading the last player")};
    return {Status::kOk, Player{std::to_string(q.Int(0)), q.Text(1), q.Int(2) != 0}};
  });
}

Status GamesStore::SetLastPlayer(const std::string& userId) {
  auto key = ParseUserId(userId);
  if (!key) return Status::kUnknownId;
  return Serialized([&]() -> Status {
    Transaction t(db_, true);
    if (t.rc() != SQLITE_OK) return Fail(t.rc(), "remembering the player");
    {
      Statement upsert(db_, kSetLastPlayer);
      if (upsert.Bind(1, *key).Step() != SQLITE_DONE)
        return Fail(upsert.rc(), "remembering the player");
      if (sqlite3_changes(db_) == 0) return Status::kUnknownId;
    }
    if (int rc = t.Commit(); rc != SQLITE_OK) return Fail(rc, "remembering the player");
    return Status::kOk;
  });
}

GamesStore::Result<bool> GamesStore::UnlockAchievement(const std::string& userId,
                                                       const std::string& achievementId) {
  auto key = ParseUserId(userId);
  // The catalogue is filled in the constructor and only read afterwards, so it is checked without
  // the lock. An unknown id is therefore refused as such even when the store has no database.
  if (!key || !achievements_.contains(achievementId)) return {Status::kUnknownId};
  return Serialized([&]() -> Result<bool> {
    // The write lock is taken before the player is looked up, so no other program can change the
    // tables between that check and the insert.
    Transaction t(db_, true);
    if (t.rc() != SQLITE_OK) return {Fail(t.rc(), "unlocking")};
    bool found = false;
    if (int rc = FindPlayer(*key, &found); rc != SQLITE_OK) return {Fail(rc, "unlocking")};
    if (!found) return {Status::kUnknownId};
    bool fresh = false;
    {
      Statement insert(db_, kUnlock);
      if (insert.Bind(1, *key).Bind(2, achievementId).Bind(3, Now()).Step() != SQLITE_DONE)
        return {Fail(insert.rc(), "unlocking")};
      // The insert changes no row when the achievement was already unlocked, which makes the
      // answer false with status kOk.
      fresh = sqlite3_changes(db_) > 0;
    }
    if (int rc = t.Commit(); rc != SQLITE_OK) return {Fail(rc, "unlocking")};
    return {Status::kOk, fresh};
  });
}

GamesStore::Result<std::vector<GamesStore::Unlock>> GamesStore::Achievements(
    const std::string& userId) {
  auto key = ParseUserId(userId);
  if (!key) return {Status::kUnknownId};
  return Serialized([&]() -> Result<std::vector<Unlock>> {
    // The player check and the list come from one snapshot. It is never committed: the
    // destructor's rollback ends it, and a read has nothing to lose.
    Transaction t(db_, false);
    if (t.rc() != SQLITE_OK) return {Fail(t.rc(), "listing achievements")};
    bool found = false;
    if (int rc = FindPlayer(*key, &found); rc != SQLITE_OK)
      return {Fail(rc, "listing achievements")};
    if (!found) return {Status::kUnknownId};
    std::vector<Unlock> unlocks;
    Statement q(db_, kUnlocked);
    // A failed bind is not checked here; Step returns the remembered error and the loop ends at
    // once.
    q.Bind(1, *key);
    int rc;
    while ((rc = q.Step()) == SQLITE_ROW)
      unlocks.push_back({q.Text(0), static_cast<std::uint64_t>(q.Int(1))});
    // Rows read before an error are dropped, so a caller never takes a partial list for a whole
    // one.
    if (rc != SQLITE_DONE) return {Fail(rc, "listing achievements")};
    return {Status::kOk, std::move(unlocks)};
  });
}

GamesStore::Result<bool> GamesStore::ReportScore(const std::string& userId,
                                                 const std::string& leaderboardId,
                                                 std::int64_t score) {
  auto key = ParseUserId(userId);
  if (!key || !leaderboards_.contains(leaderboardId)) return {Status::kUnknownId};
  return Serialized([&]() -> Result<bool> {
    Transaction t(db_, true);
    if (t.rc() != SQLITE_OK) return {Fail(t.rc(), "reporting a score")};
    bool found = false;
    if (int rc = FindPlayer(*key, &found); rc != SQLITE_OK) return {Fail(rc, "reporting a score")};
    if (!found) return {Status::kUnknownId};
    bool best = false;
    {
      Statement replace(db_, kReportScore);
      replace.Bind(1, leaderboardId).Bind(2, *key).Bind(3, score).Bind(4, Now());
      if (replace.Step() != SQLITE_DONE) return {Fail(replace.rc(), "reporting a score")};
      // With a best of 500, reporting 500 selects no row and changes 0, giving false; reporting
      // 501 replaces the row and gives true. A first score has nothing to compare with and is
      // inserted.
      best = sqlite3_changes(db_) > 0;
    }
    if (int rc = t.Commit(); rc != SQLITE_OK) return {Fail(rc, "reporting a score")};
    return {Status::kOk, best};
  });
}

GamesStore::Result<GamesStore::Page> GamesStore::LoadScores(const std::string& leaderboardId,
                                                            const std::string& userId,
                                                            PageStart start, int rowCount) {
  // Stays empty for an empty userId, which asks for the board alone; a userId that is given but
  // malformed is an error.
  std::optional<std::int64_t> key;
  if (!userId.empty()) {
    key = ParseUserId(userId);
    if (!key) return {Status::kUnknownId};
  }
  if (!leaderboards_.contains(leaderboardId)) return {Status::kUnknownId};
  return Serialized([&]() -> Result<Page> {
    // One snapshot for the count, the player's row and the page.
    Transaction t(db_, false);
    if (t.rc() != SQLITE_OK) return {Fail(t.rc(), "loading scores")};
    Page page;
    {
      Statement q(db_, kCount);
      if (q.Bind(1, leaderboardId).Step() != SQLITE_ROW) return {Fail(q.rc(), "loading scores")};
      page.total = q.Int(0);
    }
    if (key) {
      bool found = false;
      if (int rc = FindPlayer(*key, &found); rc != SQLITE_OK) return {Fail(rc, "loading scores")};
      if (!found) return {Status::kUnknownId};
      Statement q(db_, kRankOfPlayer);
      // SQLITE_DONE means that the player exists but has no score on this board; page.player then
      // stays empty and the call goes on.
      int rc = q.Bind(1, leaderboardId).Bind(2, *key).Step();
      if (rc == SQLITE_ROW)
        page.player = ReadEntry(q);
      else if (rc != SQLITE_DONE)
        return {Fail(rc, "loading scores")};
    }
    const std::int64_t rows = std::max(rowCount, 0);
    std::int64_t first = 1;
    if (start == PageStart::kPlayerCentered) {
      // Without a rank there is no centre, so the page goes back with its total and no entries, as
      // a success.
      if (!page.player) return {Status::kOk, std::move(page)};
      // At rank 10, five rows start at 10 - 2 = 8 and end at 12; four rows start at 10 - 1 = 9 and
      // end at 12, with the player second.
      first = page.player->rank - (rows - 1) / 2;
    }
    const std::int64_t last = first + rows - 1;
    Statement q(db_, kRankRange);
    // Only the lower bound is raised to 1; last keeps its value, so the window is cut and not
    // shifted. Rank 2 with five rows spans 0 to 4 and returns ranks 1 to 4. With no rows asked,
    // last lies below first and nothing matches.
    q.Bind(1, leaderboardId).Bind(2, std::max<std::int64_t>(first, 1)).Bind(3, last);
    int rc;
    while ((rc = q.Step()) == SQLITE_ROW) page.entries.push_back(ReadEntry(q));
    if (rc != SQLITE_DONE) return {Fail(rc, "loading scores")};
    return {Status::kOk, std::move(page)};
  });
}

GamesStore::Result<std::vector<GamesStore::Profile>> GamesStore::LoadProfiles(
    std::span<const std::string> userIds) {
  return Serialized([&]() -> Result<std::vector<Profile>> {
    Transaction t(db_, false);
    if (t.rc() != SQLITE_OK) return {Fail(t.rc(), "loading profiles")};
    std::vector<Profile> profiles;
    profiles.reserve(userIds.size());
    for (const std::string& id : userIds) {
      auto key = ParseUserId(id);
      // Malformed ids are skipped, as unknown ones are below, so the result can be shorter than
      // the request: match profiles by userId, not by position. An id asked twice appears twice.
      if (!key) continue;
      Statement q(db_, kPlayerById);
      int rc = q.Bind(1, *key).Step();
      if (rc == SQLITE_ROW)
        profiles.push_back({id, q.Text(0)});
      else if (rc != SQLITE_DONE)
        return {Fail(rc, "loading profiles")};
    }
    return {Status::kOk, std::move(profiles)};
  });
}

}  // namespace backend::local
