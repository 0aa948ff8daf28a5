#pragma once
// Frame time. The runner sets it once per frame; a stalled frame is capped so that it cannot
// throw the needle or a countdown forward.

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
  static void Reset();
};

}  // namespace engine
