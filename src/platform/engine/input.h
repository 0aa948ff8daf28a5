#pragma once
// The primary pointer: a mouse button or a touch (on desktop the space key may count as a tap).
// Backends feed raw events; the runner snapshots them at the start of each frame.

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
  // Escape (the back key on a phone) went down during this frame and no one has taken it yet.
  static bool GetBackDown();
  // Takes this frame's Escape: true once, for whoever acts on it; later readers see none. Who
  // asks first is fixed: the notice card, then the overlay's top screen, then the scene's top
  // panel (screens/back_key.h).
  static bool TakeBackDown();

  // --- fed by backends and scripts between frames ---
  static void FeedPress(Vec2 position);
  static void FeedRelease(Vec2 position);
  static void FeedMove(Vec2 position);
  // A tap that does not press any UI (the space key): counts as a press this frame only.
  static void FeedTapOnly();
  static void FeedBack();

  // --- used by the runner ---
  static void BeginFrame();
  static bool tapOnlyThisFrame();
  static void Reset();
};

}  // namespace engine
