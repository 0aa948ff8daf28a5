#include "platform/engine/time.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {
float g_dt = 0;
double g_time = 0;
std::uint64_t g_frames = 0;
float g_quantum = 0;
std::uint32_t g_ticks = 0;
// What the rounding to ticks left over, in seconds, given to the next frame.
double g_carry = 0;
}  // namespace

float Time::deltaTime() {
  return g_dt;
}
double Time::time() {
  return g_time;
}
std::uint64_t Time::frameCount() {
  return g_frames;
}
float Time::quantum() {
  return g_quantum;
}
std::uint32_t Time::frameTicks() {
  return g_ticks;
}

void Time::SetQuantum(float seconds) {
  g_quantum = seconds > 0 ? seconds : 0;
  g_carry = 0;
  g_ticks = 0;
}

void Time::BeginFrame(float measured_seconds) {
  const float capped = std::clamp(measured_seconds, 0.0f, kMaxDeltaTime);
  if (g_quantum > 0) {
    const double q = g_quantum;
    const double want = static_cast<double>(capped) + g_carry;
    const std::uint32_t most = MaxTicks(g_quantum);
    const double ticks = std::clamp(std::round(want / q), 0.0, static_cast<double>(most));
    g_ticks = static_cast<std::uint32_t>(ticks);
    g_dt = static_cast<float>(g_ticks) * g_quantum;
    // A stall is not made up for later; otherwise at most half a tick either way is carried.
    g_carry = capped >= kMaxDeltaTime ? 0.0 : std::clamp(want - g_dt, -q / 2, q / 2);
  } else {
    g_ticks = 0;
    g_dt = capped;
  }
  g_time += g_dt;
  ++g_frames;
}

void Time::Reset() {
  g_dt = 0;
  g_time = 0;
  g_frames = 0;
  g_ticks = 0;
  g_carry = 0;
}

}  // namespace engine
