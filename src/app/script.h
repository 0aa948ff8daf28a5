#pragma once
// The headless driver: the game's scenes run frame by frame at a fixed frame time, steered by a
// small command language (`pinpick script FILE`) or directly from tests (Session). A run is
// reproducible: the seed, the frame time and the wall clock are all fixed.

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/json_fields.h"
#include "platform/backend/headless/headless.h"
#include "platform/engine/audio.h"
#include "services/run_store.h"

namespace engine {
class GameObject;
}
class GameManager;

namespace pinpick {

class GamesBackend;
class ServiceBackends;

// 2024-01-01 00:00 local time, in 100 ns ticks since 0001-01-01.
inline constexpr std::uint64_t kDefaultScriptNow = 638'396'640'000'000'000ULL;
inline constexpr std::uint64_t kDefaultScriptSeed = 1;
inline constexpr float kDefaultScriptDt = 1.0f / 60.0f;
// The longest script line; a longer one stops the run.
inline constexpr std::size_t kMaxLineBytes = 1u << 20;

struct ScriptOptions {
  std::string dataDir;  // empty: the persistent data path is left as it is
  std::uint64_t seed = kDefaultScriptSeed;
  float dt = kDefaultScriptDt;  // (0, 1]
  // The wall clock at the first frame; it then advances with game time, never with real time.
  std::uint64_t now = kDefaultScriptNow;
  int firstScene = 0;  // the loading scene, as at a real start
  // Who a silent sign-in signs in: the same on every machine.
  std::string player = "player";
  bool developer = false;  // --developer: the hidden developer functions answer
  // The number errors give the first line; each line after it counts one up, on past 2^32
  // lines. Tests start it high to reach the far end of the count.
  std::uint64_t firstLine = 1;
};

// What a step came to: empty when it did what was asked, else why not (names the object).
struct Outcome {
  std::string error;
  explicit operator bool() const { return error.empty(); }
};

// One headless run of the game. It owns the engine's global state while it lives, so there is at
// most one at a time: the constructor starts the game (headless audio and log, seeded random,
// pinned clock and network, scenes registered, first scene loaded), the destructor drops every
// scene and the scene registry.
class Session {
 public:
  explicit Session(const ScriptOptions& options);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  void Frame();
  void Frames(std::int64_t n);
  // The primary pointer goes down in the next frame, which then runs. It presses no UI, like the
  // desktop's space key.
  void Tap();
  // Press, then release, over the button of the object named `name`: two frames; the click fires
  // in the second. The release is fed even when the press missed, so the pointer never stays down.
  // A button that a press would not reach yet (a fade still covers it, its panel is still faded
  // out) is waited for first, frame by frame, as a player waits to see it; at most kMaxWaitFrames.
  Outcome Click(std::string_view name);
  // Press on the slider of `name` at the point of `value`, one frame, release, one frame; waits
  // for a covered or faded-out slider as Click does.
  Outcome Slide(std::string_view name, float value);
  // A key pressed and released over two frames, as the window delivers it: escape and back (the
  // phone's back key) are the same key to the game, space taps, f11 switches full screen,
  // backspace and return edit a text field.
  Outcome Key(std::string_view name);
  static constexpr int kMaxWaitFrames = 600;
  // Runs frames until, at the start of a frame, the needle is inside the first zone's hit window;
  // at most max_frames frames.
  Outcome UntilInside(std::int64_t max_frames);
  // {"scene": active build index, then every field of the first component of that type name}.
  Outcome State(std::string_view component, Json& out) const;

  // Drops every scene and starts again from `scene` with the same data folder and seed: a program
  // restart. The wall clock carries on from where it was.
  void Restart(int scene);

  // The wall clock the game sees; moving it also moves what the next frames see.
  std::uint64_t now() const;
  void SetNow(std::uint64_t ticks);
  void AdvanceClock(double seconds);

  // Types into the focused text field in the next frame, which then runs.
  void Type(std::string_view text);
  GamesBackend& games();
  // The backends behind the game's service clients, owned by the session.
  ServiceBackends& services() { return *services_; }

  // Objects and components are looked up in the active scene, then in the surviving objects,
  // then on the overlay.
  static engine::GameObject* Find(std::string_view name);
  static engine::Component* FindComponent(std::string_view type_name);
  // The active scene's controller; null outside the game scene (also while the game scene is
  // still being built in the background, when GameManager::Instance may already be set).
  static GameManager* gm();

  const ScriptOptions& options() const { return options_; }

  // The URLs handed to the browser since the previous call.
  std::vector<std::string> TakeOpenedUrls();

 private:
  void Begin(int scene);
  ScriptOptions options_;
  backend::FixedClock clock_;
  backend::ScriptedPointer pointer_;
  // The window's own: the launch event goes to the data folder, the adverts are house videos.
  std::unique_ptr<ServiceBackends> services_;
  // Every lock played is kept in the data folder's runs/, as in the window.
  std::unique_ptr<RunStore> runs_;
  std::vector<std::string> opened_urls_;
};

// The cues played since the previous call, as [{"cue": ..., "pitch": ...}, ...].
Json SoundsJson(const std::vector<engine::PlayedCue>& cues);

// Runs a script, one command a line (see `pinpick --help`); output goes to `out`, flushed after
// each command. With a data folder, holds its lock for the run. 0 when every line ran; 2 with
// "line N: ..." on `err` for an unknown command, a bad argument, a line longer than
// kMaxLineBytes or an object that cannot be used, and 2 when the data folder is in use or is one
// that others can write (engine::WhyOthersCanWrite; nothing is written there); 1 when
// the run itself fails (the data folder cannot be made or locked, a screenshot cannot be
// written).
int RunScript(std::istream& in, std::ostream& out, std::ostream& err, const ScriptOptions& options);

}  // namespace pinpick
