/*
 * Keeps played runs as files in one folder and uses the file names as its only index: a serial
 * number, and for a run that set a best, its board and score. List reads the names back, and the
 * constructor, Bests and Keep build on it. Keep writes the new run before it drops old ones, and
 * Read decodes one file, setting a damaged one aside.
 */
#include "services/run_store.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>
#include <utility>

#include "platform/engine/log.h"
#include "platform/engine/notice.h"
#include "platform/engine/storage.h"

namespace {

// Not owned: whoever calls Use must replace the pointer before the store goes away. It is null
// until then.
RunStore* g_current = nullptr;

constexpr std::string_view kPrefix = "run-";
constexpr int kSerialDigits = 6;

// A board's name as it may stand in a file name: its own characters, anything else as '_'.
std::string FileSafe(std::string_view board) {
  std::string s(board);
  for (char& c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
          c == '_' || c == '-'))
      c = '_';
  return s;
}

// "run-000123.pprn" or "run-000123+BOARD+SCORE.pprn"; nullopt for any other name.
std::optional<RunStore::Entry> Parse(const std::string& folder, const std::string& name) {
  std::string_view n(name);
  const std::string_view ext(RunStore::kExtension);
  // The length test keeps the subtraction below from wrapping and refuses a name with nothing
  // between prefix and extension.
  if (!n.starts_with(kPrefix) || !n.ends_with(ext) || n.size() <= kPrefix.size() + ext.size())
    return std::nullopt;
  n = n.substr(kPrefix.size(), n.size() - kPrefix.size() - ext.size());
  RunStore::Entry e;
  e.path = folder + "/" + name;
  const std::size_t plus = n.find('+');
  const std::string_view serial = n.substr(0, plus);
  auto [end, ec] = std::from_chars(serial.data(), serial.data() + serial.size(), e.serial);
  // from_chars stops at the first character it cannot use, so the end must be compared too: "12a"
  // is refused, as is a number too large for the type.
  if (ec != std::errc() || end != serial.data() + serial.size() || serial.empty())
    return std::nullopt;
  if (plus == std::string_view::npos) return e;
  const std::string_view rest = n.substr(plus + 1);
  // The score follows the last '+': "run-000123+a.b+450.pprn" gives serial 123, board "a.b" and
  // score 450.
  const std::size_t last = rest.rfind('+');
  if (last == std::string_view::npos || last == 0) return std::nullopt;
  RunStore::Score s;
  s.board = std::string(rest.substr(0, last));
  const std::string_view score = rest.substr(last + 1);
  auto [send, sec] = std::from_chars(score.data(), score.data() + score.size(), s.score);
  if (sec != std::errc() || send != score.data() + score.size() || score.empty())
    return std::nullopt;
  e.best = std::move(s);
  return e;
}

std::string SerialText(std::uint64_t serial) {
  std::string s = std::to_string(serial);
  // Six digits are a minimum width: 123 becomes 000123, while 1234567 stays whole.
  if (s.size() < kSerialDigits) s.insert(0, kSerialDigits - s.size(), '0');
  return s;
}

}  // namespace

RunStore::RunStore(std::string dataFolder) : folder_(std::move(dataFolder) + "/" + kFolderName) {
  // Starts above the highest serial on disk, so a new run does not take the name of a listed one.
  for (const Entry& e : List()) next_ = std::max(next_, e.serial + 1);
}

RunStore* RunStore::Current() {
  return g_current;
}
void RunStore::Use(RunStore* store) {
  g_current = store;
}

std::vector<RunStore::Entry> RunStore::List() const {
  std::vector<Entry> out;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder_, ec), end;
  // The error_code forms do not throw for a file system error: a missing folder gives an empty
  // list, and a failing step ends the loop with what was found so far.
  for (; !ec && it != end; it.increment(ec)) {
    // Only regular files are ours to keep or drop (a link or a folder a player put here stays).
    std::error_code type_ec;
    // is_regular_file follows links, so a link to a file would pass it; is_symlink looks at the
    // link itself.
    if (!it->is_regular_file(type_ec) || it->is_symlink(type_ec)) continue;
    if (auto e = Parse(folder_, it->path().filename().string())) out.push_back(std::move(*e));
  }
  // Newest first by number, which Keep relies on when it counts the recent runs.
  std::sort(out.begin(), out.end(),
            [](const Entry& a, const Entry& b) { return a.serial > b.serial; });
  return out;
}

std::vector<RunStore::Entry> RunStore::Bests() const {
  // Scores of 55 in run 9, 55 in run 7 and 40 in run 3 leave run 7. The map also puts the result
  // in order of board name.
  std::map<std::string, Entry> by_board;
  for (Entry& e : List()) {
    if (!e.best) continue;
    auto it = by_board.find(e.best->board);
    // The higher score holds the board; of equal ones the earlier (it set the score first).
    if (it == by_board.end() || e.best->score > it->second.best->score ||
        (e.best->score == it->second.best->score && e.serial < it->second.serial))
      by_board[e.best->board] = std::move(e);
  }
  std::vector<Entry> out;
  for (auto& [board, e] : by_board) out.push_back(std::move(e));
  return out;
}

std::string RunStore::Keep(std::span<const std::uint8_t> record,
                           const std::optional<Score>& score) {
  auto fail = [this](const std::string& why) {
    engine::Log::Write("RunStore: " + why);
    // Every failure is logged, but the player is told once per store, not after each lock.
    if (!told_) {
      told_ = true;
      engine::Notices::Raise("The run just played could not be kept in " + folder_ + ": " + why +
                             ". Your game is saved as usual.");
    }
    return std::string();
  };
  // Made for the runs alone: nobody else needs to read them.
  if (::mkdir(folder_.c_str(), 0700) != 0 && errno != EEXIST)
    return fail(std::string("the folder cannot be made (") + std::strerror(errno) + ")");
  std::error_code ec;
  // mkdir also reports EEXIST when a plain file has this name, so the kind has to be checked.
  if (!std::filesystem::is_directory(folder_, ec)) return fail("it is not a folder");

  // Listed before the write, so the new run is not in it and is counted separately below.
  const std::vector<Entry> kept = List();
  std::optional<Score> best;
  if (score) {
    int held = 0;
    bool any = false;
    for (const Entry& e : kept)
      if (e.best && e.best->board == FileSafe(score->board)) {
        // The first score found is taken as it is, so that a negative one is not hidden by the
        // initial 0.
        held = any ? std::max(held, e.best->score) : e.best->score;
        any = true;
      }
    // An equal score does not become a best, in line with Bests, where the earlier run holds the
    // board.
    if (!any || score->score > held) best = Score{FileSafe(score->board), score->score};
  }
  std::string name = std::string(kPrefix) + SerialText(next_);
  if (best) name += "+" + best->board + "+" + std::to_string(best->score);
  name += kExtension;
  const std::string path = folder_ + "/" + name;
  std::string why;
  // A failed write returns before the clean-up and leaves the serial unused, so no old run is lost
  // for a new one that was not kept.
  if (!engine::file::WriteAtomic(path, record, &why)) return fail(why);
  ++next_;

  // The newest kKeepLast and every best stay; the rest go, oldest first.
  std::size_t recent = 1;  // the one just written
  for (const Entry& e : kept) {
    // Bests among the newest runs take up places too. Past the limit, a run with a score in its
    // name stays, even if a later one has beaten it.
    if (recent < kKeepLast) {
      ++recent;
      continue;
    }
    if (!e.best) engine::file::Delete(e.path);
  }
  return path;
}

std::optional<runs::Record> RunStore::Read(const std::string& path, std::string* why) const {
  auto fail = [why](std::string reason) {
    if (why) *why = std::move(reason);
    return std::nullopt;
  };
  engine::file::ReadResult read = engine::file::Read(path, runs::kMaxRecordBytes + 1);
  switch (read.status) {
    case engine::file::ReadStatus::Ok:
      break;
    case engine::file::ReadStatus::Missing:
      return fail("the run is no longer there");
    case engine::file::ReadStatus::TooLarge:
      // Handled as damage further down, unlike a missing or unreadable file, which is reported and
      // left alone.
      read.bytes.clear();
      break;
    case engine::file::ReadStatus::NotRegular:
    case engine::file::ReadStatus::Unreadable:
      return fail("the run cannot be read (" + read.reason + ")");
  }
  std::string reason = read.status == engine::file::ReadStatus::TooLarge
                           ? "it is larger than a record may be"
                           : std::string();
  if (reason.empty()) {
    if (auto record = runs::Decode(read.bytes, &reason)) return record;
    // Asked only after Decode has refused the bytes. Such a file is not treated as damaged, so it
    // returns before the move and stays where it is.
    if (runs::OtherBuild(read.bytes)) return fail("it was recorded by another version of the game");
  }
  engine::Log::Write("RunStore: " + path + " is not a run record: " + reason);
  // The caller gets a short reason, while Decode's exact one goes to the log above. If the move
  // fails, the player gets no notice and the reason names no new path.
  if (auto moved = engine::file::MoveAside(path)) {
    engine::Notices::Raise("A kept run was damaged; it is kept as " + *moved + ".");
    return fail("it was damaged (kept as " + *moved + ")");
  }
  return fail("it was damaged");
}
