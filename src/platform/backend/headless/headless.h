#pragma once
// The headless backend: no window. Frames run at a fixed frame time with the wall clock pinned
// to game time, the pointer is fed by a script, and a scene can be saved as a PNG.

#include <cstdint>
#include <string>

#include "platform/backend/data_folder.h"
#include "platform/engine/math.h"
#include "platform/engine/ui.h"

namespace engine {
class Scene;
}

namespace backend {

// The clock of a headless run: every frame lasts `dt` (one tick of the engine's frame quantum),
// and the wall clock the game sees is the start time plus game time, never real time. Pins the
// engine's clock and quantum while it lives.
class FixedClock {
 public:
  FixedClock(float dt, std::uint64_t start);
  ~FixedClock();
  FixedClock(const FixedClock&) = delete;
  FixedClock& operator=(const FixedClock&) = delete;

  float dt() const { return dt_; }
  // One frame of the active scene; the clock is pinned before it (what it sees) and after it
  // (what is read between frames).
  void Frame();

  // The wall clock the game sees; moving it also moves what the next frames see.
  std::uint64_t now() const;
  void SetNow(std::uint64_t ticks);
  void Advance(double seconds);
  // Call before game time goes back to 0 (a restart): the wall clock carries on from here.
  void CarryOn();
  void Pin() const;

 private:
  float dt_;
  std::uint64_t base_;  // the clock at game time 0 of the current run
};

// The primary pointer as a script moves it: at most one press, always released where it went
// down unless told otherwise.
class ScriptedPointer {
 public:
  // A press that touches no UI (the desktop's space key), for the next frame.
  void Tap();
  void Press(engine::Vec2 at);
  // Lifts a press (no-op when none is down).
  void Release();
  bool down() const { return down_; }

 private:
  bool down_ = false;
  engine::Vec2 at_;
};

// The Escape key (a phone's back button) goes down in the next frame.
void PressEscape();

// Draws `scene` as the window would at width x height pixels (letterboxed) and writes a PNG.
// False (and a log line) on failure.
bool WriteScreenshot(const engine::Scene& scene, const std::string& png_path,
                     int width = static_cast<int>(engine::kReferenceWidth),
                     int height = static_cast<int>(engine::kReferenceHeight));

}  // namespace backend
