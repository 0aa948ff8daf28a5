#pragma once
// Frame time. The runner sets it once per frame; a stalled frame is capped so that it cannot
// throw the needle or a countdown forward.
//
// A platform may set a quantum: every frame's time is then a whole number of its ticks, the
// measured time rounded with what the rounding left over carried into the next frame (so game
// time keeps pace with the clock). Frame steps of whole ticks are what a run record stores, and
// they compress: a steady 60 Hz is the same count of ticks frame after frame.

#include <cstdint>

namespace engine {

class Time {
 public:
  static constexpr float kMaxDeltaTime = 1.0f / 3.0f;
  // Duration of the current frame in seconds, capped at kMaxDeltaTime.
  static float deltaTime();
  // Seconds of (capped) game time since the start, or since the last Reset.
  static double time();
  // Frames run so far; the current frame's number while a frame runs (first frame: 1).
  static std::uint64_t frameCount();
  // Used by the runner: begins a frame of the given measured duration.
  static void BeginFrame(float measured_seconds);
  // Clears the frame time and count (the quantum stays: it is the platform's).
  static void Reset();

  // Seconds a tick; 0 (the default) leaves the measured time as it is. Setting it drops what
  // an earlier rounding left over.
  static void SetQuantum(float seconds);
  static float quantum();
  // The current frame's time in ticks of the quantum (0 without one): deltaTime is exactly
  // static_cast<float>(frameTicks()) * quantum().
  static std::uint32_t frameTicks();
  // The most ticks a frame may last: the cap, in whole ticks (at least one).
  static constexpr std::uint32_t MaxTicks(float quantum) {
    if (!(quantum > 0) || quantum >= kMaxDeltaTime) return 1;
    // The cap is a whole number of the usual quanta (1/60, 1/240 s) but the float quotient may
    // fall just short of it.
    return static_cast<std::uint32_t>(
        static_cast<double>(kMaxDeltaTime) / static_cast<double>(quantum) + 1e-3);
  }
};

}  // namespace engine
