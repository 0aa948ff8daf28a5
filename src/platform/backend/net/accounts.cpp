/*
 * Keeps a list of accounts and, per server, which player was chosen last and whether that player
 * is signed out. The constructor fills both from a JSON file; after that, lookups are answered
 * from memory and copies are handed out. A change is made in memory first and then the whole file
 * is rewritten, so a failed write leaves the change in force for this run. One mutex guards both
 * containers, and the private write step relies on its caller holding it.
 */
#include "platform/backend/net/accounts.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "platform/engine/log.h"
#include "platform/engine/storage.h"

namespace backend::net {
namespace {

using Json = nlohmann::json;

constexpr int kVersion = 1;
// A folder's worth of accounts is a few hundred bytes; a file far beyond that is not ours.
constexpr std::size_t kMaxBytes = 1u << 20;

// A missing key and a value of another type both give an empty string, so a player stored as the
// number 42 rather than "42" reads as empty and its account is skipped.
std::string Text(const Json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

Accounts::Accounts(std::string folder) : folder_(std::move(folder)) {
  if (folder_.empty()) return;
  const std::string path = folder_ + "/" + kFileName;
  engine::file::ReadResult r = engine::file::Read(path, kMaxBytes);
  if (r.status == engine::file::ReadStatus::Missing) return;
  if (!r) {
    engine::Log::Write("Accounts: " + path + " cannot be read: " + r.reason);
    return;
  }
  // With exceptions off, malformed text gives a discarded value, which is not an object and so
  // takes the same path as a file of the wrong shape.
  Json j = Json::parse(r.bytes.begin(), r.bytes.end(), nullptr, false);
  if (!j.is_object() || !j.contains("accounts") || !j["accounts"].is_array()) {
    // Put aside rather than written over: the tokens in it may still be read by hand.
    engine::Log::Write("Accounts: " + path + " is not a list of accounts");
    engine::file::MoveAside(path);
    return;
  }
  for (const Json& a : j["accounts"]) {
    if (!a.is_object()) continue;
    Account account{Text(a, "server"), Text(a, "player"), Text(a, "name"), Text(a, "token")};
    // A name may be empty, but without the other three an account could not be looked up or used.
    if (account.server.empty() || account.player.empty() || account.token.empty()) continue;
    accounts_.push_back(std::move(account));
  }
  if (auto c = j.find("current"); c != j.end() && c->is_object())
    for (const auto& [server, choice] : c->items()) {
      if (!choice.is_object()) continue;
      auto out = choice.find("signedOut");
      // A missing or non-boolean flag counts as signed in.
      current_[server] = {Text(choice, "player"),
                          out != choice.end() && out->is_boolean() && out->get<bool>()};
    }
}

std::optional<Account> Accounts::Find(const std::string& server, const std::string& player) const {
  std::lock_guard lock(mutex_);
  for (const Account& a : accounts_)
    if (a.server == server && a.player == player) return a;
  return std::nullopt;
}

std::optional<Account> Accounts::Last(const std::string& server) const {
  std::string player;
  {
    std::lock_guard lock(mutex_);
    auto it = current_.find(server);
    if (it == current_.end()) return std::nullopt;
    player = it->second.player;
  }
  // Find locks the mutex itself and std::mutex is not recursive, so the lock above must have ended
  // by here.
  return Find(server, player);
}

std::optional<Account> Accounts::Current(const std::string& server) const {
  {
    std::lock_guard lock(mutex_);
    auto it = current_.find(server);
    if (it == current_.end() || it->second.signedOut) return std::nullopt;
  }
  return Last(server);
}

bool Accounts::Use(const Account& account) {
  std::lock_guard lock(mutex_);
  bool found = false;
  for (Account& a : accounts_)
    if (a.server == account.server && a.player == account.player) {
      a = account;
      found = true;
    }
  if (!found) accounts_.push_back(account);
  current_[account.server] = {account.player, false};
  return Write();
}

bool Accounts::SetSignedOut(const std::string& server, bool signedOut) {
  std::lock_guard lock(mutex_);
  auto it = current_.find(server);
  // Nothing changes for an unknown server or an equal flag, so the file is left alone and the call
  // counts as a success.
  if (it == current_.end() || it->second.signedOut == signedOut) return true;
  it->second.signedOut = signedOut;
  return Write();
}

bool Accounts::Forget(const std::string& server, const std::string& player) {
  std::lock_guard lock(mutex_);
  std::erase_if(accounts_,
                [&](const Account& a) { return a.server == server && a.player == player; });
  // The choice goes only if it named this player; another player's choice on the server stays.
  if (auto it = current_.find(server); it != current_.end() && it->second.player == player)
    current_.erase(it);
  return Write();
}

// Call with mutex_ held: it reads both containers without locking.
bool Accounts::Write() {
  if (folder_.empty()) return false;
  Json list = Json::array();
  for (const Account& a : accounts_)
    list.push_back(
        Json{{"server", a.server}, {"player", a.player}, {"name", a.name}, {"token", a.token}});
  Json current = Json::object();
  for (const auto& [server, c] : current_)
    current[server] = Json{{"player", c.player}, {"signedOut", c.signedOut}};
  const std::string text =
      Json{{"version", kVersion}, {"accounts", list}, {"current", current}}.dump(2) + "\n";
  std::string why;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  if (engine::file::WriteAtomic(folder_ + "/" + kFileName, {bytes, text.size()}, &why, true))
    return true;
  // The reason only: the file's content is never logged.
  engine::Log::Write("Accounts: " + std::string(kFileName) + " cannot be written: " + why);
  return false;
}

}  // namespace backend::net
