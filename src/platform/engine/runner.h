#pragma once
// One frame of the game, in one place:
//   1. input snapshot        4. tasks resume
//   2. UI events             5. animators advance, their events fire
//   3. Start, then Update    6. physics at its fixed rate, collision callbacks
// The overlay (see overlay.h) takes its steps 3 and 4 after the scenes', and the service
// completions (see completions.h) run right after that, before the animators.
// Drawing and waiting for the frame-rate target are the backend's (step 7). A press on a button
// that takes its presses (Button::takesPress) is the UI's alone: step 3 sees no press that frame.

#include <cstdint>
#include <functional>

#include "platform/engine/math.h"

namespace engine {

class GameObject;
class Scene;

class Runner {
 public:
  // Runs one frame of the active scene with the measured frame duration (capped by Time).
  static void Frame(float measured_dt);
  // The frame itself: what Frame runs when no driver has taken over.
  static void RunFrame(float measured_dt);

  // --- for drivers that play a recorded run (a replay, a run watched again) ---
  // Runs `event` in the next frame right after the pointer's UI events (step 2), where a click
  // would run: a replay's presses of the lock's buttons. In the order posted.
  static void PostUiEvent(std::function<void()> event);
  // Called at the end of every frame, after physics, in the order added (a run's recorder).
  // The id removes it again.
  static std::uint64_t AddFrameObserver(std::function<void()> observer);
  static void RemoveFrameObserver(std::uint64_t id);
  // Frame(measured) calls `driver` instead of running the frame: a driver that plays a run
  // steps the game itself (RunFrame) at the run's own pace. Null gives the frame back.
  static void SetDriver(std::function<void(float measured_dt)> driver);
  static bool driven();
  // Drops every scene and the overlay, and clears time, input, the UI's pressed widget, the
  // pending completions and UI events, and the driver. The log, the random generator, the clock,
  // audio, the data folder and the player's notices are left as they are.
  static void Reset();
};

// Step 2 on its own, for tests: presses and releases reach buttons and sliders (the shown
// overlay's first).
void DispatchUiEvents(Scene& scene);

// Step 2's hit test without pressing anything: the topmost object under `p` (canvas units) that
// takes the pointer, on the shown overlay first, or null. A press there goes to the first Button or
// Slider from it up through its parents. Scripts use it to wait until a button is no longer covered
// or faded out.
GameObject* TopPointerTarget(Scene& scene, Vec2 p);

}  // namespace engine
