// The real program, run as a player's tools would run it: scripts on disk or standard input, a
// temporary data folder, the exit status and both output streams.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/fake_games_server.h"
#include "support/files.h"
#include "support/harness.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// A new player's first steps: consent on the loading screen, then the game scene loads (its
// menu takes clicks some 30 frames later).
const std::string kNewPlayer = "frames 50\nclick AcceptContract\nclick startGame\nframes 40\n";

struct Result {
  int status = -1;
  std::string out, err;
};

// A new game's save with 7 rubies, as save write reads it.
const std::string kSevenRubies =
    R"({"contractAccept": true, "wantGooglePlay": true, "autoWin": false, "version": 1,
        "treeLevel": 0, "rubys": 7, "jewels": 0, "difficultyLevel": 0, "chestType": 0,
        "chestLevel": 0, "treeNextCollect": 0, "lockLifeStoryChest": 5,
        "stat_collectedCoins": 0, "stat_chestsTotal": 0, "stat_chestsOpened": 0,
        "stat_klickedPins": 0, "stat_lostHearts": 0, "stat_shownVideos": 0,
        "chestBought": [true, false, false, false, false, false, false, false, false, false]})";

// Starts the program args[0] with `args` as its arguments; 0 when it could not be started.
pid_t Spawn(std::vector<std::string> args, const posix_spawn_file_actions_t* actions) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], actions, nullptr, argv.data(), environ) != 0) return 0;
  return pid;
}

// While it lives, a window started from the test opens on no display: SDL's dummy driver, and no
// X or Wayland display to fall back on for a message box (run from a desktop, one would wait
// for a click that never comes).
class NoDisplay {
 public:
  NoDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
      if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
      ::unsetenv(name);
    }
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
  }
  ~NoDisplay() {
    ::unsetenv("SDL_VIDEODRIVER");
    for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
  }
  NoDisplay(const NoDisplay&) = delete;
  NoDisplay& operator=(const NoDisplay&) = delete;

 private:
  std::vector<std::pair<std::string, std::string>> saved_;
};

// The user and group setpriv drops root to, and a folder's mode that lets them pass.
constexpr uid_t kNobody = 65534;
constexpr fs::perms kSearchableByAll = fs::perms::owner_all | fs::perms::group_read |
                                       fs::perms::group_exec | fs::perms::others_read |
                                       fs::perms::others_exec;

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ScriptTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = pinpick::test::MakeTempDir("pinpick-script"); }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Runs pinpick with `args`; `input` is its standard input.
  Result Run(const std::vector<std::string>& args, const std::string& input = "") {
    return RunProgram(PINPICK_BINARY, args, input);
  }
  Result RunProgram(const std::string& program, const std::vector<std::string>& args,
                    const std::string& input = "") {
    const fs::path in = dir_ / "stdin", out = dir_ / "stdout", err = dir_ / "stderr";
    std::ofstream(in, std::ios::binary) << input;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    Result r;
    const pid_t pid = Spawn(all, &actions);
    if (pid == 0) {
      ADD_FAILURE() << "cannot start " << program;
      posix_spawn_file_actions_destroy(&actions);
      return r;
    }
    posix_spawn_file_actions_destroy(&actions);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    r.out = Slurp(out);
    r.err = Slurp(err);
    return r;
  }

  // A script from standard input, on a data folder of its own.
  Result Script(const std::string& text, std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"script", "-", "--data-dir", NewDataDir()};
    args.insert(args.end(), extra.begin(), extra.end());
    return Run(args, text);
  }

  std::string NewDataDir() { return (dir_ / ("data" + std::to_string(++data_dirs_))).string(); }

  fs::path dir_;
  int data_dirs_ = 0;
};

TEST_F(ScriptTest, HelpAndVersion) {
  Result help = Run({"--help"});
  EXPECT_EQ(help.status, 0) << help.err;
  for (const char* part : {"pinpick script FILE|-", "--data-dir", "--seed", "--dt", "--window",
                           "until-inside", "clock [SECONDS]", "save show FILE"})
    EXPECT_NE(help.out.find(part), std::string::npos) << part << " not in:\n" << help.out;

  Result script_help = Run({"script", "--help"});
  EXPECT_EQ(script_help.status, 0);
  EXPECT_NE(script_help.out.find("--now"), std::string::npos) << script_help.out;

  Result version = Run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "pinpick " PINPICK_VERSION "\n");
}

TEST_F(ScriptTest, AGamesServerSignsInOnTheSheetAndOneThatMayNotBeUsedIsRefused) {
  pinpick::test::FakeGamesServer server;
  const std::string dir = NewDataDir();
  Result r = Run({"script", "-", "--data-dir", dir, "--games-server", server.url()},
                 kNewPlayer +
                     "network on\nclick Settings\nclick googlePlayButtons[0]\nframes 2\n"
                     "type Mara\nclick signInContinue\nsettle\nstate GooglePlayManager\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto state = nlohmann::json::parse(r.out.substr(r.out.rfind('{')));
  EXPECT_EQ(state["signedIn"], true);
  EXPECT_EQ(state["player"], "Mara");
  EXPECT_EQ(state["server"], server.url());
  EXPECT_EQ(state["outbox"], 0);
  EXPECT_EQ(server.players(), (std::map<std::string, std::string>{{"1", "Mara"}}));

  // The settings' entry serves when the command line names none.
  std::ofstream(dir + "/settings.json") << R"({"gamesServer": ")" << server.url() << R"("})";
  r = Run({"script", "-", "--data-dir", dir}, kNewPlayer + "settle\nstate GooglePlayManager\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(R"("server":")" + server.url()), std::string::npos) << r.out;

  for (const char* url : {"http://games.example.org", "https://a:b@games.example.org", ""}) {
    SCOPED_TRACE(url);
    r = Run({"script", "-", "--data-dir", NewDataDir(), "--games-server", url}, "");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("pinpick: --games-server", 0), 0u) << r.err;
  }
}

TEST_F(ScriptTest, FaultyLinesStopTheRunNamingTheLine) {
  struct Case {
    std::string script;
    std::string message;  // the start of standard error
  };
  const std::vector<Case> cases = {
      {"frames 1\n\n  # a comment\nfly away\n", "line 4: unknown command 'fly'"},
      {"frames x\n", "line 1: frames: bad frame count 'x'"},
      {"frames -1\n", "line 1: frames: bad frame count '-1'"},
      {"frames 1 2\n", "line 1: frames: too many arguments"},
      {"frames\n", "line 1: frames: missing argument"},
      {"tap now\n", "line 1: tap: too many arguments"},
      {"frames 2 # two\nclick NoSuchThing\n", "line 2: no object named 'NoSuchThing'"},
      {"slide NoSuchThing 1\n", "line 1: no object named 'NoSuchThing'"},
      {"slide difficultySlider lots\n", "line 1: slide: bad value 'lots'"},
      {"slide difficultySlider nan\n", "line 1: slide: bad value 'nan'"},
      {"state NoSuchComponent\n", "line 1: no component 'NoSuchComponent' in the scene"},
      {"until-inside many\n", "line 1: until-inside: bad frame count 'many'"},
      // The loading scene has no dial.
      {"until-inside 3\n", "line 1: no GameManager in the scene"},
      {"screenshot\n", "line 1: screenshot: missing argument"},
      // What does not print is shown escaped (a script saved with a byte-order mark once failed
      // on "unknown command 'frames'"); a word longer than any path is cut short.
      {std::string("\xef\xbb\xbf") + "frames 1\n", "line 1: unknown command '\\ufeffframes'\n"},
      {"click \x1b[2J\n", "line 1: no object named '\\u001b[2J'\n"},
      {"network \x1b[2J\n", "line 1: network: say on or off, not '\\u001b[2J'\n"},
      {"fail \x1b]0;title\x07\n",
       "line 1: fail: no request kind '\\u001b]0;title\\u0007' (known: "},
      {"click " + std::string(5000, 'y') + "\n",
       "line 1: no object named '" + std::string(4096, 'y') + "...'\n"},
      // An over-long line ends the run there: what follows it is never read as commands.
      {"frames 1\n" + std::string((1u << 20) + 1, 'x') + "\nstate\n",
       "line 2: longer than 1048576 bytes"},
  };
  for (const auto& c : cases) {
    Result r = Script(c.script);
    EXPECT_EQ(r.status, 2) << c.script;
    EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << c.script << "\nstderr: " << r.err;
  }
}

// A script longer than 2^31 lines (or 2^32) still names the right line: the count starts high
// here rather than after billions of lines.
TEST_F(ScriptTest, LinesAreCountedPastTheEndOfA32BitCount) {
  struct Case {
    std::uint64_t firstLine;
    std::string script;
    std::string said;
  };
  const Case cases[] = {
      {(1ull << 31) - 1, "frames 0\nbogus\n", "line 2147483648: unknown command 'bogus'\n"},
      {(1ull << 32) - 1, "frames 0\n" + std::string((1u << 20) + 1, 'x') + "\n",
       "line 4294967296: longer than 1048576 bytes\n"},
  };
  for (const Case& c : cases) {
    pinpick::ScriptOptions options;
    options.dataDir = NewDataDir();
    options.firstLine = c.firstLine;
    std::istringstream in(c.script);
    std::ostringstream out, err;
    EXPECT_EQ(pinpick::RunScript(in, out, err, options), 2);
    EXPECT_EQ(err.str(), c.said);
  }
}

// A read that fails part way (a disk error; /proc/self/mem fails at once) is no end of the
// script: the run stops with status 2 and says so. From a file it once ended the program with an
// uncaught exception; from standard input it passed for the end, with status 0.
TEST_F(ScriptTest, AScriptThatCannotBeReadToItsEndIsRefused) {
  const std::string dir = NewDataDir();
  for (const char* from : {"/proc/self/mem", "a folder"}) {
    SCOPED_TRACE(from);
    const bool folder = std::string(from) == "a folder";
    // A folder as a script file is refused before it is read; as standard input it is read.
    if (!folder) {
      Result r = Run({"script", from, "--data-dir", dir});
      EXPECT_EQ(r.status, 2) << r.err;
      EXPECT_NE(r.err.find("could not be read"), std::string::npos) << r.err;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, folder ? dir_.c_str() : from, O_RDONLY, 0);
    const fs::path err = dir_ / "stderr";
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const pid_t pid = Spawn({PINPICK_BINARY, "script", "-", "--data-dir", dir}, &actions);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_NE(pid, 0);
    int wstatus = 0;
    ASSERT_EQ(waitpid(pid, &wstatus, 0), pid);
    ASSERT_TRUE(WIFEXITED(wstatus));
    EXPECT_EQ(WEXITSTATUS(wstatus), 2);
    EXPECT_NE(Slurp(err).find("could not be read"), std::string::npos) << Slurp(err);
  }
}

TEST_F(ScriptTest, OutputBeforeAFaultIsKept) {
  Result r = Script("log\nsounds\nbogus\nlog\n");
  EXPECT_EQ(r.status, 2);
  std::istringstream lines(r.out);
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    EXPECT_TRUE(nlohmann::json::parse(line).is_array()) << line;
    ++count;
  }
  EXPECT_EQ(count, 2) << r.out;
  EXPECT_EQ(r.err.rfind("line 3: ", 0), 0u) << r.err;
}

TEST_F(ScriptTest, BadCommandLinesExitWithStatus2) {
  const std::vector<std::vector<std::string>> cases = {
      {"script", "-", "--dt", "0"},
      {"script", "-", "--dt", "1.5"},
      {"script", "-", "--dt", "fast"},
      {"script", "-", "--now", "0"},
      {"script", "-", "--now", "18446744073709551615"},  // would wrap to year 1
      {"script", "-", "--now", "3155378976000000000"},   // year 10000
      {"script", dir_.string()},                         // a folder runs nothing
      {"script", "-", "--seed", "-1"},
      {"script", "-", "--seed", "99999999999999999999999"},
      {"script", "-", "--window", "540x960"},
      {"script"},
      {"script", (fs::path(PINPICK_BINARY).parent_path() / "no-such-script.txt").string()},
      {"--window", "540"},
      {"--window", "0x960"},
      {"--bogus"},
      {"save"},
      {"save", "show"},
  };
  for (const auto& args : cases) {
    std::vector<std::string> with_dir = args;
    with_dir.insert(with_dir.end(), {"--data-dir", NewDataDir()});
    if (args[0] == "save") with_dir = args;
    Result r = Run(with_dir, "frames 1\n");
    std::string joined;
    for (const auto& a : args) joined += a + " ";
    EXPECT_EQ(r.status, 2) << joined << "\nstderr: " << r.err;
    EXPECT_FALSE(r.err.empty()) << joined;
  }
  // An empty folder name would mean the player's own data folder.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--data-dir", "", "script", "-"}, {"script", "-", "--data-dir", ""}}) {
    Result r = Run(args, "frames 1\n");
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("--data-dir needs a folder name"), std::string::npos) << r.err;
  }
  // The last moment of year 9999 is a clock the game can run at.
  Result late = Script("frames 1\n", {"--now", "3155378975999999999"});
  EXPECT_EQ(late.status, 0) << late.err;
}

// Two copies of the game on one folder would each save the record they loaded, and one win
// would be lost: while one runs, a second window, a second script and save write are refused;
// save show only reads and may.
TEST_F(ScriptTest, OneCopyAtATimeOnADataFolder) {
  const std::string data = NewDataDir();
  const std::string save = data + "/save.state";
  fs::create_directories(data);
  const std::string stale = data + "/save.state.tmp-" + std::to_string(pinpick::test::DeadPid());
  std::ofstream(stale) << "left by a killed save";
  // The player's files that only look like a temporary file of the game are theirs.
  std::ofstream(data + "/thesis.tex.tmp-3") << "x";
  std::ofstream(data + "/report.tmp-20240101") << "y";
  ASSERT_EQ(Script("frames 1\n").status, 0);
  ASSERT_EQ(Run({"script", "-", "--data-dir", data}, "frames 2\n").status, 0);
  EXPECT_FALSE(fs::exists(stale)) << "a stale temporary file stays";
  EXPECT_EQ(Slurp(data + "/thesis.tex.tmp-3"), "x");
  EXPECT_EQ(Slurp(data + "/report.tmp-20240101"), "y");
  EXPECT_TRUE(fs::exists(data + "/pinpick.lock"));

  Result shown = Run({"save", "show", "/dev/null"});
  ASSERT_EQ(shown.status, 2);
  // A save to show and to refuse to replace.
  ASSERT_EQ(Run({"save", "write", save}, kSevenRubies).status, 0);

  // The first copy: a script that waits on its standard input, holding the folder.
  int feed[2];
  ASSERT_EQ(::pipe(feed), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, feed[0], 0);
  posix_spawn_file_actions_addclose(&actions, feed[1]);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const pid_t first = Spawn({PINPICK_BINARY, "script", "-", "--data-dir", data}, &actions);
  posix_spawn_file_actions_destroy(&actions);
  ASSERT_NE(first, 0);
  ::close(feed[0]);
  // It holds the lock once it has answered a line.
  const std::string hello = "log\n";
  ASSERT_EQ(::write(feed[1], hello.data(), hello.size()), static_cast<ssize_t>(hello.size()));
  for (;;) {
    int fd = ::open((data + "/pinpick.lock").c_str(), O_RDONLY);
    bool held = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    if (fd >= 0) ::close(fd);
    if (held) break;
    ::usleep(10000);
  }

  Result second = Run({"script", "-", "--data-dir", data}, "frames 1\n");
  EXPECT_EQ(second.status, 2);
  EXPECT_NE(second.err.find("in use by another copy of pinpick"), std::string::npos) << second.err;
  const std::string before = Slurp(save);
  Result write = Run({"save", "write", save}, kSevenRubies);
  EXPECT_EQ(write.status, 2);
  EXPECT_NE(write.err.find("in use by a running pinpick"), std::string::npos) << write.err;
  EXPECT_EQ(Slurp(save), before);
  Result show = Run({"save", "show", save});
  EXPECT_EQ(show.status, 0) << show.err;
  // A window: no display is needed to be refused (the message box then only reaches the log).
  Result window;
  {
    NoDisplay no_display;
    window = Run({"--data-dir", data});
  }
  EXPECT_EQ(window.status, 1);
  EXPECT_NE(window.err.find("already running with the data folder " + data), std::string::npos)
      << window.err;

  ::close(feed[1]);  // the first copy reads the end of its script and exits
  int status = 0;
  ASSERT_EQ(::waitpid(first, &status, 0), first);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(Run({"script", "-", "--data-dir", data}, "frames 1\n").status, 0);
}

// A screenshot or a frame log never lands on a file of the data folder in use (it would wipe
// the save or the games database), nor on what is no regular file (a FIFO would hang the run):
// each is refused with status 2 before anything is written, and the game's files stay as they
// were.
TEST_F(ScriptTest, OutputFilesNeverLandOnTheGamesOwnFilesOrWhatIsNoFile) {
  const std::string data = NewDataDir(), save = data + "/save.state";
  fs::create_directories(data);
  ASSERT_EQ(Run({"save", "write", save}, kSevenRubies).status, 0);
  // Into the game scene, whose games service makes games.sqlite.
  ASSERT_EQ(Run({"script", "-", "--data-dir", data}, "frames 100\n").status, 0);
  const fs::path out = dir_ / "out";
  fs::create_directories(out);
  fs::create_symlink(save, out / "save-link");
  ASSERT_EQ(::mkfifo((out / "fifo").c_str(), 0600), 0);
  // The files a stray output would wipe (each run appends its launch to analytics.jsonl).
  auto game_files = [&] {
    std::vector<std::pair<std::string, std::size_t>> files;
    for (const char* name : {"save.state", "games.sqlite"})
      if (fs::exists(data + "/" + name))
        files.emplace_back(name, std::hash<std::string>{}(Slurp(data + "/" + name)));
    return files;
  };
  const auto before = game_files();
  ASSERT_EQ(before.size(), 2u);
  const std::string refused[] = {save,
                                 data + "/games.sqlite",
                                 data + "/shot.png",
                                 (out / "save-link").string(),
                                 (out / "fifo").string(),
                                 "/dev/full",
                                 out.string(),
                                 "/proc/version"};
  for (const std::string& file : refused) {
    SCOPED_TRACE(file);
    Result shot = Run({"script", "-", "--data-dir", data}, "frames 1\nscreenshot " + file + "\n");
    EXPECT_EQ(shot.status, 2) << shot.err;
    EXPECT_NE(shot.err.find("line 2: screenshot: not writing"), std::string::npos) << shot.err;
    Result log;
    {
      NoDisplay no_display;
      log = Run({"--data-dir", data, "--frame-log", file});
    }
    EXPECT_EQ(log.status, 2) << log.err;
    EXPECT_NE(log.err.find("--frame-log " + file + ": "), std::string::npos) << log.err;
    EXPECT_EQ(game_files(), before);
  }
  EXPECT_TRUE(fs::is_fifo(out / "fifo"));
  EXPECT_TRUE(fs::is_symlink(out / "save-link"));
  Result shot = Run({"script", "-", "--data-dir", data},
                    "frames 1\nscreenshot " + (out / "shot.png").string() + "\n");
  EXPECT_EQ(shot.status, 0) << shot.err;
  EXPECT_EQ(Slurp(out / "shot.png").substr(1, 3), "PNG");
}

// The real thing where the machine allows it: a save of mode 000 that the player's user may not
// read is kept, not moved aside as corrupt, and the player is told.
TEST_F(ScriptTest, ASaveThePlayerMayNotReadIsKept) {
  const std::string data = NewDataDir();
  fs::create_directories(data);
  const std::string save = data + "/save.state";
  ASSERT_EQ(Run({"save", "write", save}, kSevenRubies).status, 0);
  const std::string bytes = Slurp(save);
  fs::permissions(save, fs::perms::none);
  std::vector<std::string> args{"script", "-", "--data-dir", data};
  if (::geteuid() == 0) {
    // Root reads any file: the game runs as nobody, in a data folder of nobody's own (one that
    // others may write would be refused).
    if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv to drop root with";
    fs::permissions(dir_, kSearchableByAll);
    ASSERT_EQ(::chown(data.c_str(), kNobody, kNobody), 0);
    args.insert(args.begin(),
                {"--reuid=65534", "--regid=65534", "--clear-groups", "--", PINPICK_BINARY});
  }
  Result r = ::geteuid() == 0 ? RunProgram("/usr/bin/setpriv", args,
                                           kNewPlayer + "frames 150\nstate\nstate NoticeBox\n")
                              : Run(args, kNewPlayer + "frames 150\nstate\nstate NoticeBox\n");
  if (::geteuid() == 0 && r.status != 0 && r.err.find("setpriv") != std::string::npos)
    GTEST_SKIP() << "setpriv cannot drop to nobody here: " << r.err;
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream lines(r.out);
  std::string game, box;
  std::getline(lines, game);
  std::getline(lines, box);
  EXPECT_EQ(nlohmann::json::parse(game)["rubys"], 0) << game;  // a new game
  EXPECT_NE(nlohmann::json::parse(box)["text"].get<std::string>().find("cannot be read"),
            std::string::npos)
      << box;
  fs::permissions(save, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(Slurp(save), bytes);
  for (const auto& e : fs::directory_iterator(data))
    EXPECT_EQ(e.path().filename().string().find("corrupt"), std::string::npos) << e.path();
}

// A window on a data folder whose lock file cannot be made (a read-only folder, a folder in the
// lock file's place) plays on and tells the player that nothing will be saved. The window runs on
// SDL's dummy video driver and is closed as a desktop closes it, by SIGTERM.
TEST_F(ScriptTest, AWindowWithoutItsLockFilePlaysOnAndSaysSo) {
  struct Case {
    const char* what;
    bool readOnly;  // else a folder stands where the lock file would be
  };
  for (const Case& c :
       {Case{"a folder in the lock file's place", false}, Case{"a read-only data folder", true}}) {
    SCOPED_TRACE(c.what);
    const std::string data = NewDataDir();
    fs::create_directories(data);
    std::vector<std::string> args{PINPICK_BINARY, "--data-dir", data};
    if (c.readOnly) {
      fs::permissions(data, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read |
                                fs::perms::others_exec);
      if (::geteuid() == 0) {
        // Root writes any folder: the game runs as nobody, in root's folder that it may read.
        if (::access("/usr/bin/setpriv", X_OK) != 0) continue;
        fs::permissions(dir_, kSearchableByAll);
        args.insert(args.begin(),
                    {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"});
      }
    } else {
      fs::create_directories(data + "/pinpick.lock");
    }
    const fs::path err = dir_ / "window-stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    {
      NoDisplay no_display;
      pid = Spawn(args, &actions);
    }
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_NE(pid, 0);
    // The window goes on past the lock: its loading screen asks a new player for consent, with
    // the notice on top, and waits there.
    std::string log;
    int status = 0;
    bool ended = false;
    const std::string told = "Notice: The data folder " + data + " cannot be written";
    for (int i = 0; i < 3000 && log.find(told) == std::string::npos; ++i) {
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        ended = true;
        break;
      }
      ::usleep(10000);
      log = Slurp(err);
    }
    // Told, it must still be playing a moment later.
    if (!ended) {
      ::usleep(500000);
      ended = ::waitpid(pid, &status, WNOHANG) == pid;
    }
    if (!ended) {
      ::kill(pid, SIGTERM);
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    }
    log = Slurp(err);
    if (c.readOnly && ::geteuid() == 0 && log.find("setpriv") != std::string::npos) continue;
    EXPECT_FALSE(ended) << "the window ended by itself:\n" << log;
    EXPECT_NE(log.find(told), std::string::npos) << log;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << '\n' << log;
  }
}

// The game follows links in its data folder, so in a folder another user can write (or owns),
// that user could steer its writes: as root, onto any file. Such a folder is refused before
// anything is written in it: a script and save write with status 2, a window with a message
// box and status 1. save show only reads, and may.
TEST_F(ScriptTest, ADataFolderOthersCanWriteIsRefused) {
  using P = fs::perms;
  const P mine = kSearchableByAll;  // 755
  struct Case {
    const char* what;
    P above, folder;  // the modes of the folder above the data folder and of the data folder
    bool otherOwner;  // the data folder belongs to nobody
    bool otherGroup;  // the data folder's group is nogroup, not the player's own
    bool link;        // --data-dir names a link to the data folder
    bool refused;
  };
  const Case cases[] = {
      {"mode 700", mine, P::owner_all, false, false, false, false},
      {"mode 755 under a sticky folder every user writes", P::all | P::sticky_bit, mine, false,
       false, false, false},
      {"group-writable by the player's own group", mine, mine | P::group_write, false, false, false,
       false},
      {"writable by every user", mine, P::all, false, false, false, true},
      {"sticky and writable by every user", mine, P::all | P::sticky_bit, false, false, false,
       true},
      {"under a folder every user writes", P::all, mine, false, false, false, true},
      {"a link to a folder every user writes", mine, P::all, false, false, true, true},
      {"writable by a group not the player's", mine, mine | P::group_write, false, true, false,
       true},
      {"of another user", mine, mine, true, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Only root gives a folder away, and a plain player's own group may be one shared by many.
    const bool root_only = c.otherOwner || c.otherGroup || (c.folder & P::group_write) != P::none;
    if (root_only && ::geteuid() != 0) continue;
    const fs::path above = NewDataDir();
    const fs::path folder = above / "data";
    fs::create_directories(folder);
    // Where the folder is refused, a link planted where the save goes, to a file of the
    // player's: the game must not rename it aside or replace it.
    const fs::path notes = dir_ / "notes.txt";
    if (c.refused) {
      std::ofstream(notes) << "my notes";
      fs::create_symlink(notes, folder / "save.state");
    }
    fs::permissions(folder, c.folder);
    fs::permissions(above, c.above);
    if (c.otherOwner || c.otherGroup) {
      ASSERT_EQ(::chown(folder.c_str(), c.otherOwner ? kNobody : static_cast<uid_t>(-1),
                        c.otherGroup ? kNobody : static_cast<gid_t>(-1)),
                0);
    }
    fs::path given = folder;
    if (c.link) {
      given = dir_ / ("link-" + std::to_string(data_dirs_));
      fs::create_symlink(folder, given);
    }
    const std::string save = (given / "save.state").string();
    const std::string beside = (given / "other.state").string();

    Result script = Run({"script", "-", "--data-dir", given}, kNewPlayer + "frames 10\n");
    Result write = Run({"save", "write", save, "--force"}, kSevenRubies);
    Result write_beside = Run({"save", "write", beside}, kSevenRubies);
    if (!c.refused) {
      EXPECT_EQ(script.status, 0) << script.err;
      EXPECT_EQ(write.status, 0) << write.err;
      EXPECT_EQ(write_beside.status, 0) << write_beside.err;
      EXPECT_EQ(Run({"save", "show", beside}).status, 0);
      continue;
    }
    Result window;
    {
      NoDisplay no_display;
      window = Run({"--data-dir", given});
    }
    const std::string refused = "will not use the data folder " + given.string() + ": ";
    EXPECT_EQ(script.status, 2) << script.err;
    EXPECT_NE(script.err.find(refused), std::string::npos) << script.err;
    EXPECT_EQ(window.status, 1) << window.err;
    EXPECT_NE(window.err.find(refused), std::string::npos) << window.err;
    for (const Result* w : {&write, &write_beside}) {
      EXPECT_EQ(w->status, 2) << w->err;
      EXPECT_NE(w->err.find("could steer the write"), std::string::npos) << w->err;
    }
    // Nothing was made, moved or written there.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"save.state"});
    EXPECT_TRUE(fs::is_symlink(folder / "save.state"));
    EXPECT_EQ(Slurp(notes), "my notes");
    fs::permissions(above, mine);
  }

  // A save there is only read: save show shows it.
  const fs::path open = NewDataDir();
  fs::create_directories(open);
  ASSERT_EQ(Run({"save", "write", (open / "save.state").string()}, kSevenRubies).status, 0);
  fs::permissions(open, P::all);
  Result shown = Run({"save", "show", (open / "save.state").string()});
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(nlohmann::json::parse(shown.out)["rubys"], 7);
}

TEST_F(ScriptTest, ScriptFromAFileWithOptionsOnEitherSide) {
  const fs::path file = dir_ / "run.txt";
  std::ofstream(file) << "frames 3\nstate LoadingScreen\n";
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"script", file.string(), "--seed", "5", "--data-dir", NewDataDir()},
           {"--seed", "5", "--data-dir", NewDataDir(), "script", file.string()}}) {
    Result r = Run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    nlohmann::json state = nlohmann::json::parse(r.out);
    EXPECT_EQ(state["scene"], 0) << r.out;
  }
}

// --player is a name as the sign-in sheet takes one, or the run is refused: nothing of it
// reaches games.sqlite.
TEST_F(ScriptTest, PlayerNamesKeepTheRuleForNames) {
  const std::string sign_in = "network on\n" + kNewPlayer + "frames 10\nstate GooglePlayManager\n";
  struct Case {
    const char* what;
    std::string name;
  };
  const Case refused[] = {
      {"a control byte", "Ma\x01ra"},
      {"a newline", "Mara\nroot"},
      {"an escape sequence", "\x1b]0;owned\x07"},
      {"a lone lead byte", "\xc3"},
      {"3,000 continuation bytes", std::string(3000, '\x80')},
      {"25 characters", std::string(25, 'x')},
      {"10 KB", std::string(10240, 'y')},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    const std::string dir = NewDataDir();
    Result r = Run({"script", "-", "--data-dir", dir, "--player", c.name}, sign_in);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("--player"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << "the name is shown escaped";
    EXPECT_FALSE(fs::exists(dir + "/games.sqlite"));
  }
  const std::string zoe = "Zo\xc3\xab " + std::string(20, 'z');  // 24 characters, 25 bytes
  Result r = Run({"script", "-", "--data-dir", NewDataDir(), "--player", zoe}, sign_in);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(nlohmann::json::parse(r.out)["player"], zoe) << r.out;
}

// Without --data-dir the game keeps its files in the XDG data folder; an empty or a relative
// XDG_DATA_HOME does not count (the base directory rules say so), and ~/.local/share serves.
TEST_F(ScriptTest, TheDefaultDataFolderKeepsTheBaseDirectoryRules) {
  const fs::path home = dir_ / "home";
  const fs::path start = dir_ / "started-here";
  fs::create_directories(home);
  fs::create_directories(start);
  struct Case {
    const char* what;
    std::optional<std::string> xdg;  // none: unset
    fs::path folder;
  };
  const Case cases[] = {
      {"unset", std::nullopt, home / ".local/share/pinpick/pinpick"},
      {"empty", "", home / ".local/share/pinpick/pinpick"},
      {"relative", "data", home / ".local/share/pinpick/pinpick"},
      {"absolute", (dir_ / "xdg").string(), dir_ / "xdg/pinpick/pinpick"},
  };
  auto saved = [](const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  };
  auto restore = [](const char* name, const std::optional<std::string>& v) {
    if (v)
      ::setenv(name, v->c_str(), 1);
    else
      ::unsetenv(name);
  };
  const auto was_home = saved("HOME"), was_xdg = saved("XDG_DATA_HOME");
  const fs::path was_at = fs::current_path();
  ::setenv("HOME", home.c_str(), 1);
  fs::current_path(start);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restore("XDG_DATA_HOME", c.xdg);
    Result r = Run({"script", "-"}, "frames 1\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(c.folder / "analytics.jsonl")) << c.folder;
    EXPECT_TRUE(fs::is_empty(start)) << "a folder made where the game was started";
    EXPECT_FALSE(fs::exists("/pinpick/pinpick"));
    fs::remove_all(c.folder);
  }
  fs::current_path(was_at);
  restore("HOME", was_home);
  restore("XDG_DATA_HOME", was_xdg);
}

// key NAME as the window delivers keys; F11 headless flips the stored setting, which the next run
// on the folder finds. The developer's hidden target is there only with --developer.
TEST_F(ScriptTest, KeysAndTheDeveloperSwitch) {
  const std::string dir = NewDataDir();
  auto menu_state = [](const Result& r) { return nlohmann::json::parse(r.out); };
  Result r = Run({"script", "-", "--data-dir", dir},
                 kNewPlayer + "frames 50\nkey f11\nstate MenuManager\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(menu_state(r)["fullscreen"], true);
  r = Run({"script", "-", "--data-dir", dir}, kNewPlayer + "frames 50\nstate MenuManager\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(menu_state(r)["fullscreen"], true);

  r = Script("key tab\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("line 1: key: unknown key 'tab'"), std::string::npos) << r.err;
  EXPECT_EQ(Script("escape\n").status, 2);  // now key escape

  const std::string cheat =
      kNewPlayer +
      "frames 30\nclick Settings\nclick DatenschutzNutzung\nclick Cheat\nstate MenuManager\n";
  r = Script(cheat, {"--developer"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(menu_state(r)["cheat"], 1);
  r = Script(cheat);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("'Cheat' is not active"), std::string::npos) << r.err;
}

// A short visit to a lock: two runs on fresh data folders with the same seed and frame time must
// print the very same bytes.
TEST_F(ScriptTest, SameSeedAndFrameTimePrintTheSame) {
  const std::string play =
      "frames 50\n"
      "click AcceptContract\n"
      "click startGame\n"
      "frames 40\n"
      "click GoToChest\n"
      "click startChestButton\n"
      "until-inside\n"
      "tap\n"
      "state\n"
      "sounds\n"
      "log\n";
  // The same (fresh) folder both times: the game may log the save file's path.
  const std::string data = NewDataDir();
  const std::vector<std::string> args{"script", "-",  "--data-dir", data,
                                      "--seed", "42", "--dt",       "0.02"};
  Result first = Run(args, play);
  ASSERT_EQ(first.status, 0) << first.err;
  fs::remove_all(data);
  Result second = Run(args, play);
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(first.out, second.out);

  std::istringstream lines(first.out);
  std::string state_line, sounds_line, log_line, extra;
  std::getline(lines, state_line);
  std::getline(lines, sounds_line);
  std::getline(lines, log_line);
  EXPECT_FALSE(std::getline(lines, extra)) << first.out;
  auto state = nlohmann::json::parse(state_line);
  EXPECT_EQ(state["scene"], 1);
  EXPECT_EQ(state["stat_klickedPins"], 1) << state_line;  // the tap inside the zone was a hit
  auto sounds = nlohmann::json::parse(sounds_line);
  ASSERT_TRUE(sounds.is_array());
  bool picked = false;
  for (const auto& s : sounds) {
    EXPECT_TRUE(s["pitch"].is_number()) << sounds_line;
    picked = picked || s["cue"] == "Pick";
  }
  EXPECT_TRUE(picked) << sounds_line;
  EXPECT_TRUE(nlohmann::json::parse(log_line).is_array());
}

// A first launch, as a new player meets it: the consent panel, the bar that fills but does not
// hand over, the tick, the confirm, the fade-out and the game scene. The pages open from the
// panel; the end of the script saves nothing, and the launch is in analytics.jsonl.
TEST_F(ScriptTest, FirstLaunchAsksForConsentAndWaits) {
  const std::string data = NewDataDir();
  Result r = Run({"script", "-", "--data-dir", data},
                 "frames 50\n"
                 "state LoadingScreen\n"
                 "frames 600\n"
                 "state LoadingScreen\n"
                 "click OpenDatenschutz\n"
                 "click OpenNutzungsbedinungen\n"
                 "urls\n"
                 "click AcceptContract\n"
                 "click startGame\n"
                 "state LoadingScreen\n"
                 "frames 27\n"
                 "state LoadingScreen\n"
                 "frames 5\n"
                 "state\n"
                 "urls\n");
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream lines(r.out);
  std::vector<nlohmann::json> out;
  for (std::string line; std::getline(lines, line);) out.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(out.size(), 7u) << r.out;
  const auto& asked = out[0];
  EXPECT_EQ(asked["scene"], 0);
  EXPECT_EQ(asked["datenschutz"]["active"], true);
  EXPECT_EQ(asked["acceptCheckbox"]["active"], false);
  EXPECT_EQ(asked["startGame"], (nlohmann::json{{"active", true}, {"interactable", false}}));
  EXPECT_EQ(asked["contractAccept"], false);
  EXPECT_EQ(asked["animator"], (nlohmann::json{{"FadeOut", false}}));
  for (const char* field :
       {"slider", "nextSceen", "progress", "animator", "datenschutz", "contractAccept",
        "contracAcceptTemp", "acceptCheckbox", "startGame", "operation"})
    EXPECT_TRUE(asked.contains(field)) << field;

  const auto& waiting = out[1];
  EXPECT_EQ(waiting["scene"], 0) << "ten seconds on, still asking";
  EXPECT_EQ(waiting["progress"], 1.0);
  EXPECT_EQ(waiting["slider"], 1.0);
  EXPECT_EQ(waiting["nextSceen"], false);
  EXPECT_EQ(waiting["animator"]["FadeOut"], false);

  ASSERT_TRUE(out[2].is_array());
  ASSERT_EQ(out[2].size(), 2u) << out[2];
  EXPECT_EQ(out[2][0], waiting["privacyPolicyUrl"]);
  EXPECT_EQ(out[2][1], waiting["termsOfUseUrl"]);
  EXPECT_EQ(out[2][0].get<std::string>().rfind("file:///", 0), 0u) << out[2];

  const auto& confirmed = out[3];
  EXPECT_EQ(confirmed["datenschutz"]["active"], false);
  EXPECT_EQ(confirmed["contractAccept"], true);
  EXPECT_EQ(confirmed["contracAcceptTemp"], true);
  EXPECT_EQ(confirmed["scene"], 0);

  const auto& faded = out[4];
  EXPECT_EQ(faded["scene"], 0);
  EXPECT_EQ(faded["nextSceen"], true) << "the fade-out has played";
  EXPECT_EQ(out[5]["scene"], 1) << out[5];
  EXPECT_EQ(out[6], nlohmann::json::array());

  EXPECT_FALSE(fs::exists(fs::path(data) / "save.state")) << "the end of a script saves nothing";
  const std::string events = Slurp(fs::path(data) / "analytics.jsonl");
  EXPECT_EQ(events,
            "{\"time\":\"2024-01-01T00:00:00\",\"event\":\"tutorial_complete\",\"version\":"
            "\"" PINPICK_VERSION "\"}\n");
}

// The pinned wall clock moves by whole and fractional seconds without a frame, prints as
// {"ticks": N}, and stays within the years 1 to 9999.
TEST_F(ScriptTest, ClockMovesThePinnedWallClock) {
  Result r =
      Script("clock\nclock 86400\nclock\nclock -3.5\nclock\nframes 1\nclock\n", {"--dt", "0.25"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream lines(r.out);
  std::vector<std::uint64_t> ticks;
  for (std::string line; std::getline(lines, line);)
    ticks.push_back(nlohmann::json::parse(line)["ticks"]);
  ASSERT_EQ(ticks.size(), 4u) << r.out;
  EXPECT_EQ(ticks[0], 638'396'640'000'000'000ULL);
  EXPECT_EQ(ticks[1], ticks[0] + 864'000'000'000ULL);
  EXPECT_EQ(ticks[2], ticks[1] - 35'000'000ULL);
  EXPECT_EQ(ticks[3], ticks[2] + 2'500'000ULL) << "a frame of 0.25 s";

  // Frames at the end of year 9999 run, and the clock stays there: no date of year 10000 (a
  // damaged save was once kept as save.state.corrupt-100000101-...).
  const std::string data = NewDataDir();
  fs::create_directories(data);
  std::ofstream(data + "/save.state") << "damaged";
  Result late = Run({"script", "-", "--data-dir", data, "--now", "3155378975999999999"},
                    "frames 300\nclock\n");
  ASSERT_EQ(late.status, 0) << late.err;
  EXPECT_EQ(nlohmann::json::parse(late.out)["ticks"], 3'155'378'975'999'999'999ULL) << late.out;
  bool kept = false;
  for (const auto& e : fs::directory_iterator(data)) {
    const std::string name = e.path().filename();
    if (name.rfind("save.state.corrupt-", 0) == 0) {
      kept = true;
      EXPECT_EQ(name, "save.state.corrupt-99991231-235959");
    }
  }
  EXPECT_TRUE(kept);

  // Every file a run moves aside is named after the script's clock, so that two runs of one
  // script print the same log (the settings were once named after the real clock).
  std::vector<std::string> asides[2];
  for (auto& names : asides) {
    const std::string damaged = NewDataDir();
    fs::create_directories(damaged);
    for (const char* name : {"settings.json", "save.state", "games.sqlite"})
      std::ofstream(damaged + "/" + name) << "damaged";
    Result r = Run({"script", "-", "--data-dir", damaged, "--now", "638766615670000000"},
                   kNewPlayer + "frames 10\n");
    ASSERT_EQ(r.status, 0) << r.err;
    for (const auto& e : fs::directory_iterator(damaged))
      if (e.path().filename().string().find(".corrupt-") != std::string::npos)
        names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
  }
  // The game scene opens the games file a second of game time after the start.
  EXPECT_EQ(asides[0], (std::vector<std::string>{"games.sqlite.corrupt-20250304-050608",
                                                 "save.state.corrupt-20250304-050607",
                                                 "settings.json.corrupt-20250304-050607"}));
  EXPECT_EQ(asides[1], asides[0]);

  struct Case {
    const char* now;
    const char* script;
    int status;
  };
  const Case cases[] = {
      {"3155378975999999999", "clock 0\n", 0},
      {"3155378975999999999", "clock 0.0000001\n", 2},
      {"3155378975999999000", "clock 0.0000001\n", 0},
      {"638396640000000000", "clock -63839664000\n", 0},  // midnight, 1 January of year 1
      {"638396640000000000", "clock -63839664000.5\n", 2},
      {"638396640000000000", "clock 1e300\n", 2},
      {"638396640000000000", "clock soon\n", 2},
      {"638396640000000000", "clock 1 2\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("--now ") + c.now + ": " + c.script);
    Result run = Script(c.script, {"--now", c.now});
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.status == 2) {
      EXPECT_EQ(run.err.rfind("line 1: clock", 0), 0u) << run.err;
    }
  }
}

// A tree due in 5 s, reached by moving the clock: the harvest is offered at the next frame, and
// the menu's state shows the stage model and the tree controller's parameters.
TEST_F(ScriptTest, ClockBringsTheHarvestDue) {
  const std::string data = NewDataDir();
  fs::create_directories(data);
  const std::string save =
      R"({"contractAccept": true, "wantGooglePlay": false, "autoWin": false, "version": 1,
          "treeLevel": 1, "rubys": 0, "jewels": 0, "difficultyLevel": 0, "chestType": 0,
          "chestLevel": 0, "treeNextCollect": 0, "lockLifeStoryChest": 5,
          "stat_collectedCoins": 0, "stat_chestsTotal": 3, "stat_chestsOpened": 3,
          "stat_klickedPins": 0, "stat_lostHearts": 0, "stat_shownVideos": 0,
          "chestBought": [true, false, false, false, false, false, false, false, false, false]})";
  ASSERT_EQ(Run({"save", "write", data + "/save.state"}, save).status, 0);
  Result r = Run({"script", "-", "--data-dir", data},
                 "frames 200\nclick menuButton[1]\nframes 60\nclock 10\nstate\nframes 1\nstate\n"
                 "state MenuManager\n");
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream lines(r.out);
  std::string before, after, menu;
  std::getline(lines, before);
  std::getline(lines, after);
  std::getline(lines, menu);
  EXPECT_EQ(nlohmann::json::parse(before)["treeCollectButton"]["interactable"], false)
      << "no frame has seen the move yet";
  auto state = nlohmann::json::parse(after);
  EXPECT_EQ(state["treeCollectButton"]["interactable"], true) << after;
  EXPECT_EQ(state["treeCollectCountdown"], "5:00");
  auto m = nlohmann::json::parse(menu);
  ASSERT_EQ(m["treeModels"].size(), 6u) << menu;
  EXPECT_EQ(m["treeModels"][1]["active"], true);
  EXPECT_EQ(m["treeModels"][0]["active"], false);
  EXPECT_EQ(m["treeHolder"]["active"], true);
  EXPECT_EQ(m["treeAnimator"], (nlohmann::json{{"target_Tree", 0}, {"Grow", false}}));
}

}  // namespace
