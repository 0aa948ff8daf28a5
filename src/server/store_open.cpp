/*
 * Picks the backend from the form of the database string and hands the store over only once
 * everything asked for has opened, so a null store in the result means failure.
 */
#include "server/store_open.h"

#include "server/pg_store.h"
#include "server/redis_ranks.h"
#include "server/sqlite_store.h"

namespace server {

bool IsPostgresUri(const std::string& db) {
  return db.rfind("postgresql://", 0) == 0 || db.rfind("postgres://", 0) == 0;
}

OpenedStore OpenStore(const StoreChoice& choice, const Clock& clock, std::string* why) {
  OpenedStore opened;
  if (!IsPostgresUri(choice.db)) {
    if (!choice.ranks.empty()) {
      *why = "--ranks keeps ranks beside PostgreSQL: give --db postgresql://...";
      return opened;
    }
    opened.store = SqliteStore::Open(choice.db, why);
    return opened;
  }
  PgStore::Options options;
  options.claimLease = choice.claimLease;
  options.maxConnections = choice.maxConnections;
  auto pg = PgStore::Open(choice.db, options, why);
  if (!pg) return opened;
  if (!choice.ranks.empty()) {
    auto redis = RedisRanks::Open(choice.ranks, clock, why);
    // Returning here destroys the PostgreSQL store just opened: the caller gets no store rather
    // than one without its ranks.
    if (!redis) return opened;
    pg->SetRanks(std::move(redis));
    opened.ranked = true;
  }
  opened.store = std::move(pg);
  return opened;
}

}  // namespace server
