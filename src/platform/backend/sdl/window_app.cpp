#include "platform/backend/sdl/window_app.h"

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backend/render/png_writer.h"
#include "platform/backend/render/scene_drawer.h"
#include "platform/backend/sdl/frame_log.h"
#include "platform/backend/sdl/window_manager.h"
#include "platform/engine/application.h"
#include "platform/engine/input.h"
#include "platform/engine/log.h"
#include "platform/engine/overlay.h"
#include "platform/engine/runner.h"
#include "platform/engine/scene.h"
#include "platform/engine/settings.h"
#include "platform/engine/time.h"

namespace backend {

bool IsSoftwareGl(const char* gl_renderer) {
  if (!gl_renderer) return false;
  const std::string_view r = gl_renderer;
  for (std::string_view soft : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
    if (r.find(soft) != std::string_view::npos) return true;
  return false;
}

RendererChoice ChooseRenderer(WindowOptions::Renderer asked, bool made, const char* gl_renderer) {
  using R = WindowOptions::Renderer;
  if (asked == R::Software) return {true, "asked for with --renderer software"};
  if (!made) return {true, "no other renderer could be made"};
  const std::string gl = gl_renderer ? gl_renderer : "";
  if (asked == R::Gl)
    return {false, IsSoftwareGl(gl_renderer)
                       ? "asked for with --renderer gl, though OpenGL is only a software "
                         "rasterizer here (" +
                             gl + "); --renderer software costs a fraction of the processor"
                       : "asked for with --renderer gl"};
  // A software rasterizer behind OpenGL draws the same picture as SDL's own software renderer
  // for several times the processor time and memory.
  if (IsSoftwareGl(gl_renderer))
    return {true, "OpenGL is only a software rasterizer here (" + gl +
                      "): the 2D software renderer draws the same for less; --renderer gl "
                      "draws through OpenGL all the same"};
  return {false, gl.empty() ? "the first the driver offers"
                            : "OpenGL on " + gl + "; --renderer software draws without it"};
}

WindowPlacement PlaceOnDisplays(int width, int height, const std::optional<DisplayArea>& left_at,
                                const std::vector<DisplayArea>& displays) {
  WindowPlacement p{0, 0, std::max(width, kMinWindowWidth), std::max(height, kMinWindowHeight),
                    true};
  if (displays.empty()) return p;
  // The display the place overlaps most; none: the first, and the place is dropped.
  auto overlap = [](const DisplayArea& a, const DisplayArea& b) {
    const long long w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    const long long h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    return w > 0 && h > 0 ? w * h : 0;
  };
  const DisplayArea* on = &displays.front();
  long long most = 0;
  if (left_at)
    for (const DisplayArea& d : displays)
      if (long long o = overlap(*left_at, d); o > most) most = o, on = &d;
  // No bigger than the display, and no smaller than the minimum unless the display is.
  p.width = std::clamp(width, std::min(kMinWindowWidth, on->width), on->width);
  p.height = std::clamp(height, std::min(kMinWindowHeight, on->height), on->height);
  if (most > 0) {
    p.centred = false;
    p.x = std::clamp(left_at->x, on->x, on->x + on->width - p.width);
    p.y = std::clamp(left_at->y, on->y, on->y + on->height - p.height);
  }
  return p;
}

namespace {

// The one pointer the game sees: the first mouse button or finger down owns it until it lifts.
struct Pointer {
  bool down = false;
  bool by_finger = false;
  SDL_FingerID finger = 0;
  engine::Vec2 last;
};

// --- the settings: the window's size and place, full screen -------------------------------
std::vector<DisplayArea> Displays() {
  std::vector<DisplayArea> out;
  for (int i = 0, n = SDL_GetNumVideoDisplays(); i < n; ++i) {
    SDL_Rect r{};
    if (SDL_GetDisplayUsableBounds(i, &r) != 0 || r.w <= 0 || r.h <= 0)
      if (SDL_GetDisplayBounds(i, &r) != 0) continue;
    out.push_back({r.x, r.y, r.w, r.h});
  }
  return out;
}

// The size and place to open at: the stored ones (the size unless --window gave one), else the
// default size centred; on a display, whole.
WindowPlacement OpeningPlace(const WindowOptions& opts) {
  int w = opts.width, h = opts.height;
  std::optional<DisplayArea> left_at;
  if (auto stored = engine::Settings::window()) {
    if (!opts.sizeGiven) w = stored->width, h = stored->height;
    left_at = DisplayArea{stored->x, stored->y, w, h};
  }
  return PlaceOnDisplays(w, h, left_at, Displays());
}

bool IsFullscreen(SDL_Window* w) {
  return (SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN) != 0;
}
// --- end of the settings -------------------------------------------------------------------

class Window {
 public:
  // False, with the reason in `why`, when there is no window to draw in.
  bool Open(const WindowOptions& opts, const WindowPlacement& at, std::string& why) {
    const int x = at.centred ? static_cast<int>(SDL_WINDOWPOS_CENTERED) : at.x;
    const int y = at.centred ? static_cast<int>(SDL_WINDOWPOS_CENTERED) : at.y;
    // As a window first, even when it is to be full screen: its place as a window is known
    // then, and full screen is switched as F11 switches it.
    window_ = SDL_CreateWindow("pinpick", x, y, at.width, at.height,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) {
      why = std::string("the window cannot be opened: ") + SDL_GetError();
      return false;
    }
    // Smaller, nothing on the layout could be read.
    SDL_SetWindowMinimumSize(window_, std::min(kMinWindowWidth, at.width),
                             std::min(kMinWindowHeight, at.height));
    if (opts.renderer != WindowOptions::Renderer::Software) {
      renderer_ =
          SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
      if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
    }
    const RendererChoice choice = ChooseRenderer(opts.renderer, renderer_, GlRenderer());
    if (choice.software && renderer_) {
      SDL_DestroyRenderer(renderer_);
      renderer_ = nullptr;
    }
    if (!renderer_) {
      // Straight into the window's own pixels: presenting them through OpenGL would bring back
      // what this renderer avoids.
      SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
      renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!renderer_) {
      why = std::string("the window cannot be opened: no renderer: ") + SDL_GetError();
      return false;
    }
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer_, &info) == 0) {
      engine::Log::Write(std::string("Renderer: ") + info.name + " (" + choice.why + ")");
    }
    return true;
  }

  // The OpenGL renderer string of the renderer just made, when it draws through OpenGL.
  const char* GlRenderer() const {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer_, &info) != 0 || !info.name) return nullptr;
    const std::string_view name = info.name;
    if (name != "opengl" && name != "opengles2" && name != "opengles") return nullptr;
    using GetString = const unsigned char* (*)(unsigned);
    auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    constexpr unsigned kGlRenderer = 0x1F01;  // GL_RENDERER
    return get ? reinterpret_cast<const char*>(get(kGlRenderer)) : nullptr;
  }

  ~Window() {
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
  }

  // Window coordinates (points) to reference units, through the letterbox.
  engine::Vec2 ToReference(float x, float y) const {
    int ww = 1, wh = 1, pw = 1, ph = 1;
    SDL_GetWindowSize(window_, &ww, &wh);
    SDL_GetRendererOutputSize(renderer_, &pw, &ph);
    float px = x * static_cast<float>(pw) / static_cast<float>(std::max(ww, 1));
    float py = y * static_cast<float>(ph) / static_cast<float>(std::max(wh, 1));
    return Letterbox::Fit(pw, ph).ToReference({px, py});
  }
  // A finger's normalised window position to reference units.
  engine::Vec2 FingerToReference(float fx, float fy) const {
    int pw = 1, ph = 1;
    SDL_GetRendererOutputSize(renderer_, &pw, &ph);
    return Letterbox::Fit(pw, ph).ToReference(
        {fx * static_cast<float>(pw), fy * static_cast<float>(ph)});
  }

  bool Screenshot(const std::string& path) {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
    if (w <= 0 || h <= 0 ||
        SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGB24, rgb.data(), w * 3) != 0) {
      engine::Log::Write(std::string("Screenshot not written: ") + SDL_GetError());
      return false;
    }
    return WritePng(path, rgb.data(), w, h);
  }

  // Shows what the drawer drew again. SDL's software renderer draws into the window's own
  // pixels, which stay: only the regions that changed are sent to the display. A GPU's frame is
  // presented whole. False when nothing was to be shown.
  bool Present(const std::vector<SDL_Rect>& changed) {
    SDL_RendererInfo info{};
    const bool software = SDL_GetRendererInfo(renderer_, &info) == 0 && info.name &&
                          std::string_view(info.name) == "software";
    if (!software) {
      SDL_RenderPresent(renderer_);
      return true;
    }
    if (changed.empty()) return false;
    SDL_RenderFlush(renderer_);
    if (SDL_UpdateWindowSurfaceRects(window_, changed.data(), static_cast<int>(changed.size())) !=
        0)
      SDL_RenderPresent(renderer_);
    return true;
  }

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
};

// What the events say of the window beyond the pointer.
struct WindowState {
  bool background = false;  // the app was sent to the background (a phone)
  bool outOfSight = false;  // the last word of the window events: minimised or hidden
  SDL_Rect place{};         // the last size and place as a window (not full screen)
  bool resized = false;     // the player changed the size
  // Full screen done by the window itself, where nothing honours SDL's (a bare X server).
  bool ownFullscreen = false;
};

// The window's size and place, when it is a plain window (not full screen, not maximised).
// Where the window stands as SDL_CreateWindow takes it: SDL tells where its inside is, but a new
// window is placed by its frame, so the frame's borders come off (else it creeps down a title
// bar at every start).
SDL_Rect FramePlace(SDL_Window* w) {
  SDL_Rect r{};
  SDL_GetWindowPosition(w, &r.x, &r.y);
  SDL_GetWindowSize(w, &r.w, &r.h);
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(w, &top, &left, &bottom, &right) == 0) r.x -= left, r.y -= top;
  return r;
}

void NotePlace(SDL_Window* w, WindowState& ws) {
  const Uint32 flags = SDL_GetWindowFlags(w);
  if (ws.ownFullscreen ||
      (flags & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED)))
    return;
  const SDL_Rect r = FramePlace(w);
  if (r.w != ws.place.w || r.h != ws.place.h) ws.resized = true;
  ws.place = r;
}

// A plain window, neither full screen nor maximised: one that a window manager frames.
bool PlainWindow(SDL_Window* w, const WindowState& ws) {
  return !ws.ownFullscreen &&
         !(SDL_GetWindowFlags(w) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED));
}

// The place a window opens at is for its inside; once a window manager has put a frame around
// it, the frame is brought onto the display too. For a plain window only (a window that opened
// full screen is seen to when it first leaves full screen). True once done: the frame's borders
// are known only a few frames after the window is shown, if there is a frame at all.
bool BringFrameOnDisplay(SDL_Window* w, WindowState& ws) {
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(w, &top, &left, &bottom, &right) != 0 ||
      top + left + bottom + right <= 0)
    return false;
  int x = 0, y = 0, width = 0, height = 0;
  SDL_GetWindowPosition(w, &x, &y);
  SDL_GetWindowSize(w, &width, &height);
  const int fw = width + left + right, fh = height + top + bottom;
  const WindowPlacement framed =
      PlaceOnDisplays(fw, fh, DisplayArea{x - left, y - top, fw, fh}, Displays());
  // On a display no taller (or wider) than the window itself, the inside gives way to the frame:
  // else the title bar pushes the bottom of the game off the screen.
  const int inside_w = std::min(width, framed.width - left - right);
  const int inside_h = std::min(height, framed.height - top - bottom);
  const bool shrink = inside_w > 0 && inside_h > 0 && (inside_w != width || inside_h != height);
  if (shrink) {
    SDL_SetWindowMinimumSize(w, std::min(kMinWindowWidth, inside_w),
                             std::min(kMinWindowHeight, inside_h));
    SDL_SetWindowSize(w, inside_w, inside_h);
  }
  if (shrink || (!framed.centred && (framed.x != x - left || framed.y != y - top))) {
    if (!framed.centred) SDL_SetWindowPosition(w, framed.x + left, framed.y + top);
    // SDL tells no move that it made itself; the display's doing is no size the player chose.
    const bool resized = ws.resized;
    NotePlace(w, ws);
    ws.resized = resized;
  }
  return true;
}

// Full screen on or off. SDL's full screen only tells the window system; where nothing takes the
// window full screen (a bare X server), SDL would still report the screen's size and the game
// would lay out for a screen it is not shown on. There the window covers its display itself,
// without borders, and goes back to its place as a window after: its size is then always what
// SDL reports.
void SwitchFullscreen(SDL_Window* w, WindowState& ws, bool on) {
  if (ws.ownFullscreen) {
    if (on) return;
    ws.ownFullscreen = false;
    SDL_SetWindowBordered(w, SDL_TRUE);
    SDL_SetWindowSize(w, ws.place.w, ws.place.h);
    SDL_SetWindowPosition(w, ws.place.x, ws.place.y);
    return;
  }
  if (on && !IsFullscreen(w) && !FullscreenIsHonoured(w)) {
    SDL_Rect screen{};
    const int display = SDL_GetWindowDisplayIndex(w);
    if (display < 0 || SDL_GetDisplayBounds(display, &screen) != 0) {
      engine::Log::Write(std::string("Full screen not switched: ") + SDL_GetError());
      return;
    }
    ws.ownFullscreen = true;
    SDL_SetWindowBordered(w, SDL_FALSE);
    SDL_SetWindowPosition(w, screen.x, screen.y);
    SDL_SetWindowSize(w, screen.w, screen.h);
    return;
  }
  if (SDL_SetWindowFullscreen(w, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0)
    engine::Log::Write(std::string("Full screen not switched: ") + SDL_GetError());
}

// Returns false when the loop should end.
bool PumpEvents(const Window& win, SceneDrawer& drawer, Pointer& pointer, WindowState& ws) {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        return false;
      case SDL_APP_DIDENTERBACKGROUND:
        ws.background = true;
        break;
      case SDL_APP_WILLENTERFOREGROUND:
        ws.background = false;
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) return false;
        if (e.window.event == SDL_WINDOWEVENT_MOVED ||
            e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
          NotePlace(win.window_, ws);
        if (e.window.event == SDL_WINDOWEVENT_MINIMIZED || e.window.event == SDL_WINDOWEVENT_HIDDEN)
          ws.outOfSight = true;
        // Whatever a window manager sends when the window is back in sight ends the pause.
        if (e.window.event == SDL_WINDOWEVENT_RESTORED || e.window.event == SDL_WINDOWEVENT_SHOWN ||
            e.window.event == SDL_WINDOWEVENT_MAXIMIZED ||
            e.window.event == SDL_WINDOWEVENT_EXPOSED ||
            e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
          ws.outOfSight = false;
        // What the window showed is gone (uncovered, shown again, its pixels made anew for a new
        // size): draw it afresh, all of it, even if the game's picture stood still.
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SHOWN ||
            e.window.event == SDL_WINDOWEVENT_RESTORED ||
            e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
          drawer.Invalidate();
        // A press that loses its window would otherwise stay down for ever.
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST && pointer.down) {
          pointer.down = false;
          engine::Input::FeedRelease(pointer.last);
        }
        break;
      case SDL_RENDER_TARGETS_RESET:
      case SDL_RENDER_DEVICE_RESET:
        drawer.DropTextures();
        drawer.Invalidate();
        break;
      case SDL_MOUSEBUTTONDOWN:
        // Touches also arrive as synthetic mouse events; the finger events carry them.
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
        if (!pointer.down) {
          pointer = {true, false, 0, win.ToReference(e.button.x, e.button.y)};
          engine::Input::FeedPress(pointer.last);
        }
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
        if (pointer.down && !pointer.by_finger) {
          pointer.down = false;
          pointer.last = win.ToReference(e.button.x, e.button.y);
          engine::Input::FeedRelease(pointer.last);
        }
        break;
      case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID || (pointer.down && pointer.by_finger)) break;
        pointer.last = win.ToReference(e.motion.x, e.motion.y);
        engine::Input::FeedMove(pointer.last);
        break;
      case SDL_FINGERDOWN:
        if (!pointer.down) {
          pointer = {true, true, e.tfinger.fingerId,
                     win.FingerToReference(e.tfinger.x, e.tfinger.y)};
          engine::Input::FeedPress(pointer.last);
        }
        break;
      case SDL_FINGERMOTION:
        if (pointer.down && pointer.by_finger && pointer.finger == e.tfinger.fingerId) {
          pointer.last = win.FingerToReference(e.tfinger.x, e.tfinger.y);
          engine::Input::FeedMove(pointer.last);
        }
        break;
      case SDL_FINGERUP:
        if (pointer.down && pointer.by_finger && pointer.finger == e.tfinger.fingerId) {
          pointer.down = false;
          pointer.last = win.FingerToReference(e.tfinger.x, e.tfinger.y);
          engine::Input::FeedRelease(pointer.last);
        }
        break;
      case SDL_KEYDOWN:
        if (e.key.keysym.sym == SDLK_SPACE && !e.key.repeat) engine::Input::FeedTapOnly();
        if (e.key.keysym.sym == SDLK_F11 && !e.key.repeat)
          engine::Settings::SetFullscreen(!engine::Settings::fullscreen());
        // Escape on desktop, the back key on Android.
        if ((e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_AC_BACK) && !e.key.repeat)
          engine::Input::FeedKey(engine::Input::Key::Escape);
        // Held down, these repeat as in any text box.
        if (e.key.keysym.sym == SDLK_BACKSPACE)
          engine::Input::FeedKey(engine::Input::Key::Backspace);
        if (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER)
          engine::Input::FeedKey(engine::Input::Key::Return);
        break;
      case SDL_TEXTINPUT:
        engine::Input::FeedText(e.text.text);
        break;
      default:
        break;
    }
  }
  return true;
}

}  // namespace

// Everything one window run holds between frames.
struct WindowApp::State {
  Window win;
  std::unique_ptr<SceneDrawer> drawer;
  Pointer pointer;
  WindowState window;
  // The size kept for the next start when this run's size was only --window's: the stored one
  // (or the default), held to the display like the window's own.
  SDL_Point keptSize{};
  bool paused = false;  // hidden or minimised: no frames run
  double freq = 1;
  double last = 0;      // when the previous frame started
  double deadline = 0;  // when the next frame is due, for the frame-rate target
  int frames = 0;
  int presented = 0;  // frames drawn and presented (a still picture is not)
  FrameLog frame_log;
  bool frameOnDisplay = false;  // the window manager's frame brought onto the display
  int framesAsWindow = 0;       // frames run as a plain window, while the frame was awaited
  bool sdl = false;
  bool done = false;
  int result = 0;
  std::string error;
  double Seconds() const { return static_cast<double>(SDL_GetPerformanceCounter()) / freq; }
};

WindowApp::WindowApp(const WindowOptions& opts) : opts_(opts), s_(std::make_unique<State>()) {}

WindowApp::~WindowApp() {
  if (s_->drawer) {
    engine::Browser::SetOpener(nullptr);
    engine::SceneManager::SetTextPreparer(nullptr);
    engine::Settings::SetFullscreenHandler(nullptr);
    // Kept for the next start: where the window stood, and its size unless that was only this
    // run's --window.
    const SDL_Rect& r = s_->window.place;
    if (r.w > 0 && r.h > 0) {
      engine::WindowPlace place{r.x, r.y, r.w, r.h};
      if (opts_.sizeGiven && !s_->window.resized)
        place.width = s_->keptSize.x, place.height = s_->keptSize.y;
      engine::Settings::SetWindow(place);
    }
  }
  s_->drawer.reset();
  engine::Time::SetQuantum(0);
  s_->frame_log.Close();
  bool sdl = s_->sdl;
  s_.reset();  // the window goes before SDL does
  if (sdl) SDL_Quit();
}

const std::string& WindowApp::error() const {
  return s_->error;
}

bool WindowApp::Open() {
  // Mouse clicks must not come back a second time as touches.
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
    s_->error = std::string("the window cannot be opened: ") + SDL_GetError();
    return false;
  }
  s_->sdl = true;
  // Without a display SDL falls back on drivers that show nothing: a game nobody can see would
  // hold its data folder and never end. Asked for by name (tests, screenshots), they are fine.
  const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  const char* driver = SDL_GetCurrentVideoDriver();
  if ((!asked || !*asked) && driver &&
      (std::string_view(driver) == "offscreen" || std::string_view(driver) == "dummy")) {
    s_->error = "the window cannot be opened: no display (SDL found only its " +
                std::string(driver) + " driver, which shows nothing)";
    return false;
  }
  if (!opts_.frameLogPath.empty()) {
    std::string why;
    if (!s_->frame_log.Open(opts_.frameLogPath, &why)) {
      s_->error = "cannot write the frame log " + opts_.frameLogPath + ": " + why;
      return false;
    }
  }
  const WindowPlacement at = OpeningPlace(opts_);
  if (!s_->win.Open(opts_, at, s_->error)) return false;
  engine::Browser::SetOpener([](const std::string& url) { return SDL_OpenURL(url.c_str()) == 0; });
  SDL_Window* window = s_->win.window_;
  // The stored size, held to the display as this run's would have been.
  const auto stored = engine::Settings::window();
  const WindowPlacement kept =
      opts_.sizeGiven ? PlaceOnDisplays(stored ? stored->width : WindowOptions{}.width,
                                        stored ? stored->height : WindowOptions{}.height,
                                        std::nullopt, Displays())
                      : at;
  s_->keptSize = {kept.width, kept.height};
  s_->window.place = FramePlace(window);
  engine::Settings::SetFullscreenHandler(
      [window, &ws = s_->window](bool on) { SwitchFullscreen(window, ws, on); });
  if (engine::Settings::fullscreen()) SwitchFullscreen(window, s_->window, true);
  s_->drawer = std::make_unique<SceneDrawer>(s_->win.renderer_);
  // Only what changed is drawn again. Not in a browser: its WebGL canvas is not kept between
  // frames, and through a kept frame a minute of play there had three times as many frames over
  // 25 ms as drawn whole (software WebGL: the copy of the kept frame costs what the regions save).
#ifdef __EMSCRIPTEN__
  s_->drawer->set_dirty_regions(false);
#else
  s_->drawer->set_dirty_regions(true);
#endif
  // Scenes loading in the background have their labels laid out as they are built, in the time
  // the frames leave over (Step).
  engine::SceneManager::SetTextPreparer(
      [drawer = s_->drawer.get()](const engine::Text& label) { drawer->PrepareLater(label); });
  s_->freq = static_cast<double>(SDL_GetPerformanceFrequency());
  s_->last = s_->deadline = s_->Seconds();
  // Frame times in whole quarter-sixtieths of a second: 60 Hz is four ticks a frame, 120 Hz
  // two, and a run record of them compresses.
  engine::Time::SetQuantum(kFrameQuantum);
  return true;
}

bool WindowApp::Step() {
  State& s = *s_;
  if (s.done || !s.drawer) return false;
  if (!PumpEvents(s.win, *s.drawer, s.pointer, s.window) || engine::Application::quitRequested()) {
    s.done = true;
    s.frame_log.Flush();
    return false;
  }
  // Hidden or minimised, the game stands still, as a phone pauses a game in the background: no
  // frame runs, so the dial, its timer, the payout and a video break wait, and completions stay
  // in their queue. Shown again, it goes on from where it stood.
  const bool hidden =
      s.window.background || s.window.outOfSight ||
      (SDL_GetWindowFlags(s.win.window_) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) != 0;
  if (hidden != s.paused) {
    s.paused = hidden;
    engine::Log::Write(hidden ? "Paused: the window is hidden" : "Resumed: the window is shown");
  }
  const double now = s.Seconds();
  if (hidden) {
    s.last = now;  // the time out of sight is no game time
    return true;
  }
  s.frame_log.Add(s.frames, (now - s.last) * 1000.0, now);
  // A second's frames as a plain window at most: a bare X server puts no frame around it.
  constexpr int kFramesToWaitForAFrame = 60;
  if (!s.frameOnDisplay && s.framesAsWindow < kFramesToWaitForAFrame &&
      PlainWindow(s.win.window_, s.window)) {
    ++s.framesAsWindow;
    s.frameOnDisplay = BringFrameOnDisplay(s.win.window_, s.window);
  }
  engine::Runner::Frame(static_cast<float>(now - s.last));
  s.last = now;
  ++s.frames;
  const bool last_frame = opts_.quitAfterFrames > 0 && s.frames >= opts_.quitAfterFrames;
  const bool screenshot = last_frame && !opts_.screenshotPath.empty();
  const engine::Scene* scene = engine::SceneManager::active();
  const engine::Scene* overlay = engine::Overlay::shown();
  // A picture that stands still stays on the screen as it was presented: nothing is drawn or
  // presented again until something in it changes (the game's logic still runs every frame).
  if (!s.drawer->Unchanged(scene, overlay) || screenshot) {
    s.drawer->Draw(scene);
    if (overlay) s.drawer->DrawOverlay(*overlay);
    const std::vector<SDL_Rect>& changed = s.drawer->Finish();
    // Read back before presenting: the back buffer is undefined afterwards.
    if (screenshot && !s.win.Screenshot(opts_.screenshotPath)) s.result = 1;
    if (s.win.Present(changed)) ++s.presented;
  }
  // Labels of a scene loading in the background are laid out in what is left of the frame's
  // time (one at least, so that they are all ready by the time it shows).
  const int fps = engine::Application::targetFrameRate();
  constexpr double kMargin = 0.003;  // seconds kept free before the next frame
  const double due = fps > 0 ? now + 1.0 / fps - kMargin : 0;
  for (bool first = true; first || s.Seconds() < due; first = false)
    if (!s.drawer->PrepareNext()) break;
  // Then, one a frame, the driver's first look at each way of drawing: from the first frames on,
  // behind the loading screen. One costs up to some 30 ms where the driver compiles on the
  // processor (llvmpipe), so only a frame that has used little of its time takes one: with
  // more, a frame of the loading screen went up to 50 ms.
  constexpr double kDriverStepWithin = 0.004;  // seconds of the frame used so far
  if (s.Seconds() - now < kDriverStepWithin) s.drawer->PrepareDriverNext();
  if (last_frame) s.done = true;
  if (s.done) s.frame_log.Flush();
  return !s.done;
}

void WindowApp::WaitForNextFrame() {
  State& s = *s_;
  if (s.paused) {
    // Nothing runs until the window is back, which an event will say.
    constexpr int kHiddenWaitMs = 100;
    SDL_WaitEventTimeout(nullptr, kHiddenWaitMs);
    s.deadline = s.Seconds();
    return;
  }
  // Hold the frame-rate target, vsync or not, sleeping rather than spinning.
  const int fps = engine::Application::targetFrameRate();
  if (fps > 0) {
    const double budget = 1.0 / fps;
    s.deadline += budget;
    const double after = s.Seconds();
    if (after > s.deadline + budget) {
      s.deadline = after;  // fell behind (a stall): start afresh rather than rush
    } else if (after < s.deadline) {
      SDL_Delay(static_cast<Uint32>((s.deadline - after) * 1000.0));
    }
  } else {
    s.deadline = s.Seconds();
  }
}

bool WindowApp::paused() const {
  return s_->paused;
}

void WindowApp::Hold() {
  s_->last = s_->deadline = s_->Seconds();
}

int WindowApp::framesPresented() const {
  return s_->presented;
}

std::size_t WindowApp::labelsWaiting() const {
  return s_->drawer ? s_->drawer->preparing() : 0;
}

SDL_Window* WindowApp::sdlWindow() const {
  return s_->win.window_;
}

int WindowApp::result() const {
  // A frame log asked for and not written is a run that did not do what was asked.
  return s_->result != 0 ? s_->result : s_->frame_log.failed() ? 1 : 0;
}

}  // namespace backend
