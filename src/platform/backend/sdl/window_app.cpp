#include "platform/backend/sdl/window_app.h"

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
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

namespace backend {
namespace {

// The one pointer the game sees: the first mouse button or finger down owns it until it lifts.
struct Pointer {
  bool down = false;
  bool by_finger = false;
  SDL_FingerID finger = 0;
  engine::Vec2 last;
};

class Window {
 public:
  bool Open(const WindowOptions& opts) {
    window_ = SDL_CreateWindow("pinpick", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               std::max(opts.width, 64), std::max(opts.height, 64),
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) {
      engine::Log::Write(std::string("No window: ") + SDL_GetError());
      return false;
    }
    renderer_ =
        SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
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

// Returns false when the loop should end.
bool PumpEvents(const Window& win, SceneDrawer& drawer, Pointer& pointer) {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        return false;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) return false;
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
  if (s_->drawer) engine::Browser::SetOpener(nullptr);
  s_->drawer.reset();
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
  s_->drawer = std::make_unique<SceneDrawer>(s_->win.renderer_);
  s_->freq = static_cast<double>(SDL_GetPerformanceFrequency());
  s_->last = s_->deadline = s_->Seconds();
  return true;
}

bool WindowApp::Step() {
  State& s = *s_;
  if (s.done || !s.drawer) return false;
  if (!PumpEvents(s.win, *s.drawer, s.pointer) || engine::Application::quitRequested()) {
    s.done = true;
    return false;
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

int WindowApp::result() const { return s_->result; }

int RunWindow(const WindowOptions& opts) {
  WindowApp app(opts);
  if (!app.Open()) return 1;
  while (app.Step()) app.WaitForNextFrame();
  return app.result();
}

}  // namespace backend
