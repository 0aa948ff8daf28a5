/*
 * Keeps the player's settings in one process-wide state and mirrors them to a JSON file in the
 * data folder. Load resets that state, reads the file over the defaults and mutes or unmutes the
 * audio; the setters change memory first, then rewrite the whole file through Save. One flag, once
 * set, blocks further writes until Load or Reset clears it. With no data folder set, everything
 * works in memory only, so the folder has to be set before Load for stored values to be found.
 */
#include "platform/engine/settings.h"

#include <nlohmann/json.hpp>
#include <string_view>
#include <utility>

#include "platform/engine/audio.h"
#include "platform/engine/log.h"
#include "platform/engine/notice.h"
#include "platform/engine/storage.h"

namespace engine {
namespace {

// A settings file is a few lines; anything larger is not one of ours.
constexpr std::size_t kMaxBytes = 64 * 1024;
// Window places further out than this are no desktop's.
constexpr int kMaxOffset = 100000;

struct SettingsState {
  bool sound = true;
  bool fullscreen = false;
  std::optional<WindowPlace> window;
  std::string gamesServer;
  // The one member that does not come from the file, so Load and Reset carry it across when they
  // replace the rest.
  std::function<void(bool)> fullscreen_handler;
  // Set when the file there must be left alone (unreadable, not a file) or a write failed: the
  // player has been told once, and nothing more is written this run.
  bool stopped = false;
};

SettingsState& S() {
  static SettingsState s;
  return s;
}

std::string Path() {
  const std::string& dir = Storage::persistentDataPath();
  return dir.empty() ? std::string() : dir + "/" + Settings::kFileName;
}

void Stop(const std::string& notice) {
  S().stopped = true;
  Notices::Raise(notice);
}

// A failure here never undoes the setter's change: the new value stays in effect for this run.
// DataFolderLockLost is false when the lock was never taken, so a process without it still saves.
void Save() {
  auto& s = S();
  const std::string path = Path();
  if (path.empty() || s.stopped) return;
  // The folder may be another copy's now: its settings are not ours to replace.
  if (Storage::DataFolderLockLost()) {
    s.stopped = true;
    Log::Write("Settings: the data folder is no longer ours; settings are not saved");
    return;
  }
  const std::string text = Settings::ToJson();
  std::string why;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  if (!file::WriteAtomic(path, {bytes, text.size()}, &why))
    Stop("Your settings could not be saved to " + path + ": " + why + ".");
}

// No conversion: 1 or "true" is refused, and out then keeps the default it came in with.
bool ReadBool(const nlohmann::json& j, const char* key, bool& out) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_boolean()) return false;
  out = it->get<bool>();
  return true;
}

// The range is checked before narrowing: 4294967396 would become 100 as a 32-bit int, but is
// refused here as too large. 800.0 is refused too, being a float in JSON.
bool ReadInt(const nlohmann::json& j, const char* key, int lo, int hi, int& out) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_number_integer()) return false;
  const auto v = it->get<long long>();
  if (v < lo || v > hi) return false;
  out = static_cast<int>(v);
  return true;
}

// What the file holds; a field that is missing or out of range keeps its default.
void Apply(const nlohmann::json& j) {
  auto& s = S();
  ReadBool(j, "sound", s.sound);
  ReadBool(j, "fullscreen", s.fullscreen);
  if (auto g = j.find("gamesServer"); g != j.end() && g->is_string())
    s.gamesServer = g->get<std::string>();
  auto w = j.find("window");
  if (w != j.end() && w->is_object()) {
    // All four numbers or none: they are gathered in a local, so a window with width, height and x
    // but no y leaves s.window unset.
    WindowPlace p;
    if (ReadInt(*w, "width", Settings::kMinWindow, Settings::kMaxWindow, p.width) &&
        ReadInt(*w, "height", Settings::kMinWindow, Settings::kMaxWindow, p.height) &&
        ReadInt(*w, "x", -kMaxOffset, kMaxOffset, p.x) &&
        ReadInt(*w, "y", -kMaxOffset, kMaxOffset, p.y))
      s.window = p;
  }
}

}  // namespace

void Settings::Load() {
  // Assigning a fresh state would drop the window backend's handler. The handler is kept but not
  // called, so a stored full screen choice is not applied here.
  auto handler = std::move(S().fullscreen_handler);
  S() = SettingsState{};
  S().fullscreen_handler = std::move(handler);
  const std::string path = Path();
  if (!path.empty()) {
    file::ReadResult read = file::Read(path, kMaxBytes);
    switch (read.status) {
      case file::ReadStatus::Missing:
        break;
      case file::ReadStatus::NotRegular:
        Stop("Your settings file " + path + " is " + read.reason +
             ", not a file. It is left as it is, and settings will not be saved.");
        break;
      case file::ReadStatus::Unreadable:
        Stop("Your settings file " + path + " cannot be read (" + read.reason +
             "). It is left as it is, and settings will not be saved.");
        break;
      case file::ReadStatus::TooLarge:
      case file::ReadStatus::Ok: {
        // A file that is too large is not parsed, and j stays null; a failed parse yields a
        // discarded value instead of throwing. Neither is an object, so both end in the damaged
        // case below.
        nlohmann::json j;
        if (read.status == file::ReadStatus::Ok)
          j = nlohmann::json::parse(read.bytes.begin(), read.bytes.end(), nullptr, false);
        if (j.is_object()) {
          Apply(j);
          break;
        }
        // Damaged: kept aside for whoever wants to look, and the defaults written afresh.
        Log::Write("Settings: " + path + " is not a settings file");
        // Renaming the path itself would move a link and leave the damaged file in place. With the
        // links followed, the file moves, the link stays, and the next save creates a new file
        // behind it.
        if (auto moved = file::MoveAside(file::FollowLinks(path)))
          Notices::Raise("Your settings were damaged; they are kept as " + *moved +
                         ". The defaults are used.");
        else
          Stop("Your settings file " + path +
               " is damaged and could not be moved aside. It is left as it is, and settings "
               "will not be saved.");
        break;
      }
    }
  }
  Audio::SetMuted(!S().sound);
}

void Settings::Reset() {
  auto handler = std::move(S().fullscreen_handler);
  S() = SettingsState{};
  S().fullscreen_handler = std::move(handler);
  // Matches the default of sound being on; the two must change together.
  Audio::SetMuted(false);
}

bool Settings::sound() {
  return S().sound;
}

void Settings::SetSound(bool on) {
  S().sound = on;
  Audio::SetMuted(!on);
  Save();
}

bool Settings::fullscreen() {
  return S().fullscreen;
}

void Settings::SetFullscreen(bool on) {
  S().fullscreen = on;
  // The state is set first, so a handler that asks fullscreen() sees the new value.
  if (S().fullscreen_handler) S().fullscreen_handler(on);
  Save();
}

std::optional<WindowPlace> Settings::window() {
  return S().window;
}

void Settings::SetWindow(const WindowPlace& place) {
  if (place.width < kMinWindow || place.height < kMinWindow || place.width > kMaxWindow ||
      place.height > kMaxWindow)
    return;
  // Spares an unchanged place the cost of a save, which syncs both file and folder to disk.
  if (S().window == place) return;
  S().window = place;
  Save();
}

// The reference is into the shared state: Load and Reset change what it shows, so copy it to keep
// a value.
const std::string& Settings::gamesServer() {
  return S().gamesServer;
}

// Parses on its own instead of through Apply, so the shared state stays untouched and a damaged
// file is left for Load to move aside. No folder, no readable file and a wrong type all give an
// empty string.
std::string Settings::PeekGamesServer() {
  const std::string path = Path();
  if (path.empty()) return {};
  file::ReadResult read = file::Read(path, kMaxBytes);
  if (!read) return {};
  nlohmann::json j = nlohmann::json::parse(read.bytes.begin(), read.bytes.end(), nullptr, false);
  if (!j.is_object()) return {};
  auto g = j.find("gamesServer");
  return g != j.end() && g->is_string() ? g->get<std::string>() : std::string();
}

void Settings::SetFullscreenHandler(std::function<void(bool)> handler) {
  S().fullscreen_handler = std::move(handler);
}

// Built from the state alone, so a key that Apply does not read is gone after the next save; a new
// setting needs a line in both. The ordered type keeps the keys in the order set here.
std::string Settings::ToJson() {
  const auto& s = S();
  nlohmann::ordered_json j;
  j["sound"] = s.sound;
  j["fullscreen"] = s.fullscreen;
  if (s.window)
    j["window"] = {{"x", s.window->x},
                   {"y", s.window->y},
                   {"width", s.window->width},
                   {"height", s.window->height}};
  if (!s.gamesServer.empty()) j["gamesServer"] = s.gamesServer;
  return j.dump(2) + "\n";
}

}  // namespace engine
