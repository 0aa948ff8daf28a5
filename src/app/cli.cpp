/*
 * Turns the command line into one run of the game or of a file command, and its outcome into the
 * exit status. RunCli binds the option structs to the parser, parses, then tries the file
 * commands, the checks on the shared options, the script and last the window. The parser fills the
 * structs by reference, and each mode reads them only after parsing. Both playing modes resolve
 * the data folder first; the window then also takes its lock here, while a script is handed the
 * folder in its ScriptOptions.
 */
#include "app/cli.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>

#include "app/replay_command.h"
#include "app/save_command.h"
#include "app/script.h"
#include "app/service_backends.h"
#include "app/window_game.h"
#include "platform/backend/data_folder.h"
#include "platform/backend/local/local_games_service.h"
#include "platform/engine/application.h"
#include "platform/engine/clock.h"
#include "platform/engine/private_folder.h"
#include "platform/engine/random.h"
#include "platform/engine/storage.h"
#include "platform/engine/utf8.h"
#include "services/save_system.h"

namespace pinpick {
namespace {

// Shown by --help of both the main program and the script command. The text repeats defaults and
// limits that code holds elsewhere, such as the script's default seed and the longest player name,
// so a change there needs one here too.
constexpr const char* kFooter = R"(Usage:
  pinpick [--data-dir DIR] [--seed N] [--window WxH] [--developer] [--frame-log FILE]
          [--renderer gl|software] [--games-server URL]
      Opens the window and plays. Closing the window ends it. F11 switches full
      screen; the sound and full-screen switches and the window's size and place
      are kept in settings.json in the data folder (--window WxH sets the size
      for this run). --frame-log writes a line a frame, "INDEX MS": the frame's
      number from 0 and the time since the previous frame began, in milliseconds
      (never a file of the data folder, a FIFO or a device: exit 2).
      The window draws through OpenGL, or with SDL's 2D software renderer where
      OpenGL is only a software rasterizer (Mesa's llvmpipe: no GPU), which takes
      a fraction of the processor there; --renderer gl or software overrides.
  pinpick script FILE|- [--data-dir DIR] [--seed N] [--dt SECONDS] [--now TICKS]
                 [--player NAME] [--developer] [--games-server URL]
      Runs the same scenes headless, from the loading scene, one command a line
      (- reads standard input); # starts a comment, blank lines are skipped.
  pinpick replay FILE|-
      Plays a run record (runs/ in the data folder) again headless and prints one
      JSON line: outcome (won, failed, left; diverged), pinsPicked, heartsLost,
      score and board as the win reported them (null: none), autoWin, frames and
      a digest of the lock's state at every pin. Exit 0 when it replayed to its
      end, 2 when the record is refused (damaged, another version or build), 1
      when it diverged (an input the lock could not take at its frame).
  pinpick save show FILE
      Prints a save file as JSON.
  pinpick save write FILE [--force]
      Writes a save file from the JSON on standard input: where no file is, or
      over a save (--force: over any other regular file too).

Script commands:
  frames N            run N frames
  tap                 the pointer goes down in the next frame, which then runs
  key NAME            press and release a key over two frames, as the window
                      does: escape, back (the phone's back key; the same to the
                      game), space (a tap), f11 (switches the stored full-screen
                      setting), backspace and return (for a text field)
  click NAME          press and release over the button of object NAME (2 frames;
                      first, while a fade still covers it, frames until it does not)
  slide NAME VALUE    drag the slider of object NAME to VALUE (likewise)
  until-inside [MAX]  run frames until the needle is inside the first zone's hit
                      window at the start of a frame (at most MAX, default 1000)
  state [COMPONENT]   one line of JSON: the scene and every field of COMPONENT
                      (default GameManager); objects show as {"active", "interactable"};
                      MenuManager adds the tree controller's parameters (treeAnimator);
                      LoadingScreen shows its controller's parameters (animator)
                      and its scene load by its progress (operation; null before)
  log                 the debug log lines since the last log, as a JSON array
  urls                the URLs handed to the browser since the last urls, as a
                      JSON array (headless nothing opens)
  sounds              the cues played since the last sounds, with their pitch
  screenshot FILE     draw the current frame offscreen and write it as PNG (never
                      over a file of the data folder, a FIFO or a device: exit 2)
  clock [SECONDS]     move the pinned wall clock by SECONDS (a decimal, may be
                      negative; rounded to the nearest 100 ns tick) without
                      running a frame: the next frame sees it. Refused when it
                      would leave the years 1 to 9999. Alone: prints the clock
                      as {"ticks": N}
  network on|off      what the network reachability query answers from now on
                      (off until a script says on)
  fail KIND           the next service request of KIND fails: sign-in (silent or
                      on the sheet), score, achievement, scores-page, profiles
                      (the pages come back with no entries); ad (the next rewarded
                      video cannot play: it ends as failed)
  type TEXT           types TEXT (the rest of the line) into the focused text field,
                      in the next frame, which then runs; a field just focused has
                      its text selected, so typing replaces it
  settle [SECONDS]    waits in real time (at most SECONDS, default 10) until the
                      games service has nothing queued or on its way, running a
                      frame only when an answer waits for one (exit 1 if still busy)

--games-server URL (or "gamesServer" in settings.json) plays on a games server
instead: https, or plain http to this machine only. The sign-in sheet's name
registers the player there; the token is kept in games-server.json (mode 600);
runs and unlocks wait in outbox.sqlite until the server takes them.

Without it the games service is the local one, in games.sqlite in the data
folder. A silent sign-in signs in whoever signed in last on the data folder; the
first time, "player" (--player NAME to change it: at most 24 characters of
UTF-8, none a control character); the service's screens are on
the overlay, with the controls signInName, signInContinue, signInCancel,
achievementsClose, leaderboardsClose (and, on a games server, the period tabs
leaderboardsPeriod0 to 2). `state GooglePlayManager` adds the service's side:
the signed-in player, their unlocked achievements in unlock order and every
board's rows (rank, name, score); on a games server the player, the server, the
outbox's count and the server's answer to the last run.

Controls of the video break (on the overlay, above the scene): videoClose closes
the video early, which skips its reward. Scripts get the 5 s test video.
`state AdManager` shows videoReady and showing.

Every lock played is recorded into runs/ in the data folder (pinpick replay
plays one again). After a win, watchAgainButton watches it again (state Watch;
watchSpeed, watchClose); BestRuns (settings) and leaderboardsRuns open the list
of best runs (bestRunsWatch[N], bestRunsClose).

--developer turns on the developer's hidden functions (the tap target over the
title of the settings' privacy panel); without it they do not exist.

A run starts at the loading scene, as the game does, and appends its launch to
analytics.jsonl in the data folder. On a folder without a save that holds
consent, the consent panel comes up after the intro (frame 49 at the default
frame time): "frames 50", "click AcceptContract", "click startGame" pass it.
Either way the game scene then runs from frame 90, and its menu takes clicks
about 16 frames later, once it shows through the fade-in (click waits until a
control would take the press: shown, not covered, its screen not leaving). The
end of a script is not a quit: it saves nothing.

A script run is reproducible: the same seed and frame time print the same, byte
for byte. For that the seed defaults to 1, the network counts as unreachable,
and the wall clock is pinned: it starts at --now (default 2024-01-01 00:00) and
advances with game time only, standing still at the end of year 9999. A script
saves into the data folder as the game does: give it a folder of its own to
keep a player's save apart. An unknown command, a bad argument, a line longer
than 1 MiB or an object that cannot be used stops the run with "line N: ..."
and exit status 2.

One copy of pinpick at a time writes a data folder: the window and a script
hold the folder's lock file, pinpick.lock, while they run, and save write holds
the lock of the folder its file lands in (through a link, that of the file it
names). A second one on a folder in use is refused. So is a data folder (or
save write's folder) that belongs to another user or that other users can
write: they could steer what the game writes through a link.

Exit status: 0 when the run did what was asked; 2 for bad input (arguments,
script lines, JSON, a file that is not a save, a data folder in use or open to
others, a screenshot or frame log that would land on a file of the data folder
or on what is no regular file); 1 when the run itself fails (a screenshot, a
frame log or the data folder cannot be written).)";

// CLI11 would read "-1" (or a number too large) as some unsigned number; say no instead.
const CLI::Validator kUnsigned64(
    [](std::string& s) -> std::string {
      std::uint64_t v = 0;
      // For an unsigned type from_chars takes neither a sign nor a leading space, so "-1" fails at
      // its first character.
      auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
      // Both tests are needed: 12x parses as 12 without an error but stops before the end, while
      // 18446744073709551616 is read to its end but sets ec to out of range.
      bool ok = ec == std::errc() && end == s.data() + s.size();
      // An empty string tells CLI11 that the value is accepted; any other text becomes the error.
      return ok ? "" : "expected a whole number from 0 to 18446744073709551615, got " + s;
    },
    "", "UINT64");

// "540x960" -> width, height.
bool ParseSize(const std::string& s, int& w, int& h) {
  // Splits at the first x only: 540x960x2 leaves 960x2 as the height, which is refused because the
  // number stops at the second x.
  auto x = s.find('x');
  if (x == std::string::npos) return false;
  // The type is int, so from_chars would accept -540; the lower bound refuses it, and 0 too. An
  // empty part, as in x960, sets ec and fails.
  auto num = [](std::string_view part, int& out) {
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), out);
    return ec == std::errc() && end == part.data() + part.size() && out > 0 && out <= 16384;
  };
  std::string_view v(s);
  // The width is written even when the height then fails, so the caller must not use either on
  // false.
  return num(v.substr(0, x), w) && num(v.substr(x + 1), h);
}

// The given folder, or the platform's user data folder; created. Empty when neither works.
std::string DataFolder(const std::string& given) {
  std::string dir = given.empty() ? backend::DefaultDataFolder() : given;
  if (dir.empty()) {
    std::cerr << "pinpick: no user data folder; give one with --data-dir\n";
    return {};
  }
  std::error_code ec;
  // Parents are made too, and a folder that is already there is no error, so success is read from
  // ec and not from the return value.
  std::filesystem::create_directories(dir, ec);
  if (ec || !std::filesystem::is_directory(dir)) {
    std::cerr << "pinpick: cannot create the data folder '" << dir
              << "': " << (ec ? ec.message() : "not a folder") << '\n';
    return {};
  }
  return dir;
}

}  // namespace

// Refuses a folder others can write before anything is set or locked, so a refused folder gets no
// lock file from here. Only InUse stops the game after that; Held and Failed both end in true.
bool TakeWindowDataFolder(const std::string& dir) {
  // Started from a desktop menu nobody reads standard error: the player is told in a box.
  if (auto fault = engine::WhyOthersCanWrite(dir)) {
    const std::string text = engine::DataFolderRefusal(dir, *fault);
    std::cerr << "pinpick: " << text << '\n';
    backend::ShowMessageBox("pinpick", text);
    return false;
  }
  // LockDataFolder takes no folder of its own, so the path has to be set before it is called.
  engine::Storage::SetPersistentDataPath(dir);
  std::string why;
  switch (engine::Storage::LockDataFolder(&why)) {
    case engine::Storage::LockResult::Held:
      break;
    // Two copies saving into one folder could overwrite each other's progress, so this one does
    // not start.
    case engine::Storage::LockResult::InUse: {
      const std::string text =
          "pinpick is already running with the data folder " + dir + ". Close it first.";
      std::cerr << "pinpick: " << text << '\n';
      backend::ShowMessageBox("pinpick", text);
      return false;
    }
    case engine::Storage::LockResult::Failed:
      // The player may still play. Nothing is saved, though, even where a save would get
      // through: without the lock another copy may be writing the folder too.
      SaveSystem::StopSavingForThisRun("The data folder " + dir + " cannot be written (" + why +
                                       "). This game will not be saved.");
      break;
  }
  return true;
}

namespace {

// Works in a fixed order: folder, frame log, lock, random seed, developer switch, and only then
// the WindowGame, whose Run gives the exit status. Each refusal returns before the game is built.
int RunWindowMode(const std::string& data_dir, std::optional<std::uint64_t> seed,
                  const backend::WindowOptions& window, bool developer,
                  const std::string& games_server) {
  std::string dir = DataFolder(data_dir);
  if (dir.empty()) return 1;
  // Refused before the window opens: a frame log never lands on the game's own files (which it
  // would empty), a FIFO or a device.
  if (!window.frameLogPath.empty()) {
    // Check is given only the log's name, so the folder whose files it must spare is set first.
    // TakeWindowDataFolder sets the same path again later.
    engine::Storage::SetPersistentDataPath(dir);
    std::string why;
    if (engine::file::OutputFile::Check(window.frameLogPath, &why) !=
        engine::file::OutputFile::Status::Opened) {
      std::cerr << "pinpick: --frame-log " << window.frameLogPath << ": " << why << '\n';
      return 2;
    }
  }
  if (!TakeWindowDataFolder(dir)) return 1;
  // A fresh game every launch, unless a seed was asked for.
  engine::Random::Seed(seed.value_or(
      static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count())));
  engine::Application::SetDeveloper(developer);
  // The desktop account is the first to sign in.
  WindowGame game(window, backend::local::DesktopAccountName(), games_server);
  return game.Run();
}

// Runs a script from a file or, for -, from standard input. The options come by value, so the
// resolved folder can replace the given one without touching the caller's.
int RunScriptMode(const std::string& file, ScriptOptions options) {
  if (file != "-") {
    // A folder opens as a stream that reads nothing, which would look like an empty script.
    std::error_code ec;
    // The ec overload keeps a name that cannot be looked up from throwing; it counts as no folder
    // and fails at the opening below.
    if (std::filesystem::is_directory(file, ec)) {
      std::cerr << "pinpick: the script '" << file << "' is a folder\n";
      return 2;
    }
  }
  std::string dir = DataFolder(options.dataDir);
  if (dir.empty()) return 1;
  options.dataDir = dir;
  if (file == "-") {
    const int status = RunScript(std::cin, std::cout, std::cerr, options);
    // std::cin reads through stdio, which takes a read error for the end of the input.
    if (status == 0 && std::ferror(stdin)) {
      std::cerr << "the script could not be read to its end\n";
      return 2;
    }
    return status;
  }
  std::ifstream in(file);
  if (!in) {
    std::cerr << "pinpick: cannot open the script '" << file << "'\n";
    return 2;
  }
  return RunScript(in, std::cout, std::cerr, options);
}

// The main program's options: the window's, and those a script shares with it.
struct MainOptions {
  std::string dataDir;
  // Absent means the clock for the window and kDefaultScriptSeed for a script, so a given 0 stays
  // distinct from no seed.
  std::optional<std::uint64_t> seed;
  std::string windowSize;
  std::string frameLog;
  bool developer = false;
  // The gl default only fills the field: without the option RunWindowCommand leaves the choice to
  // the window.
  std::string renderer = "gl";
  // Empty when not given; the settings' server, or else the local service, is then used.
  std::string gamesServer;
  // Kept to ask, once parsed, whether each was given at all.
  CLI::Option* windowOpt = nullptr;
  CLI::Option* rendererOpt = nullptr;
  CLI::Option* frameLogOpt = nullptr;
  CLI::Option* gamesServerOpt = nullptr;
};

// The parser keeps references to the fields of o and writes them during parse, so o must not move
// or end before that. The modes' own checks happen later; only those attached with check run while
// parsing.
void AddMainOptions(CLI::App& app, MainOptions& o) {
  app.add_option("--data-dir", o.dataDir,
                 "Folder of the save file (default: the user data folder; created)")
      ->type_name("DIR");
  // The check sees the typed text before it is converted, which is what lets it refuse -1.
  app.add_option("--seed", o.seed,
                 "Seed of the random draws (window default: the time; script default: 1)")
      ->type_name("N")
      ->check(kUnsigned64);
  // No check is attached, so a malformed size gets the message of RunWindowCommand, with an
  // example in it.
  o.windowOpt =
      app.add_option("--window", o.windowSize,
                     "Window size in points for this run (default: the last size, or 540x960; "
                     "at least 360x640, at most the display's)")
          ->type_name("WxH");
  app.add_flag("--developer", o.developer,
               "Turns on the developer's hidden functions (never in a player's game)");
  // IsMember refuses any other word while parsing, so later code may take whatever is not software
  // for gl.
  o.rendererOpt =
      app.add_option("--renderer", o.renderer,
                     "Window: gl (OpenGL) or software (SDL's 2D renderer); default: OpenGL, "
                     "unless it is only a software rasterizer")
          ->type_name("gl|software")
          ->check(CLI::IsMember({"gl", "software"}));
  o.frameLogOpt =
      app.add_option("--frame-log", o.frameLog, "Window: a line a frame, INDEX MS, to FILE")
          ->type_name("FILE");
  o.gamesServerOpt =
      app.add_option("--games-server", o.gamesServer,
                     "The games server to play on: an https URL, or http to this machine only "
                     "(default: the settings' gamesServer, else the local games service)")
          ->type_name("URL");
}

// The options every mode that plays shares, checked; the exit status if they are wrong.
std::optional<int> CheckMainOptions(const CLI::App& app, const MainOptions& o) {
  // An empty folder name would quietly fall back to the player's own data folder.
  if (app.count("--data-dir") > 0 && o.dataDir.empty()) {
    std::cerr << "pinpick: --data-dir needs a folder name\n";
    return 2;
  }
  if (*o.gamesServerOpt) {
    std::optional<backend::net::ServerUrl> chosen;
    std::string fault;
    if (o.gamesServer.empty()) fault = "--games-server needs a URL";
    // A trial run for the fault alone. The chosen server is dropped, and the text as typed goes on
    // to the mode, but a bad URL ends the program before a data folder is touched or a window
    // opened.
    if (fault.empty()) ChooseGamesServer(o.gamesServer, "", &chosen, &fault);
    if (!fault.empty()) {
      std::cerr << "pinpick: " << fault << '\n';
      return 2;
    }
  }
  return std::nullopt;
}

// The window's options read and checked, then the window's run.
int RunWindowCommand(const MainOptions& o) {
  backend::WindowOptions window;
  // An empty path means no log further on, so an empty name would be ignored without a word.
  if (*o.frameLogOpt && o.frameLog.empty()) {
    std::cerr << "pinpick: --frame-log needs a file name\n";
    return 2;
  }
  window.frameLogPath = o.frameLog;
  // Not given: the window chooses by what OpenGL turns out to be.
  if (*o.rendererOpt)
    window.renderer = o.renderer == "software" ? backend::WindowOptions::Renderer::Software
                                               : backend::WindowOptions::Renderer::Gl;
  if (*o.windowOpt && !ParseSize(o.windowSize, window.width, window.height)) {
    std::cerr << "pinpick: --window wants WIDTHxHEIGHT, e.g. 540x960\n";
    return 2;
  }
  // Lets the window tell an asked size from its default even when the numbers are equal.
  window.sizeGiven = o.windowOpt->count() > 0;
  return RunWindowMode(o.dataDir, o.seed, window, o.developer, o.gamesServer);
}

// The script sub-command's own options, until they become the run's ScriptOptions.
struct ScriptCommand {
  // Set by AddScriptCommand and owned by the parser; true as a bool once parsing has met the
  // script command.
  CLI::App* app = nullptr;
  std::string file;
  // Only player is filled by the parser; RunScriptCommand adds the other values once they are
  // checked.
  ScriptOptions options;
  // A double as typed; RunScriptCommand narrows it to the float in options before it checks the
  // range.
  double dt = kDefaultScriptDt;
  std::uint64_t now = kDefaultScriptNow;
};

void AddScriptCommand(CLI::App& app, ScriptCommand& c) {
  c.app = app.add_subcommand("script", "Runs the game headless, driven by a script");
  c.app->add_option("FILE", c.file, "The script, or - for standard input")
      ->required()
      ->type_name("FILE|-");
  c.app->add_option("--dt", c.dt, "Frame time in seconds, in (0, 1] (default 1/60)")
      ->type_name("SECONDS");
  // The parser only ensures a whole number of 64 bits; 0 and times past the year 9999 are refused
  // later, in RunScriptCommand.
  c.app->add_option("--now", c.now, "Wall clock at the first frame, 100 ns ticks since 0001-01-01")
      ->type_name("TICKS")
      ->check(kUnsigned64);
  // Bound directly to options, so the default name in ScriptOptions stands when the option is
  // absent.
  c.app
      ->add_option("--player", c.options.player,
                   "Who a silent sign-in signs in before anyone has signed in on the data "
                   "folder (default: player)")
      ->type_name("NAME");
  c.app->footer(kFooter);
  // --data-dir and --seed are the main program's; they may stand after the script's name.
  c.app->fallthrough();
}

// The script's options read and checked, then the script's run.
int RunScriptCommand(const MainOptions& o, ScriptCommand& c) {
  // These belong to the main program and would parse without complaint beside script, so they are
  // refused rather than ignored. Given several, the message names one: --window before --frame-log
  // before --renderer.
  if (*o.windowOpt || *o.frameLogOpt || *o.rendererOpt) {
    std::cerr << "pinpick: "
              << (*o.windowOpt     ? "--window"
                  : *o.frameLogOpt ? "--frame-log"
                                   : "--renderer")
              << " is for the window, not for scripts\n";
    return 2;
  }
  ScriptOptions& options = c.options;
  // Checked as the float the frames will use: a tiny double would round to 0.
  options.dt = static_cast<float>(c.dt);
  // Written as a negation so that NaN is refused too, as every comparison with it is false. For
  // example 1e-50 has become 0 as a float and fails the first half.
  if (!(options.dt > 0 && options.dt <= 1)) {
    std::cerr << "pinpick: --dt must be more than 0 and at most 1 second\n";
    return 2;
  }
  if (options.player.find_first_not_of(" \t") == std::string::npos) {
    std::cerr << "pinpick: --player wants a name\n";
    return 2;
  }
  // Runs after the blank test, and an empty fault means the name is good. The refused name is
  // printed through ShownInError, since it may hold control characters.
  if (auto check = engine::utf8::CheckName(options.player); !check.fault.empty()) {
    std::cerr << "pinpick: --player '" << ShownInError(options.player) << "' " << check.fault
              << "; a name is at most " << engine::utf8::kMaxNameChars
              << " characters of UTF-8, none of them a control character\n";
    return 2;
  }
  // 0 gets a test of its own ahead of WallClockInRange, to match the lower limit of 1 in the
  // message.
  if (c.now == 0 || !engine::WallClockInRange(c.now)) {
    std::cerr << "pinpick: --now must be from 1 to " << engine::kEndOfYear9999Ticks
              << " (the end of year 9999)\n";
    return 2;
  }
  // --data-dir, --seed, --developer and --games-server are parsed into the main options, wherever
  // they stood on the line, and are copied over here.
  options.dataDir = o.dataDir;
  options.seed = o.seed.value_or(kDefaultScriptSeed);
  options.now = c.now;
  options.developer = o.developer;
  options.gamesServer = o.gamesServer;
  return RunScriptMode(c.file, options);
}

// The commands that work on a file alone: no data folder, no game.
struct FileCommands {
  CLI::App* replay = nullptr;
  CLI::App* show = nullptr;
  CLI::App* write = nullptr;
  std::string replayFile;
  // Shared by show and write; since save takes exactly one of them, only one can fill it.
  std::string saveFile;
  bool force = false;
};

void AddFileCommands(CLI::App& app, FileCommands& c) {
  c.replay = app.add_subcommand("replay", "Plays a run record again headless");
  c.replay->add_option("FILE", c.replayFile, "The run record, or - for standard input")
      ->required()
      ->type_name("FILE|-");

  auto* save = app.add_subcommand("save", "Shows or writes a save file as JSON");
  // Exactly one of show and write must follow; save alone is a parse error.
  save->require_subcommand(1);
  c.show = save->add_subcommand("show", "Prints the save file as JSON");
  c.show->add_option("FILE", c.saveFile, "The save file")->required()->type_name("FILE");
  c.write = save->add_subcommand("write", "Writes the save file from JSON on standard input");
  c.write->add_option("FILE", c.saveFile, "The save file")->required()->type_name("FILE");
  c.write->add_flag("--force", c.force, "Also replace a regular file that is not a save");
}

// The exit status of the file command that was given, if one was.
std::optional<int> RunFileCommand(const FileCommands& c) {
  // A sub-command is true as a bool once it was parsed. The save command itself is not asked, as
  // it cannot stand without show or write.
  if (*c.replay) return RunReplay(c.replayFile, std::cout, std::cerr);
  if (*c.show) return RunSaveShow(c.saveFile, std::cout, std::cerr);
  if (*c.write) return RunSaveWrite(c.saveFile, std::cin, std::cerr, c.force);
  return std::nullopt;
}

}  // namespace

int RunCli(int argc, char** argv) {
  CLI::App app{"pinpick: a one-finger lock-picking game.", "pinpick"};
  // PINPICK_VERSION is joined to the text before it at compile time, so it has to be defined as a
  // string literal.
  app.set_version_flag("--version", "pinpick " PINPICK_VERSION);
  app.footer(kFooter);
  // Bound to the parser by address: they stay here until the run is over.
  MainOptions main_options;
  ScriptCommand script;
  FileCommands files;
  AddMainOptions(app, main_options);
  AddScriptCommand(app, script);
  AddFileCommands(app, files);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 also throws for --help and --version, where exit prints the text and gives 0; its own
    // codes for real errors are all turned into 2, the status for bad input.
    return app.exit(e, std::cout, std::cerr) == 0 ? 0 : 2;
  }

  // File commands come first, so they run without the checks on the playing options and without
  // creating a data folder.
  if (auto status = RunFileCommand(files)) return *status;
  if (auto status = CheckMainOptions(app, main_options)) return *status;
  if (*script.app) return RunScriptCommand(main_options, script);
  return RunWindowCommand(main_options);
}

}  // namespace pinpick
