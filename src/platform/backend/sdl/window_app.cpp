#include "platform/backend/sdl/window_app.h"

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/backend/render/png_writer.h"
#include "platform/backend/render/scene_drawer.h"
#include "platform/engine/application.h"
#include "platform/engine/audio.h"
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

namespace {

// The one pointer the game sees: the first mouse button or finger down owns it until it lifts.
struct Pointer {
  bool down = false;
  bool by_finger = false;
  SDL_FingerID finger = 0;
  engine::Vec2 last;
};

// --- the settings: the window's size and place, full screen -------------------------------
// Whether a rectangle overlaps some display: a place stored on a monitor that is gone is dropped.
bool OnSomeDisplay(const SDL_Rect& r) {
  for (int i = 0, n = SDL_GetNumVideoDisplays(); i < n; ++i) {
    SDL_Rect bounds{};
    if (SDL_GetDisplayBounds(i, &bounds) == 0 && SDL_HasIntersection(&r, &bounds)) return true;
  }
  return false;
}

// The size and place to open at: the stored ones (the size unless --window gave one), else the
// default size centred.
SDL_Rect OpeningPlace(const WindowOptions& opts) {
  SDL_Rect r{static_cast<int>(SDL_WINDOWPOS_CENTERED), static_cast<int>(SDL_WINDOWPOS_CENTERED),
             std::max(opts.width, 64), std::max(opts.height, 64)};
  if (auto stored = engine::Settings::window()) {
    if (!opts.sizeGiven) r.w = stored->width, r.h = stored->height;
    const SDL_Rect at{stored->x, stored->y, r.w, r.h};
    if (OnSomeDisplay(at)) r.x = stored->x, r.y = stored->y;
  }
  return r;
}

bool IsFullscreen(SDL_Window* w) {
  return (SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN) != 0;
}
// --- end of the settings -------------------------------------------------------------------

class Window {
 public:
  bool Open(const WindowOptions& opts) {
    const SDL_Rect at = OpeningPlace(opts);
    window_ =
        SDL_CreateWindow("pinpick", at.x, at.y, at.w, at.h,
                         SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                             (engine::Settings::fullscreen() ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0));
    if (!window_) {
      engine::Log::Write(std::string("No window: ") + SDL_GetError());
      return false;
    }
    if (opts.renderer != WindowOptions::Renderer::Software) {
      renderer_ =
          SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
      if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
    }
    if (renderer_) {
      if (const char* gl = GlRenderer(); IsSoftwareGl(gl))
        engine::Log::Write(std::string("OpenGL is a software rasterizer (") + gl +
                           "); --renderer software draws the same picture for less processor time");
    }
    if (!renderer_) {
      // Straight into the window's own pixels: presenting them through OpenGL would bring back
      // what this renderer avoids.
      SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
      renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!renderer_) {
      engine::Log::Write(std::string("No renderer: ") + SDL_GetError());
      return false;
    }
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer_, &info) == 0) {
      engine::Log::Write(std::string("Renderer: ") + info.name);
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

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
};

// What the events say of the window beyond the pointer.
struct WindowState {
  bool background = false;  // the app was sent to the background (a phone)
  bool outOfSight = false;  // the last word of the window events: minimised or hidden
  SDL_Rect place{};         // the last size and place as a window (not full screen)
  bool resized = false;     // the player changed the size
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
  if (flags & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED)) return;
  const SDL_Rect r = FramePlace(w);
  if (r.w != ws.place.w || r.h != ws.place.h) ws.resized = true;
  ws.place = r;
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
        // A press that loses its window would otherwise stay down for ever.
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST && pointer.down) {
          pointer.down = false;
          engine::Input::FeedRelease(pointer.last);
        }
        break;
      case SDL_RENDER_TARGETS_RESET:
      case SDL_RENDER_DEVICE_RESET:
        drawer.DropTextures();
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
  bool paused = false;  // hidden or minimised: no frames run
  double freq = 1;
  double last = 0;      // when the previous frame started
  double deadline = 0;  // when the next frame is due, for the frame-rate target
  int frames = 0;
  std::FILE* frame_log = nullptr;
  double frame_log_flushed = 0;  // when the frame log was last written through
  bool sdl = false;
  bool done = false;
  int result = 0;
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
      if (opts_.sizeGiven && !s_->window.resized) {
        auto stored = engine::Settings::window();
        place.width = stored ? stored->width : WindowOptions{}.width;
        place.height = stored ? stored->height : WindowOptions{}.height;
      }
      engine::Settings::SetWindow(place);
    }
  }
  s_->drawer.reset();
  engine::Time::SetQuantum(0);
  if (s_->frame_log) std::fclose(s_->frame_log);
  bool sdl = s_->sdl;
  s_.reset();  // the window goes before SDL does
  if (sdl) SDL_Quit();
}

bool WindowApp::Open() {
  // Mouse clicks must not come back a second time as touches.
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
    engine::Log::Write(std::string("SDL_Init failed: ") + SDL_GetError());
    return false;
  }
  s_->sdl = true;
  if (!opts_.frameLogPath.empty()) {
    s_->frame_log = std::fopen(opts_.frameLogPath.c_str(), "w");
    if (!s_->frame_log) {
      engine::Log::Write("Cannot write the frame log: " + opts_.frameLogPath);
      return false;
    }
  }
  if (!s_->win.Open(opts_)) return false;
  engine::Audio::Open();
  engine::Browser::SetOpener([](const std::string& url) { return SDL_OpenURL(url.c_str()) == 0; });
  SDL_Window* window = s_->win.window_;
  engine::Settings::SetFullscreenHandler([window](bool on) {
    if (SDL_SetWindowFullscreen(window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0)
      engine::Log::Write(std::string("Full screen not switched: ") + SDL_GetError());
  });
  if (!IsFullscreen(window)) {
    s_->window.place = FramePlace(window);
  } else if (auto stored = engine::Settings::window()) {
    s_->window.place = {stored->x, stored->y, stored->width, stored->height};
  }
  s_->drawer = std::make_unique<SceneDrawer>(s_->win.renderer_);
  // Scenes loading in the background have their labels laid out as they are built, in the time
  // the frames leave over (WaitForNextFrame).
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
  if (hidden) {
    s.last = s.Seconds();
    SDL_Delay(20);
    return true;
  }
  const double now = s.Seconds();
  if (s.frame_log) {
    std::fprintf(s.frame_log, "%d %.3f\n", s.frames, (now - s.last) * 1000.0);
    if (now - s.frame_log_flushed >= 0.5) {
      std::fflush(s.frame_log);
      s.frame_log_flushed = now;
    }
  }
  engine::Runner::Frame(static_cast<float>(now - s.last));
  s.last = now;
  s.drawer->Draw(engine::SceneManager::active());
  if (const engine::Scene* overlay = engine::Overlay::shown()) s.drawer->DrawOverlay(*overlay);
  ++s.frames;
  const bool last_frame = opts_.quitAfterFrames > 0 && s.frames >= opts_.quitAfterFrames;
  // Read back before presenting: the back buffer is undefined afterwards.
  if (last_frame && !opts_.screenshotPath.empty() && !s.win.Screenshot(opts_.screenshotPath)) {
    s.result = 1;
  }
  SDL_RenderPresent(s.win.renderer_);
  if (last_frame) s.done = true;
  return !s.done;
}

void WindowApp::WaitForNextFrame() {
  State& s = *s_;
  // Hold the frame-rate target, vsync or not, sleeping rather than spinning.
  const int fps = engine::Application::targetFrameRate();
  // Labels of a scene loading in the background are laid out while the frame has time left
  // (one at least, so that they are all ready by the time it shows).
  constexpr double kMargin = 0.003;  // seconds kept free before the next frame
  const double due = fps > 0 ? s.deadline + 1.0 / fps : 0;
  for (bool first = true; s.drawer && (first || s.Seconds() < due - kMargin); first = false)
    if (!s.drawer->PrepareNext()) break;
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

int WindowApp::result() const {
  return s_->result;
}

int RunWindow(const WindowOptions& opts) {
  WindowApp app(opts);
  if (!app.Open()) return 1;
  while (app.Step()) app.WaitForNextFrame();
  return app.result();
}

}  // namespace backend
