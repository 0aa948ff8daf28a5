#pragma once
// The window backend: an SDL2 window that runs the active scene frame by frame, feeds the
// primary pointer (mouse or touch, and the space key as a tap) and draws every frame.

#include <memory>
#include <string>

#include "platform/backend/data_folder.h"

namespace backend {

struct WindowOptions {
  int width = 540, height = 960;
  // --window given: this size wins over the stored one for this run.
  bool sizeGiven = false;
  // For screenshot runs (e.g. under Xvfb): stop after this many frames (0 = run until closed)
  // and, if a path is given, save the last frame there as a PNG.
  int quitAfterFrames = 0;
  std::string screenshotPath;
  // When set, a line a frame goes there: "INDEX MS", the time since the previous frame began
  // in milliseconds to three decimals, written through at least once a second.
  std::string frameLogPath;
  // How the window draws: through OpenGL (a GPU), or with SDL's 2D software renderer straight
  // into the window, which on a machine whose OpenGL is itself a software rasterizer costs a
  // fraction of the processor for the same picture (but pays more when a view changes).
  enum class Renderer { Gl, Software };
  Renderer renderer = Renderer::Gl;
};

// The window's frame time is a whole number of these seconds (engine::Time's quantum).
inline constexpr float kFrameQuantum = 1.0f / 240.0f;

// Whether an OpenGL renderer string names a software rasterizer (Mesa's llvmpipe, softpipe,
// swrast; the generic "Software Rasterizer").
bool IsSoftwareGl(const char* gl_renderer);

// One window run, a frame at a time. A platform that owns the loop (a browser) calls Step from
// its own frame callback; the desktop loop is RunWindow below.
class WindowApp {
 public:
  explicit WindowApp(const WindowOptions& opts);
  ~WindowApp();
  WindowApp(const WindowApp&) = delete;
  WindowApp& operator=(const WindowApp&) = delete;

  // Starts SDL and opens the window; false (said in the log) when it cannot.
  bool Open();
  // One frame: events, the game's frame, drawing, presenting. False once the run should end
  // (the window closed, the game asked to quit, the requested frame count reached).
  bool Step();
  // Sleeps until the next frame is due under the frame-rate target (a loop of our own only).
  void WaitForNextFrame();
  // 0, or 1 when a requested screenshot could not be written.
  int result() const;

 private:
  struct State;
  WindowOptions opts_;
  std::unique_ptr<State> s_;
};

// Runs until the window closes or the game asks to quit. 0 on a normal end; 1 when the window
// cannot be made or a requested screenshot cannot be written (each said in the log).
int RunWindow(const WindowOptions& opts);

}  // namespace backend
