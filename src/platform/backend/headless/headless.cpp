#include "platform/backend/headless/headless.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/backend/render/offscreen.h"
#include "platform/backend/render/png_writer.h"
#include "platform/engine/clock.h"
#include "platform/engine/input.h"
#include "platform/engine/log.h"
#include "platform/engine/runner.h"
#include "platform/engine/time.h"

namespace backend {
namespace {
std::uint64_t Ticks(double seconds) {
  return seconds <= 0 ? 0
                      : static_cast<std::uint64_t>(std::llround(
                            seconds * static_cast<double>(engine::Clock::kTicksPerSecond)));
}
}  // namespace

FixedClock::FixedClock(float dt, std::uint64_t start) : dt_(dt), base_(start) {
  // Every frame is one tick: the frame time as a run record stores it.
  engine::Time::SetQuantum(std::min(dt, engine::Time::kMaxDeltaTime));
}

FixedClock::~FixedClock() {
  engine::Clock::SetOverride(0);
  engine::Time::SetQuantum(0);
}

void FixedClock::Frame() {
  Pin();
  engine::Runner::Frame(dt_);
  Pin();
}

// Frames run on at the end of year 9999 with the clock standing still there: no date of the
// game can name a later moment.
std::uint64_t FixedClock::now() const {
  return std::min(base_ + Ticks(engine::Time::time()), engine::kEndOfYear9999Ticks);
}

void FixedClock::SetNow(std::uint64_t ticks) {
  std::uint64_t elapsed = Ticks(engine::Time::time());
  base_ = ticks > elapsed ? ticks - elapsed : 1;
  Pin();
}

void FixedClock::Advance(double seconds) {
  base_ += Ticks(seconds);
  Pin();
}

void FixedClock::CarryOn() {
  base_ = now();
}

// 0 would hand the game the real clock.
void FixedClock::Pin() const {
  engine::Clock::SetOverride(std::max<std::uint64_t>(now(), 1));
}

void ScriptedPointer::Tap() {
  engine::Input::FeedTapOnly();
}

void PressEscape() {
  engine::Input::FeedBack();
}

void ScriptedPointer::Press(engine::Vec2 at) {
  down_ = true;
  at_ = at;
  engine::Input::FeedPress(at);
}

void ScriptedPointer::Release() {
  if (!down_) return;
  down_ = false;
  engine::Input::FeedRelease(at_);
}

bool WriteScreenshot(const engine::Scene& scene, const std::string& png_path, int width,
                     int height) {
  // Large enough for any sensible screenshot; keeps a bad size from asking for gigabytes.
  if (width <= 0 || height <= 0 || width > 8192 || height > 8192) {
    engine::Log::Write("Screenshot not written (bad size): " + png_path);
    return false;
  }
  std::vector<std::uint8_t> rgb;
  if (!DrawOffscreen(scene, width, height, rgb)) return false;
  return WritePng(png_path, rgb.data(), width, height);
}

}  // namespace backend
