/*
 * Checks the save file from three sides: against a peer program that writes and reads the same
 * records, against altered bytes and records, and against trouble on disk such as damaged files or
 * a process killed while saving. Sample records go through Words and Line to become the peer's
 * arguments and the output expected of it, while SaveSystem turns the same records into bytes.
 * Data folder, library name, log, notices and clock are process-wide, so the fixture sets them up
 * and puts them back around every test. Tests that use the peer check first that it reports no
 * problem.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "peer/mono_peer.h"
#include "platform/engine/clock.h"
#include "platform/engine/log.h"
#include "platform/engine/notice.h"
#include "platform/engine/storage.h"
#include "platform/nrbf.h"
#include "services/save_system.h"
#include "support/files.h"
#include "support/sample_saves.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using SaveData = SaveSystem::SaveData;
using pinpick::test::MidGame;
using pinpick::test::ReadFile;
using pinpick::test::WriteFile;

// The same values that FirstStartIsANewGame expects of a fresh game: five story pins and only
// chest 0 bought.
SaveData NewGame() {
  SaveData d;
  d.contractAccept = d.wantGooglePlay = true;
  d.version = 1;
  d.lockLifeStoryChest = 5;
  d.chestBought[0] = true;
  return d;
}

// Holds both ends of the Int32 range, small negatives and a UInt64 with all bits set, so a wrong
// width or sign in either direction changes the record.
SaveData Extremes() {
  SaveData d;
  d.contractAccept = d.wantGooglePlay = d.autoWin = true;
  d.version = INT32_MIN;
  d.treeLevel = INT32_MAX;
  d.rubys = INT32_MAX;
  d.jewels = INT32_MIN;
  d.difficultyLevel = -1;
  d.chestType = INT32_MAX;
  d.chestLevel = INT32_MIN;
  d.treeNextCollect = UINT64_MAX;
  d.lockLifeStoryChest = -5;
  d.stat_collectedCoins = INT32_MIN;
  d.stat_chestsTotal = INT32_MAX;
  d.stat_chestsOpened = 1;
  d.stat_klickedPins = -1;
  d.stat_lostHearts = INT32_MAX;
  d.stat_shownVideos = INT32_MIN;
  d.chestBought.fill(true);
  return d;
}

// The peer's way of writing a record: 19 words, chestBought as 0s and 1s.
std::vector<std::string> Words(const SaveData& d) {
  auto b = [](bool v) { return std::string(v ? "true" : "false"); };
  std::string chests;
  for (bool c : d.chestBought) chests += c ? '1' : '0';
  // The order is the one the peer takes and prints, so a word moved here breaks both writing and
  // reading. The chests form one last word, "1111111111" for Extremes().
  return {b(d.contractAccept),
          b(d.wantGooglePlay),
          b(d.autoWin),
          std::to_string(d.version),
          std::to_string(d.treeLevel),
          std::to_string(d.rubys),
          std::to_string(d.jewels),
          std::to_string(d.difficultyLevel),
          std::to_string(d.chestType),
          std::to_string(d.chestLevel),
          std::to_string(d.treeNextCollect),
          std::to_string(d.lockLifeStoryChest),
          std::to_string(d.stat_collectedCoins),
          std::to_string(d.stat_chestsTotal),
          std::to_string(d.stat_chestsOpened),
          std::to_string(d.stat_klickedPins),
          std::to_string(d.stat_lostHearts),
          std::to_string(d.stat_shownVideos),
          chests};
}

// Puts a space before every word but the first, so {"true", "3"} becomes "true 3" and a newline.
// The newline is needed because the result is compared with the peer's whole output.
std::string Line(const std::vector<std::string>& words) {
  std::string s;
  for (const auto& w : words) s += (s.empty() ? "" : " ") + w;
  return s + "\n";
}

class SaveFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With an empty temporary path, folder_ would become /data/pinpick at the root of the disk.
    ASSERT_NE(tmp_.path(), "");
    previous_ = engine::Storage::persistentDataPath();
    // A subfolder, so that mono.state, which lies directly in tmp_, is not counted when a test
    // lists the save folder.
    folder_ = tmp_.path() + "/data/pinpick";
    engine::Storage::SetPersistentDataPath(folder_);
    SaveSystem::SetLibraryName(SaveSystem::kDefaultLibraryName);
    engine::Log::SetEcho(false);
    // Tests look at the first log line, so lines from earlier tests must be gone.
    engine::Log::Clear();
    engine::Notices::Clear();
  }
  // Restores here and not at the end of the tests, because a failed ASSERT leaves a test early and
  // some tests end with another library name or a fixed clock.
  void TearDown() override {
    engine::Notices::Clear();
    engine::Log::SetEcho(true);
    engine::Clock::SetOverride(0);
    SaveSystem::SetLibraryName(SaveSystem::kDefaultLibraryName);
    engine::Storage::SetPersistentDataPath(previous_);
  }

  // The peer writes d to a file of its own; its bytes.
  Bytes MonoWrites(const SaveData& d) {
    // EXPECT is used throughout since a fatal assertion needs a function returning void. After a
    // failed run the file is still read, so callers may get bytes that are no record.
    auto& mono = peer::MonoPeer::Get();
    EXPECT_EQ(mono.problem(), "");
    std::vector<std::string> args = {"write", tmp_.path() + "/mono.state"};
    for (auto& w : Words(d)) args.push_back(w);
    auto run = mono.Run(args);
    EXPECT_EQ(run.status, 0) << run.output;
    return ReadFile(tmp_.path() + "/mono.state");
  }

  // Names of the files moved aside after a failed decode. The caller compares them as an ordered
  // list.
  std::vector<std::string> Corrupt() const {
    return pinpick::test::NamesStartingWith(folder_, "save.state.corrupt-");
  }

  peer::TempDir tmp_;
  std::string folder_;
  std::string previous_;
};

TEST_F(SaveFileTest, MonoFilesLoadAndPinpickWritesTheSameBytes) {
  ASSERT_EQ(peer::MonoPeer::Get().problem(), "");
  for (const SaveData& d : {NewGame(), MidGame(), Extremes(), SaveData{}}) {
    Bytes theirs = MonoWrites(d);
    WriteFile(SaveSystem::SavePath(), theirs);
    auto loaded = SaveSystem::LoadGame();
    // Fatal, because the next line dereferences the result.
    ASSERT_TRUE(loaded) << Line(Words(d));
    EXPECT_EQ(*loaded, d);
    EXPECT_EQ(SaveSystem::Encode(d), theirs) << Line(Words(d));
  }
}

TEST_F(SaveFileTest, PinpickFilesLoadInMonoWithAnyLibraryName) {
  auto& mono = peer::MonoPeer::Get();
  ASSERT_EQ(mono.problem(), "");
  const std::string other = "PinPick.Game, Version=1.4.0.0, Culture=neutral, PublicKeyToken=null";
  // The other name comes last on purpose: it is still set after the loop, when our record is
  // encoded for the comparison with the peer's.
  for (const std::string& library : {std::string(SaveSystem::kDefaultLibraryName), other}) {
    SaveSystem::SetLibraryName(library);
    for (const SaveData& d : {NewGame(), MidGame(), Extremes()}) {
      ASSERT_TRUE(SaveSystem::Save(d));
      auto run = mono.Run({"read", SaveSystem::SavePath()});
      ASSERT_EQ(run.status, 0) << run.output;
      EXPECT_EQ(run.output, Line(Words(d))) << library;
    }
  }
  // Apart from the library record, the bytes are the peer's.
  auto theirs = nrbf::Read(MonoWrites(MidGame()));
  auto ours = nrbf::Read(SaveSystem::Encode(MidGame()));
  ASSERT_TRUE(theirs && ours);
  EXPECT_EQ(ours->libraryName, other);
  // The peer wrote its own library name. With that one field made equal, the comparison covers the
  // class name and all members.
  theirs->libraryName = other;
  EXPECT_EQ(*ours, *theirs);
}

// Every truncation and every single-byte change of a real save file: a record or none, never a
// crash, and what does read is exactly what those bytes say.
TEST_F(SaveFileTest, EveryTruncationAndByteChangeOfARealFile) {
  ASSERT_EQ(peer::MonoPeer::Get().problem(), "");
  const Bytes real = MonoWrites(MidGame());
  // An empty or very short file would leave the loops below with little or nothing to check.
  ASSERT_GT(real.size(), 400u);
  // Stops one byte short of the whole file, which does decode.
  for (std::size_t n = 0; n < real.size(); ++n) {
    EXPECT_FALSE(SaveSystem::Decode(std::span(real.data(), n))) << "kept " << n << " bytes";
  }
  int records = 0;
  for (std::size_t i = 0; i < real.size(); ++i) {
    // A fresh copy for each position undoes the change at the one before, so exactly one byte
    // differs from the real file.
    Bytes changed = real;
    for (int v = 0; v < 256; ++v) {
      if (v == real[i]) continue;
      changed[i] = static_cast<std::uint8_t>(v);
      auto d = SaveSystem::Decode(changed);
      if (!d) continue;
      ++records;
      // Only a value, the header's unused id or a letter of the library name may change.
      auto r = nrbf::Read(changed);
      ASSERT_TRUE(r);
      // The changed byte may be a letter of the library name, which is not part of SaveData.
      // Encode must write the name found in the changed file to give equal bytes.
      SaveSystem::SetLibraryName(r->libraryName);
      Bytes again = SaveSystem::Encode(*d);
      SaveSystem::SetLibraryName(SaveSystem::kDefaultLibraryName);
      // The header is a type byte and four 4-byte numbers, and the second number fills bytes 5 to
      // 8. Decode drops it, so a change there is carried over by hand.
      for (std::size_t k = 5; k < 9; ++k) again[k] = changed[k];
      ASSERT_EQ(again, changed) << "byte " << i << " set to " << v;
    }
  }
  // Without this the test would pass even if every changed file were refused and no bytes
  // compared.
  EXPECT_GT(records, 0);
}

TEST_F(SaveFileTest, RecordsOfAnotherShapeAreNoSave) {
  ASSERT_EQ(peer::MonoPeer::Get().problem(), "");
  auto base = *nrbf::Read(SaveSystem::Encode(MidGame()));
  // Changes a copy of base, so the cases don't build on each other and each file is wrong in one
  // way only.
  auto with = [&](auto change) {
    auto r = base;
    change(r);
    return nrbf::Write(r);
  };
  peer::TempDir dir;
  ASSERT_EQ(peer::MonoPeer::Get().Run({"probe", dir.path() + "/probe"}).status, 0);
  struct Case {
    const char* name;
    Bytes bytes;
  };
  // Member indexes follow the order in Words: 0 is contractAccept, 5 rubys, 6 jewels, 10
  // treeNextCollect and 18 chestBought. Members 5 and 6 are both Int32, so when swapped only the
  // order of their names gives them away.
  const Case cases[] = {
      {"another class", ReadFile(dir.path() + "/probe")},
      {"class without its outer class",
       with([](nrbf::ClassRecord& r) { r.className = "SaveData"; })},
      {"member missing",
       with([](nrbf::ClassRecord& r) { r.members.erase(r.members.begin() + 5); })},
      {"member added", with([](nrbf::ClassRecord& r) {
         r.members.push_back({"stat_extra", std::int32_t{1}});
       })},
      {"members swapped",
       with([](nrbf::ClassRecord& r) { std::swap(r.members[5], r.members[6]); })},
      {"member renamed", with([](nrbf::ClassRecord& r) { r.members[5].name = "rubies"; })},
      {"Int32 as Int64", with([](nrbf::ClassRecord& r) { r.members[5].value = std::int64_t{1}; })},
      {"UInt64 as Int64",
       with([](nrbf::ClassRecord& r) { r.members[10].value = std::int64_t{1}; })},
      {"Boolean as Byte", with([](nrbf::ClassRecord& r) { r.members[0].value = std::uint8_t{1}; })},
      {"9 chests", with([](nrbf::ClassRecord& r) { r.members[18].value = std::vector<bool>(9); })},
      {"11 chests",
       with([](nrbf::ClassRecord& r) { r.members[18].value = std::vector<bool>(11); })},
      {"chests as Int32",
       with([](nrbf::ClassRecord& r) { r.members[18].value = std::vector<std::int32_t>(10); })},
      {"empty file", {}},
  };
  for (const auto& c : cases) {
    // Declared inside the loop, so a reason left by one case cannot pass for the next.
    std::string why;
    EXPECT_FALSE(SaveSystem::Decode(c.bytes, &why)) << c.name;
    EXPECT_NE(why, "") << c.name;
  }
}

TEST_F(SaveFileTest, SaveLoadAndDelete) {
  EXPECT_FALSE(SaveSystem::LoadGame());
  ASSERT_EQ(engine::Log::Lines().front(), folder_ + "/save.state");  // the path comes first

  ASSERT_TRUE(SaveSystem::Save(MidGame()));
  ASSERT_TRUE(SaveSystem::Save(Extremes()));  // replaces the first
  EXPECT_EQ(SaveSystem::LoadGame(), Extremes());
  // Nothing but the save is left in the folder.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder_)) names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"save.state"});

  SaveSystem::DeleteSavestate();
  EXPECT_FALSE(fs::exists(SaveSystem::SavePath()));
  EXPECT_FALSE(SaveSystem::LoadGame());
  SaveSystem::DeleteSavestate();  // no file: nothing to do
}

// An empty folder joined with "/save.state" would name a file at the root of the disk, so both
// calls must refuse.
TEST_F(SaveFileTest, NoFolderMeansNoSaveAtTheRoot) {
  engine::Storage::SetPersistentDataPath("");
  EXPECT_FALSE(SaveSystem::Save(MidGame()));
  EXPECT_FALSE(SaveSystem::LoadGame());
}

// The clock counts 100 ns ticks from the year 1. The value set here is 63876661567 seconds, or
// 739313 days and 18367 seconds, and 18367 seconds are 5 h 6 min 7 s, which gives the 050607 in
// the file names.
TEST_F(SaveFileTest, UndecodableFilesAreMovedAsideAndLogged) {
  // 2025-03-04 05:06:07 local
  engine::Clock::SetOverride(638'766'615'670'000'000ull);
  const Bytes garbage = {'n', 'o', 't', ' ', 'a', ' ', 's', 'a', 'v', 'e'};
  // One byte short of a valid save, the hardest damage to notice.
  const Bytes truncated = [] {
    auto b = SaveSystem::Encode(MidGame());
    b.pop_back();
    return b;
  }();
  const std::string path = SaveSystem::SavePath();
  // The order decides the names checked below: garbage gets the plain stamp, truncated "-2" and
  // the empty file "-3".
  for (const Bytes& bad : {garbage, truncated, Bytes{}}) {
    WriteFile(path, bad);
    // After the loop the log holds only the last round, which is why the search below is for the
    // "-3" name.
    engine::Log::Clear();
    EXPECT_FALSE(SaveSystem::LoadGame());
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(engine::Log::Lines().front(), path);
  }
  // Same second each time: no name is used twice, and each keeps its own bytes.
  const std::string stamp = "save.state.corrupt-20250304-050607";
  ASSERT_EQ(Corrupt(), (std::vector<std::string>{stamp, stamp + "-2", stamp + "-3"}));
  EXPECT_EQ(ReadFile(folder_ + "/" + stamp), garbage);
  EXPECT_EQ(ReadFile(folder_ + "/" + stamp + "-2"), truncated);
  const std::string moved = "moved " + path + " aside to " + folder_ + "/" + stamp + "-3";
  bool logged = false;
  for (const auto& line : engine::Log::Lines()) logged = logged || line.ends_with(moved);
  EXPECT_TRUE(logged);

  // The player was told each time, with where the file went.
  ASSERT_EQ(engine::Notices::Count(), 3u);
  // Three notices wait and the current one is the oldest. The full stop after the stamp rules out
  // the "-2" and "-3" names.
  EXPECT_NE(engine::Notices::Current()->find("kept as " + folder_ + "/" + stamp + "."),
            std::string::npos)
      << *engine::Notices::Current();
  engine::Notices::Clear();
}

// A folder in the file's place is no damaged save: it stays, and nothing is saved over it.
TEST_F(SaveFileTest, AFolderInTheFilesPlaceStaysAndStopsSaving) {
  const std::string path = SaveSystem::SavePath();
  fs::create_directories(path + "/inside");
  EXPECT_FALSE(SaveSystem::LoadGame());
  EXPECT_TRUE(fs::is_directory(path + "/inside"));
  EXPECT_TRUE(Corrupt().empty());
  EXPECT_FALSE(SaveSystem::Save(NewGame()));
  EXPECT_TRUE(fs::is_directory(path + "/inside"));
  // The refused load and the refused save together raise one notice.
  ASSERT_EQ(engine::Notices::Count(), 1u);
  EXPECT_NE(engine::Notices::Current()->find("a folder"), std::string::npos);
  engine::Notices::Clear();
}

// A child process saves two states in turn and is killed at a random moment, hundreds of times;
// the file always holds one of the two.
TEST_F(SaveFileTest, KilledWhileSavingLeavesTheOldOrTheNewState) {
  const SaveData states[2] = {MidGame(), Extremes()};
  ASSERT_TRUE(SaveSystem::Save(states[0]));
  std::mt19937 rng(7);
  int seen[2] = {0, 0};
  for (int i = 0; i < 300; ++i) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(ready[0]);
      // The child never leaves this loop, so it cannot run on into the rest of the test. Starting
      // at i makes its first state alternate from one child to the next.
      for (int k = i;; ++k) {
        SaveSystem::Save(states[k % 2]);
        if (k == i) {
          char c = 1;
          (void)!::write(ready[1], &c, 1);
        }
      }
    }
    ::close(ready[1]);
    char c;
    // Blocks until the child reports. If the child died first, the read returns 0, as the parent
    // has closed its own write end, and the test fails instead of hanging.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);  // one whole save done: the kill lands in the loop
    ::close(ready[0]);
    // 0 to 1999 microseconds, so kills fall at different stages of a save.
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 2000));
    ::kill(pid, SIGKILL);
    int status;
    // Once the child is reaped nothing writes the file any more, so the read below sees its final
    // state.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);

    // Read directly, since LoadGame would move an undecodable file aside.
    auto bytes = engine::file::ReadAll(SaveSystem::SavePath());
    ASSERT_TRUE(bytes) << "kill " << i;
    auto d = SaveSystem::Decode(*bytes);
    ASSERT_TRUE(d) << "kill " << i;
    ASSERT_TRUE(*d == states[0] || *d == states[1]) << "kill " << i;
    ++seen[*d == states[0] ? 0 : 1];
  }
  // Both states must turn up, or the file was perhaps never replaced while the kills came.
  EXPECT_GT(seen[0], 0);
  EXPECT_GT(seen[1], 0);
  // What a killed save leaves behind is its temporary file, never a second save.
  EXPECT_TRUE(Corrupt().empty());
}

}  // namespace
