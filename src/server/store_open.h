#pragma once
// The store that --db names, and the rank index that --ranks names: the embedded SQLite file by
// default, PostgreSQL for a postgresql:// URI, Redis ranks beside PostgreSQL. Everything above
// them sees only the Store interface.

#include <chrono>
#include <memory>
#include <string>

#include "server/clock.h"
#include "server/store.h"

namespace server {

struct StoreChoice {
  std::string db;     // a SQLite path, or postgresql://...
  std::string ranks;  // empty, or redis://...
  std::chrono::milliseconds claimLease{10'000};
  int maxConnections = 32;
};

struct OpenedStore {
  std::unique_ptr<Store> store;
  bool ranked = false;  // ranks kept in Redis
};

// Whether a --db value names a PostgreSQL database rather than a SQLite file.
bool IsPostgresUri(const std::string& db);

// Nothing opened, with the reason in *why, when either cannot be used.
OpenedStore OpenStore(const StoreChoice& choice, const Clock& clock, std::string* why);

}  // namespace server
