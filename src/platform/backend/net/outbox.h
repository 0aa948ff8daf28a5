#pragma once
// What the networked games service still has to send: the runs played and the achievements
// unlocked, in the order they happened, in "outbox.sqlite" in the data folder. An item is on the
// disk when Add returns and leaves only when the server has answered it for good, so a closed
// game, a crash or a dead network loses nothing; the server answers a run posted twice with its
// first outcome, so sending one again after a crash is harmless.
//
// Calls may come from any thread (the game adds, the worker sends): they are serialized. A write
// waits for the disk, as a save does. Failures come back as values and are logged.

#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct sqlite3;

namespace backend::net {

class Outbox {
 public:
  static constexpr const char* kFileName = "outbox.sqlite";

  enum class Kind { kRun, kUnlock };

  struct Item {
    std::int64_t id = 0;  // the order items are sent in
    std::string server;   // the origin it is for
    std::string player;   // the player id on that server whose token sends it
    Kind kind = Kind::kRun;
    std::vector<std::uint8_t> body;  // the run record, or the achievement id
  };

  // Opens folder/outbox.sqlite, making it when there is none. A file that is no database, or a
  // damaged one, is moved aside and a new one made; a database of another program is left as it
  // is. Without a usable file (or without a folder) the outbox lives in memory for this run, and
  // `note` says so in a line the player can be shown.
  explicit Outbox(const std::string& folder);
  ~Outbox();
  Outbox(const Outbox&) = delete;
  Outbox& operator=(const Outbox&) = delete;

  // What the player should hear of the file (put aside, or not usable); empty when all is well.
  const std::string& note() const { return note_; }
  bool onDisk() const { return onDisk_; }

  // Adds an item at the end; the item already waiting when the same one is there. Its id, or
  // nothing when the database refused (logged).
  std::optional<std::int64_t> Add(const std::string& server, const std::string& player, Kind kind,
                                  std::span<const std::uint8_t> body);
  // The oldest item for the server, if any.
  std::optional<Item> Front(const std::string& server);
  bool Remove(std::int64_t id);
  // Whether the item is still waiting.
  bool Holds(std::int64_t id);
  std::int64_t Count(const std::string& server);

  // Achievements the server has confirmed, so that one unlocked again (the rules run at every
  // start) is not sent again.
  bool Confirmed(const std::string& server, const std::string& player,
                 const std::string& achievement);
  void Confirm(const std::string& server, const std::string& player,
               const std::string& achievement);

 private:
  bool OpenFile(const std::string& path);
  void OpenMemory();

  std::mutex mutex_;
  sqlite3* db_ = nullptr;
  bool onDisk_ = false;
  std::string note_;
};

}  // namespace backend::net
