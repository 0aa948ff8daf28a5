#include "app/save_command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "peer/mono_peer.h"
#include "platform/engine/log.h"
#include "platform/engine/storage.h"
#include "services/save_system.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using pinpick::test::ReadFile;

// The order in which save show has to print the fields. An input to save write must have all of
// these keys and no others.
const char* const kKeys[] = {"contractAccept",
                             "wantGooglePlay",
                             "autoWin",
                             "version",
                             "treeLevel",
                             "rubys",
                             "jewels",
                             "difficultyLevel",
                             "chestType",
                             "chestLevel",
                             "treeNextCollect",
                             "lockLifeStoryChest",
                             "stat_collectedCoins",
                             "stat_chestsTotal",
                             "stat_chestsOpened",
                             "stat_klickedPins",
                             "stat_lostHearts",
                             "stat_shownVideos",
                             "chestBought"};

// A valid input with numbers at their limits: the largest and smallest 32-bit int and the largest
// 64-bit unsigned value. Tests also edit it as text, so the single space after each colon, the
// comma or line break after each value and the brace as first character have to stay.
const char* const kGood = R"({
  "contractAccept": true, "wantGooglePlay": false, "autoWin": false,
  "version": 2, "treeLevel": 8, "rubys": 2147483647, "jewels": -2147483648,
  "difficultyLevel": 3, "chestType": 1, "chestLevel": 0,
  "treeNextCollect": 18446744073709551615, "lockLifeStoryChest": 12,
  "stat_collectedCoins": 5, "stat_chestsTotal": 6, "stat_chestsOpened": 7,
  "stat_klickedPins": 8, "stat_lostHearts": 9, "stat_shownVideos": 10,
  "chestBought": [true, true, false, false, false, false, false, false, false, true]
})";

class SaveCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With an empty path the next line would name /save.state in the root folder, so the test
    // stops here.
    ASSERT_NE(tmp_.path(), "");
    file_ = tmp_.path() + "/save.state";
    engine::Log::SetEcho(false);
  }
  void TearDown() override { engine::Log::SetEcho(true); }

  // Gives the exit status. err_ is emptied first, so it holds only what this call said; force is
  // left at its default.
  int Write(const std::string& json) {
    std::istringstream in(json);
    err_.str("");
    return pinpick::RunSaveWrite(file_, in, err_);
  }
  // Sets out even when the command is refused, so a test can check that nothing was printed.
  int Show(std::string& out) {
    std::ostringstream o;
    err_.str("");
    int code = pinpick::RunSaveShow(file_, o, err_);
    out = o.str();
    return code;
  }

  peer::TempDir tmp_;
  std::string file_;
  std::ostringstream err_;
};

TEST_F(SaveCommandTest, WriteThenShowGivesTheSameValuesInFileOrder) {
  ASSERT_EQ(Write(kGood), 0) << err_.str();
  auto data = SaveSystem::Decode(ReadFile(file_));
  ASSERT_TRUE(data);
  EXPECT_EQ(data->rubys, 2147483647);
  EXPECT_EQ(data->treeNextCollect, UINT64_MAX);
  EXPECT_TRUE(data->chestBought[9]);

  std::string shown;
  ASSERT_EQ(Show(shown), 0) << err_.str();
  auto json = nlohmann::ordered_json::parse(shown);
  std::vector<std::string> keys;
  // ordered_json keeps the keys as they stand in the text; the plain json type would sort them and
  // hide a wrong order.
  for (const auto& [key, value] : json.items()) keys.push_back(key);
  EXPECT_EQ(keys, std::vector<std::string>(std::begin(kKeys), std::end(kKeys)));
  EXPECT_EQ(json, nlohmann::ordered_json::parse(kGood));
  // Fails if the value was printed in a form that reads back as a signed number or a double.
  EXPECT_TRUE(json["treeNextCollect"].is_number_unsigned());

  // What show prints, write takes back to the same bytes.
  const Bytes before = ReadFile(file_);
  ASSERT_EQ(Write(shown), 0) << err_.str();
  EXPECT_EQ(ReadFile(file_), before);
}

TEST_F(SaveCommandTest, BadInputIsNamedAndNothingIsWritten) {
  auto with = [](const std::string& key, const std::string& value) {
    auto j = nlohmann::ordered_json::parse(kGood);
    j[key] = nlohmann::ordered_json::parse(value);
    return j.dump();
  };
  // The value as written, which a parse and dump would change.
  auto written = [](const std::string& key, const std::string& text) {
    std::string j = kGood;
    auto at = j.find("\"" + key + "\": ") + key.size() + 4;
    j.replace(at, j.find_first_of(",\n", at) - at, text);
    return j;
  };
  auto without = [](const std::string& key) {
    auto j = nlohmann::ordered_json::parse(kGood);
    j.erase(key);
    return j.dump();
  };
  std::string duplicated = kGood;
  duplicated.replace(duplicated.find("\"rubys\""), 0, "\"rubys\": 1, ");
  struct Case {
    std::string input;
    std::string message;
  };
  const Case cases[] = {
      {with("ruby", "5"), "unknown key \"ruby\""},
      {without("jewels"), "missing key \"jewels\""},
      {with("rubys", "\"5\""), "\"rubys\": expected a whole number"},
      {with("rubys", "2147483648"), "\"rubys\": 2147483648 is out of range"},
      {with("jewels", "-2147483649"), "\"jewels\": -2147483649 is out of range"},
      {with("version", "1.5"), "\"version\": 1.5 must be written as an integer"},
      {written("rubys", "5.0"), "\"rubys\": 5.0 must be written as an integer"},
      {written("rubys", "1e2"), "\"rubys\": 1e2 must be written as an integer"},
      {written("rubys", "-0.0"), "\"rubys\": -0.0 must be written as an integer"},
      {written("rubys", "1e400"), "\"rubys\": 1e400 must be written as an integer"},
      {with("treeNextCollect", "-1"), "\"treeNextCollect\": -1 is out of range"},
      {written("treeNextCollect", "18446744073709551616"),
       "\"treeNextCollect\": 18446744073709551616 is out of range"},
      // What does not print is escaped, and at most 40 characters of the input are quoted.
      {with("autoWin", "\"a\\u0000\\ufeffb\""), "got \"a\\u0000\\ufeffb\"\n"},
      {with("autoWin", std::string(1, '"') + std::string(100, 'x') + '"'),
       "got \"" + std::string(40, 'x') + "...\"\n"},
      {with(std::string("bad\0key", 7), "1"), "unknown key \"bad\\u0000key\""},
      {std::string(kGood) + " \x01", "} \\u0001'\n"},
      // The parser would take a NUL for the end of the input and never read what follows.
      {std::string(kGood) + std::string("\0{\"rubys\": 1}", 14), "a NUL byte at byte 505"},
      {std::string(kGood) + std::string(1, '\0'), "a NUL byte at byte 505"},
      {"{\"x\": " + std::string(200000, '[') + std::string(200000, ']') + "}",
       "the input is not JSON: nested deeper than 32 levels"},
      {"{\"rubys\": " + std::string(120000, '[') + "1" + std::string(120000, ']') + "}",
       "the input is not JSON: nested deeper than 32 levels"},
      {with("autoWin", "1"), "\"autoWin\": expected true or false, got 1"},
      {with("chestBought", "[true]"),
       "\"chestBought\": expected an array of 10 booleans, got 1 elements"},
      {with("chestBought", "true"),
       "\"chestBought\": expected an array of 10 booleans, got boolean"},
      {with("chestBought", "[true,true,true,0,true,true,true,true,true,true]"),
       "\"chestBought\"[3]: expected true or false, got 0"},
      {duplicated, "key \"rubys\" given twice"},
      {"[1, 2]", "expected a JSON object, got array"},
      {"{\"rubys\": ", "the input is not JSON"},
      {std::string(kGood) + " {}", "the input is not JSON"},
      {"", "the input is not JSON"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Write(c.input), 2) << c.input;
    EXPECT_NE(err_.str().find(c.message), std::string::npos) << err_.str();
    EXPECT_FALSE(fs::exists(file_)) << c.input;
  }

  // Many unknown keys: the first five by name and the count.
  std::string many = "{";
  auto name = [](int i) {
    std::string n = "k";
    for (; i > 0; i /= 36) n += "0123456789abcdefghijklmnopqrstuvwxyz"[i % 36];
    return n;
  };
  many += "\"k\": [1, {\"a\": [2]}],";  // a value of an unknown key is skipped whatever it is
  for (int i = 1; i < 100000; ++i) {
    many += '"';
    many += name(i);
    many += "\":0,";
  }
  many += std::string(kGood).substr(1);
  EXPECT_EQ(Write(many), 2);
  EXPECT_NE(err_.str().find("unknown keys \"k\", \"k1\", \"k2\", \"k3\", \"k4\" and 99995 more "
                            "(100000 in all)\n"),
            std::string::npos)
      << err_.str().substr(0, 500);
  const std::string said = err_.str();
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said.substr(0, 500);
  EXPECT_FALSE(fs::exists(file_));

  // Every fault at once, and an existing save stays as it was.
  ASSERT_EQ(Write(kGood), 0);
  const Bytes before = ReadFile(file_);
  EXPECT_EQ(Write(R"({"rubys": true, "extra": 1})"), 2);
  for (const char* part : {"unknown key \"extra\"", "\"rubys\": expected",
                           "missing keys \"contractAccept\", \"wantGooglePlay\"",
                           "\"stat_shownVideos\", \"chestBought\"\n", "nothing written"}) {
    EXPECT_NE(err_.str().find(part), std::string::npos) << part << "\n" << err_.str();
  }
  EXPECT_EQ(ReadFile(file_), before);
}

TEST_F(SaveCommandTest, ShowRefusesWhatIsNoSaveAndLeavesItAlone) {
  std::string out;
  EXPECT_EQ(Show(out), 2);
  EXPECT_NE(err_.str().find("no such file"), std::string::npos) << err_.str();

  // The unnamed stream closes at the end of this statement, so the text is on disk before Show
  // reads it.
  std::ofstream(file_) << "{\"rubys\": 5}";
  EXPECT_EQ(Show(out), 2);
  EXPECT_NE(err_.str().find("is not a pinpick save"), std::string::npos) << err_.str();
  EXPECT_EQ(out, "");
  EXPECT_EQ(ReadFile(file_).size(), 12u);  // neither moved nor changed
}

// The names in a save reach a terminal (save show's errors) and the window's log when the save
// is refused: a crafted file's names are quoted escaped there, as save write quotes its input.
TEST_F(SaveCommandTest, ACraftedSavesNamesAreQuotedEscaped) {
  const Bytes good = SaveSystem::Encode(SaveSystem::SaveData{});
  // The same message with one length-prefixed name swapped for another.
  auto renamed = [&](const std::string& name, const std::string& to) {
    std::string bytes(good.begin(), good.end());
    const std::string from = static_cast<char>(name.size()) + name;
    const auto at = bytes.find(from);
    EXPECT_NE(at, std::string::npos) << name;
    bytes.replace(at, from.size(), static_cast<char>(to.size()) + to);
    return Bytes(bytes.begin(), bytes.end());
  };
  const std::string nasty = std::string("\x1b[2J\x1b]0;owned\x07") + std::string(1, '\0');
  struct Case {
    const char* what;
    Bytes bytes;
    std::string shown;
  };
  const Case cases[] = {
      {"the class name", renamed(SaveSystem::kClassName, nasty),
       "the root object is a '\\u001b[2J\\u001b]0;owned\\u0007\\u0000'"},
      {"a member name", renamed("rubys", "ru" + nasty),
       "member 6 is 'ru\\u001b[2J\\u001b]0;owned\\u0007\\u0000'"},
  };
  peer::TempDir data;
  engine::Storage::SetPersistentDataPath(data.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pinpick::test::WriteFile(file_, c.bytes);
    std::string out;
    EXPECT_EQ(Show(out), 2);
    const std::string said = err_.str();
    EXPECT_NE(said.find(c.shown), std::string::npos) << said;
    for (char raw : {'\x1b', '\x07', '\0'})
      EXPECT_EQ(said.find(raw), std::string::npos) << static_cast<int>(raw) << ": " << said;

    // The game finds it in its data folder and logs why it is no save.
    pinpick::test::WriteFile(data.path() + "/save.state", c.bytes);
    engine::Log::TakeNew();
    EXPECT_FALSE(SaveSystem::LoadGame());
    std::string log;
    for (const std::string& line : engine::Log::TakeNew()) log += line + "\n";
    EXPECT_NE(log.find(c.shown), std::string::npos) << log;
    for (char raw : {'\x1b', '\x07', '\0'})
      EXPECT_EQ(log.find(raw), std::string::npos) << static_cast<int>(raw) << ": " << log;
  }
  engine::Storage::SetPersistentDataPath("");
}

// Only where no file is, or over a save; --force for another regular file, never anything else.
TEST_F(SaveCommandTest, WriteReplacesOnlyASaveUnlessForced) {
  // Like the fixture's Write but with force to choose. Each call needs a new stream, as the
  // command reads its input to the end.
  auto write = [&](bool force) {
    std::istringstream in(kGood);
    err_.str("");
    return pinpick::RunSaveWrite(file_, in, err_, force);
  };
  std::ofstream(file_) << "my notes";
  EXPECT_EQ(write(false), 2);
  EXPECT_NE(err_.str().find("not a pinpick save; --force"), std::string::npos) << err_.str();
  EXPECT_EQ(ReadFile(file_), (Bytes{'m', 'y', ' ', 'n', 'o', 't', 'e', 's'}));
  // The forced write leaves a real save behind, which is what lets the unforced one after it
  // succeed.
  EXPECT_EQ(write(true), 0) << err_.str();
  EXPECT_EQ(write(false), 0) << err_.str();  // now a save: replaced without asking
  EXPECT_TRUE(SaveSystem::Decode(ReadFile(file_)));

  const std::string fifo = tmp_.path() + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A FIFO, a folder and a device: force does not help with any of them.
  for (const std::string& path : {fifo, tmp_.path(), std::string("/dev/null")}) {
    file_ = path;
    for (bool force : {false, true}) {
      EXPECT_EQ(write(force), 2) << path;
      EXPECT_NE(err_.str().find("nothing written"), std::string::npos) << err_.str();
    }
  }
  // The types are checked as well as the status, because a file renamed into place would have
  // turned the FIFO or the device into a regular file. lstat looks at the entry itself.
  struct stat st {};
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));

  // save show does not hang on the FIFO.
  file_ = fifo;
  std::string out;
  EXPECT_EQ(Show(out), 2);
  EXPECT_NE(err_.str().find("is a FIFO"), std::string::npos) << err_.str();
}

// A write that is refused leaves the folder as it found it: its lock file is made only for a
// write that goes ahead (it once stayed beside the player's notes, and in /dev for /dev/null).
TEST_F(SaveCommandTest, ARefusedWriteLeavesNoLockFileBehind) {
  const std::string folder = tmp_.path() + "/documents";
  fs::create_directory(folder);
  std::ofstream(folder + "/notes.txt") << "my notes";
  std::ofstream(folder + "/kept.txt") << "keep";
  fs::permissions(folder + "/kept.txt", fs::perms::none);
  ASSERT_EQ(::mkfifo((folder + "/fifo").c_str(), 0600), 0);
  fs::create_directory(folder + "/sub");
  auto names = [&] {
    std::set<std::string> all;
    for (const auto& e : fs::directory_iterator(folder)) all.insert(e.path().filename());
    return all;
  };
  const auto before = names();
  for (const char* name : {"notes.txt", "kept.txt", "fifo", "sub"}) {
    file_ = folder + "/" + name;
    EXPECT_EQ(Write(kGood), 2) << name << ": " << err_.str();
    EXPECT_NE(err_.str().find("othing written"), std::string::npos) << err_.str();
    EXPECT_EQ(names(), before) << name;
  }
  file_ = folder + "/new.state";
  ASSERT_EQ(Write(kGood), 0) << err_.str();
  EXPECT_TRUE(fs::exists(folder + "/pinpick.lock"));
}

// A link stays a link: the file it names is replaced, or created when the link dangles.
TEST_F(SaveCommandTest, WriteGoesThroughALink) {
  const std::string real = tmp_.path() + "/real.state";
  // The target is relative, so it is resolved from the link's own folder. It does not exist yet:
  // the first write creates it and the second replaces it.
  fs::create_symlink("real.state", file_);
  ASSERT_EQ(Write(kGood), 0) << err_.str();
  EXPECT_TRUE(fs::is_symlink(file_));
  EXPECT_TRUE(SaveSystem::Decode(ReadFile(real)));
  ASSERT_EQ(Write(kGood), 0) << err_.str();
  EXPECT_TRUE(fs::is_symlink(file_));
}

// A running game holds its folder: save write waits for it to close; save show only reads.
TEST_F(SaveCommandTest, WriteIsRefusedOnAFolderInUse) {
  ASSERT_EQ(Write(kGood), 0);
  const Bytes before = ReadFile(file_);
  // The lock is taken in the test's own process, so it has to shut out a second holder there too,
  // not only another program.
  engine::FolderLock game;
  ASSERT_EQ(game.Take(tmp_.path()), engine::FolderLock::Status::Held);
  std::string other = kGood;
  // 12 is the length of the text "version": 2 with its quotes. The changed version makes a write
  // that slipped through show up in the bytes.
  other.replace(other.find("\"version\": 2"), 12, "\"version\": 3");
  EXPECT_EQ(Write(other), 2);
  EXPECT_NE(err_.str().find("in use by a running pinpick"), std::string::npos) << err_.str();
  EXPECT_EQ(ReadFile(file_), before);
  std::string out;
  EXPECT_EQ(Show(out), 0) << err_.str();
  game.Release();
  // The same input is accepted once the lock is released, so the lock alone was the reason for the
  // refusal.
  EXPECT_EQ(Write(other), 0) << err_.str();
}

// Through a link the write lands in the folder of the file it names, and so does the lock: a
// link from elsewhere to a running game's save does not get past the game.
TEST_F(SaveCommandTest, WriteThroughALinkIsRefusedWhereTheGameRuns) {
  ASSERT_EQ(Write(kGood), 0);
  const Bytes before = ReadFile(file_);
  const std::string elsewhere = tmp_.path() + "/elsewhere";
  fs::create_directory(elsewhere);
  fs::create_symlink(file_, elsewhere + "/my.state");
  engine::FolderLock game;
  ASSERT_EQ(game.Take(tmp_.path()), engine::FolderLock::Status::Held);
  const std::string save = file_;
  file_ = elsewhere + "/my.state";
  EXPECT_EQ(Write(kGood), 2);
  EXPECT_NE(err_.str().find("in use by a running pinpick"), std::string::npos) << err_.str();
  EXPECT_EQ(ReadFile(save), before);
  EXPECT_FALSE(fs::exists(elsewhere + "/pinpick.lock")) << "the link's folder is not the one";
  game.Release();
  EXPECT_EQ(Write(kGood), 0) << err_.str();
  EXPECT_TRUE(fs::is_symlink(file_));
}

TEST_F(SaveCommandTest, WriteIntoAMissingFolderFails) {
  file_ = tmp_.path() + "/no/such/folder/save.state";
  // The input is good and only the writing fails, hence status 1 and not 2.
  EXPECT_EQ(Write(kGood), 1);
  EXPECT_NE(err_.str().find("could not be written"), std::string::npos) << err_.str();
}

// An empty file name is a bad argument, not a write that failed; it locks no folder either (it
// once took the current folder's).
TEST_F(SaveCommandTest, AnEmptyFileNameIsRefused) {
  const fs::path was = fs::current_path();
  // Anything made for an empty name would land in the current folder. This one is empty, so a
  // stray lock or save would show in the last check.
  fs::current_path(tmp_.path());
  file_ = "";
  const int status = Write(kGood);
  // Put back before the checks, so that the process is not left standing in a folder that goes
  // away with the test.
  fs::current_path(was);
  EXPECT_EQ(status, 2) << err_.str();
  EXPECT_NE(err_.str().find("no file name"), std::string::npos) << err_.str();
  EXPECT_TRUE(fs::is_empty(tmp_.path()));
}

}  // namespace
