#pragma once
// The overlay: one layer of objects above every scene, for screens that belong to no scene (a
// service's sign-in sheet, its boards, a video break). Scene loads leave it alone. Its objects
// run every frame like a scene's; while it is shown, its canvases are drawn after the active
// scene's and a press is hit-tested on it first, reaching the scene only where the overlay has
// nothing to take it.

#include "platform/engine/scene.h"

namespace engine {

class Overlay {
 public:
  // The overlay's objects live in this scene; made (and activated) on first use.
  static Scene& scene();
  // The overlay scene when it exists, else null; nothing is made.
  static Scene* get();
  // The overlay scene when it is to be drawn (and hit-tested before the scene): when it is shown,
  // or when a passive canvas of it has a note up; else null.
  static Scene* shown();
  // Shown: one of its screens is open, over the game.
  static void Show(bool shown);
  static bool isShown();
  // Hides the overlay unless one of its screens (an active child of an active root canvas) is
  // still open: each screen closes itself this way, so closing one never hides another.
  static void HideIfIdle();
  // The root canvas drawn over every other that has a screen open, or null when none is open.
  // Only its screen answers Escape, so that one key closes one screen. Passive canvases hold no
  // screens.
  static const GameObject* TopScreenCanvas();
  // Drops the overlay and its objects (engine reset, end of program).
  static void Reset();

  // The build index the overlay scene reports; no registered scene uses it.
  static constexpr int kBuildIndex = -2;
};

}  // namespace engine
