#include "platform/backend/net/outbox.h"

#include <fcntl.h>
#ifndef __EMSCRIPTEN__
#include <openssl/evp.h>
#endif
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>

#include "platform/backend/net/sha256.h"
#include "platform/engine/clock.h"
#include "platform/engine/log.h"
#include "platform/engine/storage.h"

namespace backend::net {
namespace {

constexpr int kSchemaVersion = 1;
// SQLite's application id of an outbox of this game ("PinO" in ASCII); games.sqlite has "PinP".
// Nothing is written into a database that does not carry it.
constexpr std::uint32_t kApplicationId = 0x50696E4F;

// AUTOINCREMENT: an id is never given out twice, even after the newest item was sent. The
// page's SQLite is built without it: there a new item's id is still above every waiting one's
// (the order holds), and the client never takes a sent item's outcome for a waiting one's.
#ifdef __EMSCRIPTEN__
#define PINPICK_OUTBOX_ID "id INTEGER PRIMARY KEY,"
#else
#define PINPICK_OUTBOX_ID "id INTEGER PRIMARY KEY AUTOINCREMENT,"
#endif

// Constant text only: what comes from outside is bound, never spliced in.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS item (
  )sql" PINPICK_OUTBOX_ID R"sql(
  server TEXT NOT NULL,
  player TEXT NOT NULL,
  kind INTEGER NOT NULL,
  body BLOB NOT NULL,
  digest BLOB NOT NULL,
  added_at INTEGER NOT NULL,
  UNIQUE (server, player, kind, digest)
);
CREATE TABLE IF NOT EXISTS confirmed (
  server TEXT NOT NULL,
  player TEXT NOT NULL,
  achievement TEXT NOT NULL,
  PRIMARY KEY (server, player, achievement)
);
)sql";

// AUTOINCREMENT: an id is never given out twice, even after the newest item was sent, so that
// the order of items stays the order they were added.
constexpr const char* kAdd =
    "INSERT INTO item (server, player, kind, body, digest, added_at) VALUES (?1, ?2, ?3, ?4, ?5, "
    "?6) ON CONFLICT DO NOTHING";
constexpr const char* kFind =
    "SELECT id FROM item WHERE server = ?1 AND player = ?2 AND kind = ?3 AND digest = ?4";
constexpr const char* kFront =
    "SELECT id, server, player, kind, body FROM item WHERE server = ?1 ORDER BY id LIMIT 1";
constexpr const char* kRemove = "DELETE FROM item WHERE id = ?1";
constexpr const char* kHolds = "SELECT 1 FROM item WHERE id = ?1";
constexpr const char* kCount = "SELECT COUNT(*) FROM item WHERE server = ?1";
constexpr const char* kConfirmed =
    "SELECT 1 FROM confirmed WHERE server = ?1 AND player = ?2 AND achievement = ?3";
constexpr const char* kConfirm =
    "INSERT INTO confirmed (server, player, achievement) VALUES (?1, ?2, ?3) "
    "ON CONFLICT DO NOTHING";

class Statement {
 public:
  Statement(sqlite3* db, const char* sql) { rc_ = sqlite3_prepare_v2(db, sql, -1, &s_, nullptr); }
  ~Statement() { sqlite3_finalize(s_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  int rc() const { return rc_; }
  Statement& Bind(int i, std::int64_t v) {
    if (rc_ == SQLITE_OK) rc_ = sqlite3_bind_int64(s_, i, v);
    return *this;
  }
  Statement& Bind(int i, const std::string& v) {
    if (rc_ == SQLITE_OK)
      rc_ = sqlite3_bind_text64(s_, i, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    return *this;
  }
  Statement& Blob(int i, std::span<const std::uint8_t> v) {
    // A zero-length blob is still a blob, never NULL.
    if (rc_ == SQLITE_OK)
      rc_ = v.empty() ? sqlite3_bind_zeroblob(s_, i, 0)
                      : sqlite3_bind_blob64(s_, i, v.data(), v.size(), SQLITE_TRANSIENT);
    return *this;
  }
  int Step() {
    if (rc_ != SQLITE_OK) return rc_;
    int rc = sqlite3_step(s_);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) rc_ = rc;
    return rc;
  }
  std::int64_t Int(int c) const { return sqlite3_column_int64(s_, c); }
  std::string Text(int c) const {
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s_, c));
    return t ? std::string(t, static_cast<std::size_t>(sqlite3_column_bytes(s_, c))) : "";
  }
  std::vector<std::uint8_t> Bytes(int c) const {
    const auto* b = static_cast<const std::uint8_t*>(sqlite3_column_blob(s_, c));
    return b ? std::vector<std::uint8_t>(b, b + sqlite3_column_bytes(s_, c))
             : std::vector<std::uint8_t>();
  }

 private:
  sqlite3_stmt* s_ = nullptr;
  int rc_ = SQLITE_OK;
};

std::array<std::uint8_t, 32> Digest(std::span<const std::uint8_t> body) {
#ifdef __EMSCRIPTEN__
  return Sha256(body);  // the page has no OpenSSL
#else
  std::array<std::uint8_t, 32> d{};
  unsigned int n = 0;
  EVP_Digest(body.data(), body.size(), d.data(), &n, EVP_sha256(), nullptr);
  return d;
#endif
}

void LogRefusal(sqlite3* db, const char* what) {
  engine::Log::Write(std::string("Outbox: ") + what + ": " + sqlite3_errmsg(db));
}

enum class FileKind { kNone, kOurs, kOther, kDamaged, kUnreadable };

// What the header says, read before SQLite opens (and maybe writes) the file.
FileKind ReadKind(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? FileKind::kNone : FileKind::kUnreadable;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return FileKind::kUnreadable;
  }
  unsigned char h[100];
  std::size_t got = 0;
  while (got < sizeof h) {
    ssize_t n = ::read(fd, h + got, sizeof h - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (got == 0) return FileKind::kNone;
  if (got < sizeof h || std::memcmp(h, "SQLite format 3", 16) != 0) return FileKind::kDamaged;
  const std::uint32_t id = std::uint32_t{h[68]} << 24 | std::uint32_t{h[69]} << 16 |
                           std::uint32_t{h[70]} << 8 | std::uint32_t{h[71]};
  return id == kApplicationId ? FileKind::kOurs : FileKind::kOther;
}

int Exec(sqlite3* db, const std::string& sql) {
  return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
}

}  // namespace

Outbox::Outbox(const std::string& folder) {
  std::string why;  // why the outbox cannot be on the disk
  if (folder.empty()) {
    why = "there is no data folder";
  } else {
    const std::string path = folder + "/" + kFileName;
    FileKind kind = ReadKind(path);
    if (kind == FileKind::kDamaged) {
      // Kept aside, not overwritten: what it held may still be read by hand.
      if (auto moved = engine::file::MoveAside(path)) {
        for (const char* s : {"-wal", "-shm"}) engine::file::Delete(path + s);
        note_ = "The games server's outbox could not be read; it was put aside as " + *moved + ".";
        kind = FileKind::kNone;
      } else {
        why = "outbox.sqlite is damaged and cannot be put aside";
      }
    }
    if (kind == FileKind::kOther)
      why = "outbox.sqlite holds data of another kind";
    else if (kind == FileKind::kUnreadable)
      why = "outbox.sqlite cannot be opened";
    else if (why.empty() && !OpenFile(path))
      why = "outbox.sqlite cannot be written";
  }
  onDisk_ = why.empty();
  if (!onDisk_) {
    note_ = "Runs and unlocks that wait for the games server are kept only while the game runs: " +
            why + ".";
    engine::Log::Write("Outbox: " + note_);
    OpenMemory();
  }
}

Outbox::~Outbox() {
  sqlite3_close_v2(db_);
}

bool Outbox::OpenFile(const std::string& path) {
  sqlite3* db = nullptr;
  int rc =
      sqlite3_open_v2(path.c_str(), &db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  auto fail = [&](const char* what) {
    if (db) LogRefusal(db, what);
    sqlite3_close_v2(db);
    return false;
  };
  if (rc != SQLITE_OK) return fail("opening");
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, 2000);
  // The file's own schema is not trusted to run anything.
  for (int option : {SQLITE_DBCONFIG_DEFENSIVE})
    if (sqlite3_db_config(db, option, 1, nullptr) != SQLITE_OK) return fail("configuring");
  for (int option : {SQLITE_DBCONFIG_TRUSTED_SCHEMA, SQLITE_DBCONFIG_ENABLE_TRIGGER,
                     SQLITE_DBCONFIG_ENABLE_VIEW})
    if (sqlite3_db_config(db, option, 0, nullptr) != SQLITE_OK) return fail("configuring");
  // WAL: the game adds while the worker sends and removes, and neither waits for the other's
  // reads. With synchronous FULL an item whose Add returned is on the disk.
  for (const char* pragma : {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = FULL"})
    if (Exec(db, pragma) != SQLITE_OK) return fail(pragma);
  {
    Statement q(db, "PRAGMA quick_check(1)");
    if (q.Step() != SQLITE_ROW || q.Text(0) != "ok") return fail("checking");
  }
  const std::string setup =
      std::string("BEGIN IMMEDIATE;") + kSchema +
      "PRAGMA user_version = " + std::to_string(kSchemaVersion) +
      "; PRAGMA application_id = " + std::to_string(static_cast<std::int32_t>(kApplicationId)) +
      "; COMMIT;";
  if (Exec(db, setup) != SQLITE_OK) {
    Exec(db, "ROLLBACK");
    return fail("making the tables");
  }
  // Into the file itself: the mark is read from the file's header before SQLite opens it next
  // time, and while it sat in the write-ahead log the file would look like another program's.
  Exec(db, "PRAGMA wal_checkpoint(TRUNCATE)");
  db_ = db;
  return true;
}

void Outbox::OpenMemory() {
  sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr);
  Exec(db_, kSchema);
}

std::optional<std::int64_t> Outbox::Add(const std::string& server, const std::string& player,
                                        Kind kind, std::span<const std::uint8_t> body) {
  std::lock_guard lock(mutex_);
  const auto digest = Digest(body);
  const auto k = static_cast<std::int64_t>(kind);
  {
    Statement add(db_, kAdd);
    add.Bind(1, server).Bind(2, player).Bind(3, k).Blob(4, body).Blob(5, digest);
    add.Bind(6, static_cast<std::int64_t>(engine::Clock::NowTicks()));
    if (add.Step() != SQLITE_DONE) {
      LogRefusal(db_, "adding");
      return std::nullopt;
    }
  }
  Statement find(db_, kFind);
  find.Bind(1, server).Bind(2, player).Bind(3, k).Blob(4, digest);
  if (find.Step() != SQLITE_ROW) return std::nullopt;
  return find.Int(0);
}

std::optional<Outbox::Item> Outbox::Front(const std::string& server) {
  std::lock_guard lock(mutex_);
  Statement q(db_, kFront);
  q.Bind(1, server);
  if (q.Step() != SQLITE_ROW) return std::nullopt;
  Item item;
  item.id = q.Int(0);
  item.server = q.Text(1);
  item.player = q.Text(2);
  item.kind = q.Int(3) == 1 ? Kind::kUnlock : Kind::kRun;
  item.body = q.Bytes(4);
  return item;
}

bool Outbox::Remove(std::int64_t id) {
  std::lock_guard lock(mutex_);
  Statement q(db_, kRemove);
  q.Bind(1, id);
  if (q.Step() == SQLITE_DONE) return true;
  LogRefusal(db_, "removing");
  return false;
}

bool Outbox::Holds(std::int64_t id) {
  std::lock_guard lock(mutex_);
  Statement q(db_, kHolds);
  q.Bind(1, id);
  return q.Step() == SQLITE_ROW;
}

std::int64_t Outbox::Count(const std::string& server) {
  std::lock_guard lock(mutex_);
  Statement q(db_, kCount);
  q.Bind(1, server);
  return q.Step() == SQLITE_ROW ? q.Int(0) : 0;
}

bool Outbox::Confirmed(const std::string& server, const std::string& player,
                       const std::string& achievement) {
  std::lock_guard lock(mutex_);
  Statement q(db_, kConfirmed);
  q.Bind(1, server).Bind(2, player).Bind(3, achievement);
  return q.Step() == SQLITE_ROW;
}

void Outbox::Confirm(const std::string& server, const std::string& player,
                     const std::string& achievement) {
  std::lock_guard lock(mutex_);
  Statement q(db_, kConfirm);
  q.Bind(1, server).Bind(2, player).Bind(3, achievement);
  if (q.Step() != SQLITE_DONE) LogRefusal(db_, "confirming");
}

}  // namespace backend::net
