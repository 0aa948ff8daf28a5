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

#include "app/save_command.h"
#include "app/script.h"
#include "platform/backend/sdl/window_app.h"
#include "platform/engine/audio.h"
#include "platform/engine/random.h"
#include "platform/engine/runner.h"
#include "platform/engine/scene.h"
#include "platform/engine/storage.h"
#include "scenes/scenes.h"

namespace pinpick {
namespace {

constexpr const char* kFooter = R"(Usage:
  pinpick [--data-dir DIR] [--seed N] [--window WxH] [--frame-log FILE]
      Opens the window and plays. Closing the window ends it. --frame-log writes
      a line a frame, "INDEX MS": the frame's number from 0 and the time since the
      previous frame began, in milliseconds.
  pinpick script FILE|- [--data-dir DIR] [--seed N] [--dt SECONDS] [--now TICKS]
      Runs the same scenes headless, from the loading scene, one command a line
      (- reads standard input); # starts a comment, blank lines are skipped.
  pinpick save show FILE
      Prints a save file as JSON.
  pinpick save write FILE
      Writes a save file from the JSON on standard input.

Script commands:
  frames N            run N frames
  tap                 the pointer goes down in the next frame, which then runs
  click NAME          press and release over the button of object NAME (2 frames;
                      first, while a fade still covers it, frames until it does not)
  slide NAME VALUE    drag the slider of object NAME to VALUE (likewise)
  until-inside [MAX]  run frames until the needle is inside the first zone's hit
                      window at the start of a frame (at most MAX, default 1000)
  state [COMPONENT]   one line of JSON: the scene and every field of COMPONENT
                      (default GameManager); objects show as {"active", "interactable"}
  log                 the debug log lines since the last log, as a JSON array
  sounds              the cues played since the last sounds, with their pitch
  screenshot FILE     draw the current frame offscreen and write it as PNG

A script run is reproducible: the same seed and frame time print the same, byte
for byte. For that the seed defaults to 1, the network counts as unreachable,
and the wall clock is pinned: it starts at --now (default 2024-01-01 00:00) and
advances with game time only. A script saves into the data folder as the game
does: give it a folder of its own to keep a player's save apart. An unknown
command, a bad argument or an object that cannot be used stops the run with
"line N: ..." and exit status 2.)";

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

int RunWindowMode(const std::string& data_dir, std::optional<std::uint64_t> seed,
                  const backend::WindowOptions& window) {
  std::string dir = DataFolder(data_dir);
  if (dir.empty()) return 1;
  engine::Storage::SetPersistentDataPath(dir);
  // A fresh game every launch, unless a seed was asked for.
  engine::Random::Seed(seed.value_or(
      static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count())));
  // Before the scene is built, so its audio sources find the device.
  engine::Audio::Open();
  RegisterScenes();
  engine::SceneManager::LoadNow(0);
  int status = backend::RunWindow(window);
  engine::Runner::Reset();
  engine::SceneManager::ClearRegistry();
  engine::Audio::Close();
  return status;
}

int RunScriptMode(const std::string& file, ScriptOptions options) {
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
      app.add_option("--window", window_size, "Window size in points (default 540x960)")
          ->type_name("WxH");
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
  script->footer(kFooter);
  // --data-dir and --seed are the main program's; they may stand after the script's name.
  script->fallthrough();

  std::string save_file;
  auto* save = app.add_subcommand("save", "Shows or writes a save file as JSON");
  save->require_subcommand(1);
  auto* show = save->add_subcommand("show", "Prints the save file as JSON");
  show->add_option("FILE", save_file, "The save file")->required()->type_name("FILE");
  auto* write = save->add_subcommand("write", "Writes the save file from JSON on standard input");
  write->add_option("FILE", save_file, "The save file")->required()->type_name("FILE");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e, std::cout, std::cerr) == 0 ? 0 : 2;
  }

  if (*show) return RunSaveShow(save_file, std::cout, std::cerr);
  if (*write) return RunSaveWrite(save_file, std::cin, std::cerr);

  if (*script) {
    if (*window_opt || *frame_log_opt) {
      std::cerr << "pinpick: " << (*window_opt ? "--window" : "--frame-log")
                << " is for the window, not for scripts\n";
      return 2;
    }
    // Checked as the float the frames will use: a tiny double would round to 0.
    script_options.dt = static_cast<float>(dt);
    if (!(script_options.dt > 0 && script_options.dt <= 1)) {
      std::cerr << "pinpick: --dt must be more than 0 and at most 1 second\n";
      return 2;
    }
    if (now == 0) {
      std::cerr << "pinpick: --now must be more than 0\n";
      return 2;
    }
    script_options.dataDir = data_dir;
    script_options.seed = seed.value_or(kDefaultScriptSeed);
    script_options.now = now;
    return RunScriptMode(script_file, script_options);
  }

  backend::WindowOptions window;
  window.frameLogPath = window_frame_log;
  if (*window_opt && !ParseSize(window_size, window.width, window.height)) {
    std::cerr << "pinpick: --window wants WIDTHxHEIGHT, e.g. 540x960\n";
    return 2;
  }
  return RunWindowMode(data_dir, seed, window);
}

}  // namespace pinpick
