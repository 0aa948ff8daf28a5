#pragma once
// The runs kept in the data folder: "runs/" holds the records of the last 50 locks played and of
// every lock that set a best score on a board, one file a record:
//   run-000123.pprn                                   a run
//   run-000124+pinpick.leaderboard.story_chest+12.pprn  a run that set the board's best, 12
// The score in a best run's name is only the store's own note for choosing what to keep and
// list: it is what the run's win reported when it was played, never read back into a game, and
// the record itself carries none (a replay computes it).
//
// The files follow the save's rules: written atomically, a record that cannot be read is moved
// aside (".corrupt-..."), and a write that fails (a full disk) is told once and costs nothing
// else: the save is written before it and apart from it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "services/run_record.h"

class RunStore {
 public:
  static constexpr std::size_t kKeepLast = 50;
  static constexpr const char* kFolderName = "runs";
  static constexpr const char* kExtension = ".pprn";

  // The store of the data folder `dataFolder` (its runs/ is made when the first run is kept).
  explicit RunStore(std::string dataFolder);

  // What a run's win reported, for the store's choice.
  struct Score {
    std::string board;
    int score = 0;
  };
  // Keeps a finished run's record, then lets go of the runs no longer kept. The path written,
  // or empty when it could not be written (logged, and the player told once).
  std::string Keep(std::span<const std::uint8_t> record, const std::optional<Score>& score);

  // A kept run, from its name.
  struct Entry {
    std::string path;
    std::uint64_t serial = 0;  // the order the runs were kept in
    std::optional<Score> best;
  };
  // Every kept run, newest first.
  std::vector<Entry> List() const;
  // The run holding each board's best score, by board name.
  std::vector<Entry> Bests() const;

  // The record at `path`: nullopt with the reason when it cannot be watched. A file that is no
  // record is moved aside (and the player told where); one of another build, or one that cannot
  // be read, is left as it is.
  std::optional<runs::Record> Read(const std::string& path, std::string* why) const;

  const std::string& folder() const { return folder_; }

  // The store the game keeps its runs in; none (null) in a replay, a run watched and the tests
  // that do not ask for one.
  static RunStore* Current();
  static void Use(RunStore* store);

 private:
  std::string folder_;
  std::uint64_t next_ = 1;
  bool told_ = false;  // a failed write was told to the player
};
