/*
 * Keeps the frame clock in file-level values that BeginFrame advances and the getters only read.
 */
#include "platform/engine/time.h"

#include <algorithm>

namespace engine {
namespace {
float g_dt = 0;
double g_time = 0;
std::uint64_t g_frames = 0;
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

void Time::BeginFrame(float measured_seconds) {
  // A negative measurement becomes 0, and one of 2 s counts as 1/3 s.
  g_dt = std::clamp(measured_seconds, 0.0f, kMaxDeltaTime);
  g_time += g_dt;
  ++g_frames;
}

void Time::Reset() {
  g_dt = 0;
  g_time = 0;
  g_frames = 0;
}

}  // namespace engine
