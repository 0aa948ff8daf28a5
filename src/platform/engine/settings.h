#pragma once
// The player's settings of this machine, kept in settings.json in the data folder: sound on or
// off, full screen, the window's size and place, and the games server to play on. They are not
// progress: the save file never holds them, and they never touch it. The file follows the data
// folder's rules (storage.h): it is written atomically, never over something that is not a file,
// not at all once the folder is another copy's, and the player is told when it cannot be read or
// written.

#include <functional>
#include <optional>
#include <string>

namespace engine {

// A window's place on the desktop and its size, in points.
struct WindowPlace {
  int x = 0, y = 0;
  int width = 0, height = 0;
  bool operator==(const WindowPlace&) const = default;
};

class Settings {
 public:
  static constexpr const char* kFileName = "settings.json";
  // Sizes a stored window may have; anything else in the file is ignored.
  static constexpr int kMinWindow = 64, kMaxWindow = 16384;

  // Reads the file of the data folder (defaults when there is none) and applies the sound switch.
  static void Load();
  // Back to the defaults, nothing read or written (tests; the end of a run).
  static void Reset();

  static bool sound();
  // Switches the sound and saves.
  static void SetSound(bool on);
  static bool fullscreen();
  // Switches full screen: the window follows (when there is one), and the choice is saved.
  static void SetFullscreen(bool on);
  // The window's last size and place, when one was stored.
  static std::optional<WindowPlace> window();
  // Remembers the window's size and place and saves.
  static void SetWindow(const WindowPlace& place);

  // The games server to play on ("gamesServer": a URL), as the player wrote it in the file; empty
  // for the local games service. The game never writes it but keeps it.
  static const std::string& gamesServer();
  // The entry of the data folder's file as it stands, read without a word to the player or a
  // change to the file: for what must know it before the settings are loaded.
  static std::string PeekGamesServer();

  // The window backend says how full screen is switched; without one only the setting changes.
  static void SetFullscreenHandler(std::function<void(bool)> handler);

  // The file as it would be written now.
  static std::string ToJson();
};

}  // namespace engine
