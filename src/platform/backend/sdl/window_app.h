#pragma once
// The window backend: an SDL2 window that runs the active scene frame by frame, feeds the
// primary pointer (mouse or touch, and the space key as a tap) and draws every frame.

#include <string>

#include "platform/backend/data_folder.h"

namespace backend {

struct WindowOptions {
  int width = 540, height = 960;
  // For screenshot runs (e.g. under Xvfb): stop after this many frames (0 = run until closed)
  // and, if a path is given, save the last frame there as a PNG.
  int quitAfterFrames = 0;
  std::string screenshotPath;
};

// Runs until the window closes or the game asks to quit. 0 on a normal end; 1 when the window
// cannot be made or a requested screenshot cannot be written (each said in the log).
int RunWindow(const WindowOptions& opts);

}  // namespace backend
