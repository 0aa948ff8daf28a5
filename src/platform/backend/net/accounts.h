#pragma once
// The players this data folder registered on games servers, with their tokens, in
// "games-server.json" in the data folder: readable by its owner only (mode 600), written
// atomically. A token is only ever sent to the server (origin) that gave it, and never logged.
// Every account is kept, so that what an earlier one left in the outbox can still be sent as it.
//
// Calls may come from any thread: they are serialized.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace backend::net {

struct Account {
  std::string server;  // the origin
  std::string player;  // the player id the server gave, in decimal
  std::string name;
  std::string token;
};

class Accounts {
 public:
  static constexpr const char* kFileName = "games-server.json";

  // Reads the file; none, or one that cannot be read, is an empty list (logged). With an empty
  // folder nothing is read or written.
  explicit Accounts(std::string folder);

  // The account the server's games run under, unless its player signed out.
  std::optional<Account> Current(const std::string& server) const;
  // The account last used on the server, signed out or not.
  std::optional<Account> Last(const std::string& server) const;
  std::optional<Account> Find(const std::string& server, const std::string& player) const;
  // Makes the account the server's current one, signed in, and writes the file. False (with the
  // reason logged) when the file could not be written: the account then lasts for this run.
  bool Use(const Account& account);
  // The server's player signed out (or in again); written.
  bool SetSignedOut(const std::string& server, bool signedOut);
  // The server no longer knows the token: the account is dropped; written.
  bool Forget(const std::string& server, const std::string& player);

 private:
  bool Write();

  const std::string folder_;
  mutable std::mutex mutex_;
  std::vector<Account> accounts_;
  struct Choice {
    std::string player;
    bool signedOut = false;
  };
  std::map<std::string, Choice> current_;  // by server
};

}  // namespace backend::net
