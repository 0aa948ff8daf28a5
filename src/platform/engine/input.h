#pragma once
// The primary pointer: a mouse button or a touch (on desktop the space key may count as a tap),
// and the Escape key (the back button of a phone).
// Backends feed raw events; the runner snapshots them at the start of each frame.

#include <string>
#include <string_view>

#include "platform/engine/math.h"

namespace engine {

class Input {
 public:
  // --- read by the game, valid for the current frame ---
  // The pointer went down during this frame.
  static bool GetPointerDown();
  // The pointer went up during this frame.
  static bool GetPointerUp();
  static bool GetPointer();       // held
  static Vec2 pointerPosition();  // reference units, canvas convention
  // Keys besides the pointer, for the notice card, the service screens and text fields.
  // Escape stands for the back key on a phone too.
  enum class Key { Escape, Backspace, Return };
  // Escape (or back) went down during this frame and no one has taken it yet.
  static bool GetBackDown();
  // Takes this frame's Escape: true once, for whoever acts on it; later readers see none. Who
  // asks first is fixed: the notice card, then the overlay's top screen, then the scene's top
  // panel (screens/back_key.h).
  static bool TakeBackDown();
  // The key went down during this frame.
  static bool GetKeyDown(Key key);
  // Takes this frame's press of the key: whoever reads it after this sees no press, so one
  // Escape closes one screen.
  static void UseKeyDown(Key key);
  // Text typed during this frame (UTF-8), for the focused text field.
  static const std::string& typedText();

  // --- fed by backends and scripts between frames ---
  static void FeedPress(Vec2 position);
  static void FeedRelease(Vec2 position);
  static void FeedMove(Vec2 position);
  // A tap that does not press any UI (the space key): counts as a press this frame only.
  static void FeedTapOnly();
  static void FeedBack();  // FeedKey(Key::Escape)
  static void FeedKey(Key key);
  static void FeedText(std::string_view text);

  // --- used by the runner ---
  static void BeginFrame();
  // The UI took this frame's press (a button that takes its presses): GetPointerDown is false for
  // the rest of the frame. Held and released as ever.
  static void ConsumePointerDown();
  static bool tapOnlyThisFrame();
  static void Reset();

  // --- for a driver that runs frames of its own between the player's (a run watched again) ---
  // Takes what is queued for the next frame aside (a release held over from a quick click, say)
  // and clears this frame's input: the driver's frames see only what it feeds them. PutBack
  // queues it again for the player's next frame.
  static void SetAside();
  static void PutBack();
};

}  // namespace engine
