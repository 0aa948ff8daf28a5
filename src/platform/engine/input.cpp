/*
 * Gathers raw pointer, key and text events in a queue and turns them into one snapshot per frame.
 * The Feed calls write only to the queue; BeginFrame copies it into the fields the getters read,
 * then empties it, so an event fed mid-frame shows only after the next BeginFrame. UseKeyDown and
 * ConsumePointerDown change the snapshot alone.
 */
#include "platform/engine/input.h"

namespace engine {
namespace {
// Must match the number of Key enumerators, whose values index both key arrays.
constexpr int kKeys = 3;
struct Queued {
  bool press = false, release = false, tap_only = false;
  Vec2 position;
  bool keys[kKeys] = {};
  std::string text;
};
struct InputState {
  Queued queued;
  Queued aside;
  bool down = false, up = false, held = false, tap_only = false;
  Vec2 position;
  bool keys[kKeys] = {};
  std::string text;
};
InputState& S() {
  static InputState s;
  return s;
}
}  // namespace

bool Input::GetPointerDown() {
  return S().down;
}
bool Input::GetPointerUp() {
  return S().up;
}
bool Input::GetPointer() {
  return S().held;
}
Vec2 Input::pointerPosition() {
  return S().position;
}
bool Input::tapOnlyThisFrame() {
  return S().tap_only;
}
bool Input::GetBackDown() {
  return GetKeyDown(Key::Escape);
}
bool Input::TakeBackDown() {
  const bool back = GetBackDown();
  UseKeyDown(Key::Escape);
  return back;
}

void Input::FeedPress(Vec2 position) {
  S().queued.press = true;
  S().queued.position = position;
}
void Input::FeedRelease(Vec2 position) {
  S().queued.release = true;
  S().queued.position = position;
}
void Input::FeedMove(Vec2 position) {
  S().queued.position = position;
}
void Input::FeedTapOnly() {
  S().queued.tap_only = true;
}
void Input::FeedBack() {
  FeedKey(Key::Escape);
}
void Input::FeedKey(Key key) {
  S().queued.keys[static_cast<int>(key)] = true;
}
void Input::FeedText(std::string_view text) {
  S().queued.text.append(text);
}
bool Input::GetKeyDown(Key key) {
  return S().keys[static_cast<int>(key)];
}
void Input::UseKeyDown(Key key) {
  S().keys[static_cast<int>(key)] = false;
}
const std::string& Input::typedText() {
  return S().text;
}

void Input::BeginFrame() {
  auto& s = S();
  // A press and its release within one frame (a quick click) are delivered over two frames:
  // otherwise the click on a button that starts the lock would land in the frame whose press
  // the dial judges as a tap.
  bool defer_release = s.queued.press && s.queued.release;
  s.down = s.queued.press || s.queued.tap_only;
  s.up = s.queued.release && !defer_release;
  s.tap_only = s.queued.tap_only && !s.queued.press;
  s.position = s.queued.position;
  // Held carries over between frames until a release is delivered; a tap-only event sets down but
  // not held.
  if (s.queued.press) s.held = true;
  if (s.up) s.held = false;
  for (int k = 0; k < kKeys; ++k) s.keys[k] = s.queued.keys[k];
  s.text.swap(s.queued.text);
  s.queued.text.clear();
  // The position outlives the emptied queue, so a frame without pointer events keeps the last one.
  Vec2 keep = s.queued.position;
  s.queued = Queued{};
  s.queued.position = keep;
  // A quick click thus gives down and held in one frame, then up with held cleared in the next.
  s.queued.release = defer_release;
}

void Input::ConsumePointerDown() {
  S().down = false;
}

void Input::Reset() {
  S() = InputState{};
}

void Input::SetAside() {
  auto& s = S();
  // Moved out first, because the next assignment wipes the whole state.
  Queued aside = std::move(s.queued);
  s = InputState{};
  s.aside = std::move(aside);
}

void Input::PutBack() {
  auto& s = S();
  // Replaces whatever the driver left queued; the current snapshot stays until BeginFrame.
  s.queued = std::move(s.aside);
  s.aside = Queued{};
}

}  // namespace engine
