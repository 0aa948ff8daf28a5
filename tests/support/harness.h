#pragma once
// The game, headless, for gameplay tests: the real scenes built and stepped frame by frame at a
// fixed frame time, with taps, clicks by object name and the components' fields as JSON.
//
//   Harness h;                      // game scene, fresh save folder, seed 1
//   ASSERT_TRUE(h.Click("GoToChest"));
//   ASSERT_TRUE(h.UntilInside());
//   h.Tap();
//   EXPECT_EQ(h.gm()->actualLockLife, 1);
//
// One harness at a time: it owns the engine's global state. After it is gone no pointer from
// it (GameManager::Instance included) may be used.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/json_fields.h"
#include "app/script.h"
#include "platform/engine/audio.h"

namespace engine {
class GameObject;
class Component;
}  // namespace engine
class GameManager;

namespace pinpick::test {

class Harness {
 public:
  struct Options {
    std::string dataDir;  // empty: a fresh temporary folder, removed with the harness
    std::uint64_t seed = kDefaultScriptSeed;
    int scene = 1;  // 1 the game scene straight away; 0 the loading scene, as at a real start
    float dt = kDefaultScriptDt;
    std::uint64_t now = kDefaultScriptNow;  // the wall clock at the first frame
    bool developer = false;                 // as with --developer
    std::string gamesServer = {};           // as with --games-server
  };

  Harness();
  explicit Harness(Options options);
  ~Harness();
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  void Frames(std::int64_t n = 1);
  // The pointer goes down in the next frame (pressing no UI), which then runs.
  void Tap();
  // Click the button of `name` as a player would (2 frames). False, with the reason added as a
  // test failure, when it cannot be clicked.
  bool Click(std::string_view name);
  // The same without failing the test: empty when clicked, else why not.
  std::string TryClick(std::string_view name);
  // A quick finger on `name` right now, without waiting for it to be shown: pressed at its
  // centre in the next frame, released there in the one after. Whatever takes presses there now
  // gets it, or nothing does. False (and a failure) when there is no such object.
  bool PressNow(std::string_view name);
  bool Slide(std::string_view name, float value);
  // Frames until the needle is inside the first zone's hit window; false (and a failure) if it
  // never is within max_frames.
  bool UntilInside(std::int64_t max_frames = 1000);

  // From the loading scene into the game scene as a new player goes: frames until the consent
  // panel asks (then the box is ticked and confirmed) or the game scene runs; false (and a
  // failure) when the game scene does not run within max_frames.
  bool PassLoadingScreen(std::int64_t max_frames = 600);

  // The active scene's controller; null when the game scene is not running.
  GameManager* gm() const;
  engine::GameObject* Find(std::string_view name) const;
  engine::Component* FindComponent(std::string_view type_name) const;
  // {"scene": ..., fields...} as the script's `state` prints it; null when there is no such
  // component (and a failure).
  Json State(std::string_view component = "GameManager") const;
  int scene() const;

  // What was played / logged since the previous call.
  std::vector<engine::PlayedCue> Sounds();
  std::vector<std::string> LogLines();

  // A program restart: every scene dropped, then `scene` (default: the one this harness started
  // with) built afresh on the same data folder. Only what is on disk crosses it.
  void Reload();
  void Reload(int scene);

  // The wall clock; it advances with game time by itself.
  std::uint64_t now() const;
  void SetNow(std::uint64_t ticks);
  void AdvanceClock(double seconds);

  const std::string& dataDir() const { return data_dir_; }
  std::string savePath() const { return data_dir_ + "/save.state"; }
  Session& session() { return *session_; }

 private:
  Options options_;
  std::string data_dir_;
  bool own_dir_ = false;
  std::unique_ptr<Session> session_;
};

// A fresh empty folder under the system's temporary folder.
std::string MakeTempDir(std::string_view prefix = "pinpick-test");

}  // namespace pinpick::test
