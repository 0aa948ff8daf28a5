#pragma once
// The server's stores as the tests run them: every test that needs a store runs on each of
// them, the embedded SQLite file, PostgreSQL, and PostgreSQL with its ranks in Redis. The
// services are real, started once a test process and shared by its tests; each test has a
// database of its own.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/services.h"

namespace pinpick::test {

enum class StoreKind { kSqlite, kPostgres, kPostgresRedis };

inline std::string StoreKindName(const testing::TestParamInfo<StoreKind>& info) {
  switch (info.param) {
    case StoreKind::kSqlite:
      return "Sqlite";
    case StoreKind::kPostgres:
      return "Postgres";
    case StoreKind::kPostgresRedis:
      return "PostgresRedis";
  }
  return "Unknown";
}

inline const auto kEveryStore =
    testing::Values(StoreKind::kSqlite, StoreKind::kPostgres, StoreKind::kPostgresRedis);

inline Postgres* SharedPostgres(std::string* why) {
  static std::string failure;
  static std::unique_ptr<Postgres> pg = Postgres::Start(&failure);
  *why = failure;
  return pg.get();
}

inline Redis* SharedRedis(std::string* why) {
  static std::string failure;
  static std::unique_ptr<Redis> redis = Redis::Start(&failure);
  *why = failure;
  return redis.get();
}

// Where one test's store lives: --db and --ranks as the server takes them.
struct StorePlace {
  std::string db;     // a SQLite path (under sqlite_folder), or a PostgreSQL URI
  std::string ranks;  // empty, or a Redis URL
  Postgres* pg = nullptr;
  Redis* redis = nullptr;

  std::vector<std::string> Flags() const {
    std::vector<std::string> flags = {"--db", db};
    if (!ranks.empty()) flags.insert(flags.end(), {"--ranks", ranks});
    return flags;
  }
};

// A fresh store of that kind; false (with *why) when its service cannot be had: the test then
// skips, saying so. SQLite files go into sqlite_folder.
inline bool MakeStorePlace(StoreKind kind, const std::string& sqlite_folder, StorePlace* place,
                           std::string* why) {
  *place = {};
  if (kind == StoreKind::kSqlite) {
    place->db = sqlite_folder + "/server.sqlite";
    return true;
  }
  place->pg = SharedPostgres(why);
  if (!place->pg) return false;
  static int databases = 0;
  std::string name = "t";
  name += std::to_string(getpid());
  name += '_';
  name += std::to_string(++databases);
  if (!place->pg->CreateDatabase(name, why)) return false;
  place->db = place->pg->Uri(name);
  if (kind == StoreKind::kPostgresRedis) {
    place->redis = SharedRedis(why);
    if (!place->redis) return false;
    // The sets of the previous test's database are not this one's.
    place->redis->Cli({"FLUSHALL"});
    place->ranks = place->redis->Url();
  }
  return true;
}

}  // namespace pinpick::test
