#include "app/cli.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>

#include "app/replay_command.h"
#include "app/save_command.h"
#include "app/script.h"
#include "app/window_game.h"
#include "platform/backend/data_folder.h"
#include "platform/engine/application.h"
#include "platform/engine/clock.h"
#include "platform/engine/private_folder.h"
#include "platform/engine/random.h"
#include "platform/engine/storage.h"
#include "platform/engine/utf8.h"
#include "services/save_system.h"

namespace pinpick {
namespace {

constexpr const char* kFooter = R"(Usage:
  pinpick [--data-dir DIR] [--seed N] [--window WxH] [--developer] [--frame-log FILE]
          [--renderer gl|software]
      Opens the window and plays. Closing the window ends it. F11 switches full
      screen; the sound and full-screen switches and the window's size and place
      are kept in settings.json in the data folder (--window WxH sets the size
      for this run). --frame-log writes a line a frame, "INDEX MS": the frame's
      number from 0 and the time since the previous frame began, in milliseconds
      (never a file of the data folder, a FIFO or a device: exit 2).
      --renderer software draws with SDL's 2D software renderer instead of
      OpenGL: on a machine without a GPU (OpenGL through Mesa's llvmpipe) it takes
      a fraction of the processor, but a frame where much changes costs more.
  pinpick script FILE|- [--data-dir DIR] [--seed N] [--dt SECONDS] [--now TICKS]
                 [--player NAME] [--developer]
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

The games service is the local one, in games.sqlite in the data folder. Scripts
sign in as "player" (--player NAME to change it: at most 24 characters of UTF-8,
none a control character); the service's screens are on the overlay, with the
controls signInName, signInContinue, signInCancel, achievementsClose,
leaderboardsClose. `state GooglePlayManager` adds the service's
side: the signed-in player, their unlocked achievements in unlock order and every
board's rows (rank, name, score).

Controls of the video break (on the overlay, above the scene): videoClose closes
the video early, which skips its reward. Scripts get the 5 s test video.
`state AdManager` shows videoReady and showing.

--developer turns on the developer's hidden functions (the tap target over the
title of the settings' privacy panel); without it they do not exist.

A run starts at the loading scene, as the game does, and appends its launch to
analytics.jsonl in the data folder. On a folder without a save that holds
consent, the consent panel comes up after the intro (frame 49 at the default
frame time): "frames 50", "click AcceptContract", "click startGame" pass it.
Either way the game scene then runs from frame 90, and its menu takes clicks
about 30 frames later (click waits for that by itself). The end of a script is
not a quit: it saves nothing.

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
      auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
      bool ok = ec == std::errc() && end == s.data() + s.size();
      return ok ? "" : "expected a whole number from 0 to 18446744073709551615, got " + s;
    },
    "", "UINT64");

// "540x960" -> width, height.
bool ParseSize(const std::string& s, int& w, int& h) {
  auto x = s.find('x');
  if (x == std::string::npos) return false;
  auto num = [](std::string_view part, int& out) {
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), out);
    return ec == std::errc() && end == part.data() + part.size() && out > 0 && out <= 16384;
  };
  std::string_view v(s);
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
  std::filesystem::create_directories(dir, ec);
  if (ec || !std::filesystem::is_directory(dir)) {
    std::cerr << "pinpick: cannot create the data folder '" << dir
              << "': " << (ec ? ec.message() : "not a folder") << '\n';
    return {};
  }
  return dir;
}

}  // namespace

bool TakeWindowDataFolder(const std::string& dir) {
  // Started from a desktop menu nobody reads standard error: the player is told in a box.
  if (auto fault = engine::WhyOthersCanWrite(dir)) {
    const std::string text = engine::DataFolderRefusal(dir, *fault);
    std::cerr << "pinpick: " << text << '\n';
    backend::ShowMessageBox("pinpick", text);
    return false;
  }
  engine::Storage::SetPersistentDataPath(dir);
  std::string why;
  switch (engine::Storage::LockDataFolder(&why)) {
    case engine::Storage::LockResult::Held:
      break;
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

int RunWindowMode(const std::string& data_dir, std::optional<std::uint64_t> seed,
                  const backend::WindowOptions& window, bool developer) {
  std::string dir = DataFolder(data_dir);
  if (dir.empty()) return 1;
  // Refused before the window opens: a frame log never lands on the game's own files (which it
  // would empty), a FIFO or a device.
  if (!window.frameLogPath.empty()) {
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
  WindowGame game(window);
  return game.Run();
}

int RunScriptMode(const std::string& file, ScriptOptions options) {
  if (file != "-") {
    // A folder opens as a stream that reads nothing, which would look like an empty script.
    std::error_code ec;
    if (std::filesystem::is_directory(file, ec)) {
      std::cerr << "pinpick: the script '" << file << "' is a folder\n";
      return 2;
    }
  }
  std::string dir = DataFolder(options.dataDir);
  if (dir.empty()) return 1;
  options.dataDir = dir;
  if (file == "-") return RunScript(std::cin, std::cout, std::cerr, options);
  std::ifstream in(file);
  if (!in) {
    std::cerr << "pinpick: cannot open the script '" << file << "'\n";
    return 2;
  }
  return RunScript(in, std::cout, std::cerr, options);
}

}  // namespace

int RunCli(int argc, char** argv) {
  CLI::App app{"pinpick: a one-finger lock-picking game.", "pinpick"};
  app.set_version_flag("--version", "pinpick " PINPICK_VERSION);
  app.footer(kFooter);

  std::string data_dir;
  std::optional<std::uint64_t> seed;
  std::string window_size;
  std::string window_frame_log;
  app.add_option("--data-dir", data_dir,
                 "Folder of the save file (default: the user data folder; created)")
      ->type_name("DIR");
  app.add_option("--seed", seed,
                 "Seed of the random draws (window default: the time; script default: 1)")
      ->type_name("N")
      ->check(kUnsigned64);
  auto* window_opt =
      app.add_option("--window", window_size,
                     "Window size in points for this run (default: the last size, or 540x960; "
                     "at least 360x640, at most the display's)")
          ->type_name("WxH");
  bool developer = false;
  app.add_flag("--developer", developer,
               "Turns on the developer's hidden functions (never in a player's game)");
  std::string renderer = "gl";
  auto* renderer_opt =
      app.add_option("--renderer", renderer,
                     "Window: gl (OpenGL, the default) or software (SDL's 2D renderer)")
          ->type_name("gl|software")
          ->check(CLI::IsMember({"gl", "software"}));
  auto* frame_log_opt =
      app.add_option("--frame-log", window_frame_log, "Window: a line a frame, INDEX MS, to FILE")
          ->type_name("FILE");

  std::string script_file;
  ScriptOptions script_options;
  double dt = kDefaultScriptDt;
  std::uint64_t now = kDefaultScriptNow;
  auto* script = app.add_subcommand("script", "Runs the game headless, driven by a script");
  script->add_option("FILE", script_file, "The script, or - for standard input")
      ->required()
      ->type_name("FILE|-");
  script->add_option("--dt", dt, "Frame time in seconds, in (0, 1] (default 1/60)")
      ->type_name("SECONDS");
  script->add_option("--now", now, "Wall clock at the first frame, 100 ns ticks since 0001-01-01")
      ->type_name("TICKS")
      ->check(kUnsigned64);
  script
      ->add_option("--player", script_options.player,
                   "Who a silent sign-in signs in (default: player)")
      ->type_name("NAME");
  script->footer(kFooter);
  // --data-dir and --seed are the main program's; they may stand after the script's name.
  script->fallthrough();

  std::string replay_file;
  auto* replay = app.add_subcommand("replay", "Plays a run record again headless");
  replay->add_option("FILE", replay_file, "The run record, or - for standard input")
      ->required()
      ->type_name("FILE|-");

  std::string save_file;
  bool force = false;
  auto* save = app.add_subcommand("save", "Shows or writes a save file as JSON");
  save->require_subcommand(1);
  auto* show = save->add_subcommand("show", "Prints the save file as JSON");
  show->add_option("FILE", save_file, "The save file")->required()->type_name("FILE");
  auto* write = save->add_subcommand("write", "Writes the save file from JSON on standard input");
  write->add_option("FILE", save_file, "The save file")->required()->type_name("FILE");
  write->add_flag("--force", force, "Also replace a regular file that is not a save");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e, std::cout, std::cerr) == 0 ? 0 : 2;
  }

  if (*replay) return RunReplay(replay_file, std::cout, std::cerr);
  if (*show) return RunSaveShow(save_file, std::cout, std::cerr);
  if (*write) return RunSaveWrite(save_file, std::cin, std::cerr, force);

  // An empty folder name would quietly fall back to the player's own data folder.
  if (app.count("--data-dir") > 0 && data_dir.empty()) {
    std::cerr << "pinpick: --data-dir needs a folder name\n";
    return 2;
  }

  if (*script) {
    if (*window_opt || *frame_log_opt || *renderer_opt) {
      std::cerr << "pinpick: "
                << (*window_opt      ? "--window"
                    : *frame_log_opt ? "--frame-log"
                                     : "--renderer")
                << " is for the window, not for scripts\n";
      return 2;
    }
    // Checked as the float the frames will use: a tiny double would round to 0.
    script_options.dt = static_cast<float>(dt);
    if (!(script_options.dt > 0 && script_options.dt <= 1)) {
      std::cerr << "pinpick: --dt must be more than 0 and at most 1 second\n";
      return 2;
    }
    if (script_options.player.find_first_not_of(" \t") == std::string::npos) {
      std::cerr << "pinpick: --player wants a name\n";
      return 2;
    }
    if (auto check = engine::utf8::CheckName(script_options.player); !check.fault.empty()) {
      std::cerr << "pinpick: --player '" << ShownInError(script_options.player) << "' "
                << check.fault << "; a name is at most " << engine::utf8::kMaxNameChars
                << " characters of UTF-8, none of them a control character\n";
      return 2;
    }
    if (now == 0 || !engine::WallClockInRange(now)) {
      std::cerr << "pinpick: --now must be from 1 to " << engine::kEndOfYear9999Ticks
                << " (the end of year 9999)\n";
      return 2;
    }
    script_options.dataDir = data_dir;
    script_options.seed = seed.value_or(kDefaultScriptSeed);
    script_options.now = now;
    script_options.developer = developer;
    return RunScriptMode(script_file, script_options);
  }

  backend::WindowOptions window;
  if (*frame_log_opt && window_frame_log.empty()) {
    std::cerr << "pinpick: --frame-log needs a file name\n";
    return 2;
  }
  window.frameLogPath = window_frame_log;
  window.renderer = renderer == "software" ? backend::WindowOptions::Renderer::Software
                                           : backend::WindowOptions::Renderer::Gl;
  if (*window_opt && !ParseSize(window_size, window.width, window.height)) {
    std::cerr << "pinpick: --window wants WIDTHxHEIGHT, e.g. 540x960\n";
    return 2;
  }
  window.sizeGiven = window_opt->count() > 0;
  return RunWindowMode(data_dir, seed, window, developer);
}

}  // namespace pinpick
