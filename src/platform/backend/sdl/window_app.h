#pragma once
// The window backend: an SDL2 window that runs the active scene frame by frame, feeds the
// primary pointer (mouse or touch, and the space key as a tap) and draws every frame whose
// picture changed.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend/data_folder.h"

struct SDL_Window;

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
  // fraction of the processor for the same picture. Auto: OpenGL unless it is only that.
  enum class Renderer { Auto, Gl, Software };
  Renderer renderer = Renderer::Auto;
};

// What the window draws with, and the reason the log gives for it.
struct RendererChoice {
  bool software = false;
  std::string why;
};
// The choice from what was asked and what the driver reported of the renderer it made first:
// `gl_renderer` is OpenGL's GL_RENDERER string, null when that renderer is not OpenGL or none
// could be made (`made` false).
RendererChoice ChooseRenderer(WindowOptions::Renderer asked, bool made, const char* gl_renderer);

// The window's frame time is a whole number of these seconds (engine::Time's quantum).
inline constexpr float kFrameQuantum = 1.0f / 240.0f;

// Whether an OpenGL renderer string names a software rasterizer (Mesa's llvmpipe, softpipe,
// swrast; the generic "Software Rasterizer").
bool IsSoftwareGl(const char* gl_renderer);

// The smallest window, in points: the 9:16 layout at a third of its reference size, where its
// smallest labels are still some 10 pixels high.
inline constexpr int kMinWindowWidth = 360, kMinWindowHeight = 640;

// A display's usable area, for placing a window on it.
struct DisplayArea {
  int x = 0, y = 0, width = 0, height = 0;
};

// Where a window opens, in points: its frame's top-left corner and its inside's size.
struct WindowPlacement {
  int x = 0, y = 0, width = 0, height = 0;
  bool centred = false;  // no place to keep: centred on the first display (x and y unused)
};

// The place a window of `width` x `height` opens at, from the place it was left at (if any):
// the size at least the minimum and at most the display's, and the place on the display it
// overlaps most, moved in until all of it lies there; a place on no display is dropped for
// the centre of the first one. With no displays the size is only held to the minimum.
WindowPlacement PlaceOnDisplays(int width, int height, const std::optional<DisplayArea>& left_at,
                                const std::vector<DisplayArea>& displays);

// One window run, a frame at a time. A platform that owns the loop (a browser) calls Step from
// its own frame callback; a loop of our own (the desktop's) calls WaitForNextFrame between
// steps, which paces the frames and waits while the window is hidden.
class WindowApp {
 public:
  explicit WindowApp(const WindowOptions& opts);
  ~WindowApp();
  WindowApp(const WindowApp&) = delete;
  WindowApp& operator=(const WindowApp&) = delete;

  // Starts SDL and opens the window; false when it cannot, error() then saying why in a sentence
  // ("the window cannot be opened: ..."). With no display SDL would run an invisible window on
  // its offscreen driver: that is refused unless a driver was asked for by name (SDL_VIDEODRIVER).
  bool Open();
  const std::string& error() const;
  // One frame: events, the game's frame, drawing, presenting, and labels of a scene loading in
  // the background laid out in the frame's time left. Never sleeps: while the window is hidden
  // it only reads the events. False once the run should end (the window closed, the game asked
  // to quit, the requested frame count reached).
  bool Step();
  // The desktop loop's wait between steps: until the next frame is due under the frame-rate
  // target, or, while the window is hidden, until an event comes (a short while at most).
  void WaitForNextFrame();
  // Hidden or minimised: steps run no frames.
  bool paused() const;
  // Frames drawn and presented so far: a frame whose picture stands still presents nothing.
  int framesPresented() const;
  // Labels still to be laid out ahead of their drawing.
  std::size_t labelsWaiting() const;
  // SDL's window (null before Open), for what SDL tells of it.
  SDL_Window* sdlWindow() const;
  // For a platform's loop that stopped calling Step for a while (a hidden browser tab): the next
  // frame counts no time from before, as a minimised window's does.
  void Hold();
  // 0, or 1 when a requested screenshot could not be written.
  int result() const;

 private:
  struct State;
  WindowOptions opts_;
  std::unique_ptr<State> s_;
};

}  // namespace backend
