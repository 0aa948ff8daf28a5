// The window as a desktop meets it: where it opens and how big, full screen with and without
// a window manager, and a host that only ever calls Step. The real SDL window, on SDL's dummy
// driver or on an X server of the test's own (Xvfb, no window manager).

#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/backend/sdl/window_app.h"
#include "platform/engine/log.h"
#include "platform/engine/object.h"
#include "platform/engine/scene.h"
#include "platform/engine/settings.h"
#include "platform/engine/storage.h"
#include "platform/engine/ui.h"
#include "support/harness.h"

// Last: Xlib's macros (None, Status, ...) would break the headers above.
#include <SDL_syswm.h>
#include <X11/Xlib.h>

extern char** environ;

// SDL on X starts D-Bus (for the screensaver and input methods) and never shuts it down: what
// libdbus keeps is no leak of ours. Read by LeakSanitizer in the sanitizer build, unused elsewhere.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\n";
}
// Mesa's OpenGL driver keeps a little for the process and is unloaded before the leaks are
// looked for, so that no library can be named to leave out: what it allocates goes unchecked.
// (Present under the sanitizers only.)
extern "C" void __lsan_disable() __attribute__((weak));
extern "C" void __lsan_enable() __attribute__((weak));

namespace {

using backend::DisplayArea;
using backend::WindowPlacement;

// Sets environment variables for as long as it lives (null unsets one), then puts them back.
class Environment {
 public:
  Environment(std::initializer_list<std::pair<const char*, const char*>> values) {
    for (auto [name, value] : values) {
      const char* was = std::getenv(name);
      saved_.emplace_back(name, was ? std::optional<std::string>(was) : std::nullopt);
      if (value)
        ::setenv(name, value, 1);
      else
        ::unsetenv(name);
    }
  }
  ~Environment() {
    for (const auto& [name, value] : saved_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
  }
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A data folder of its own, with the settings read from it and dropped after.
class SettingsFolder {
 public:
  explicit SettingsFolder(const std::string& json) : dir_(pinpick::test::MakeTempDir("window")) {
    if (!json.empty()) std::ofstream(dir_ + "/settings.json") << json;
    engine::Storage::SetPersistentDataPath(dir_);
    engine::Settings::Load();
  }
  ~SettingsFolder() {
    engine::Settings::Reset();
    engine::Storage::SetPersistentDataPath("");
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  SettingsFolder(const SettingsFolder&) = delete;
  SettingsFolder& operator=(const SettingsFolder&) = delete;

 private:
  std::string dir_;
};

SDL_Point SizeOf(SDL_Window* w) {
  SDL_Point p{};
  SDL_GetWindowSize(w, &p.x, &p.y);
  return p;
}

TEST(WindowTest, APlaceAndASizeAlwaysLieOnADisplay) {
  const DisplayArea laptop{0, 0, 1280, 800};
  const DisplayArea beside{1280, 0, 1920, 1080};
  struct Case {
    const char* what;
    int w, h;
    std::optional<DisplayArea> left_at;
    std::vector<DisplayArea> displays;
    WindowPlacement expected;
  };
  const Case cases[] = {
      {"a remembered place 51 px past the screen's edge moves in",
       960,
       640,
       DisplayArea{371, 32, 960, 640},
       {laptop},
       {320, 32, 960, 640, false}},
      {"a place above and left of the screen moves in",
       540,
       700,
       DisplayArea{-40, -90, 540, 700},
       {laptop},
       {0, 0, 540, 700, false}},
      {"a size beyond the display is brought down to it",
       16384,
       16384,
       DisplayArea{0, 0, 16384, 16384},
       {laptop},
       {0, 0, 1280, 800, false}},
      {"too small to read: the minimum",
       300,
       200,
       DisplayArea{100, 100, 300, 200},
       {laptop},
       {100, 100, backend::kMinWindowWidth, backend::kMinWindowHeight, false}},
      {"no place: centred, held to the display",
       540,
       960,
       std::nullopt,
       {laptop},
       {0, 0, 540, 800, true}},
      {"a place on no display is dropped",
       540,
       700,
       DisplayArea{5000, 40, 540, 700},
       {laptop},
       {0, 0, 540, 700, true}},
      {"on the display it overlaps most, whole",
       540,
       960,
       DisplayArea{1100, 100, 540, 960},
       {laptop, beside},
       {1280, 100, 540, 960, false}},
      {"a display smaller than the minimum bounds it",
       540,
       960,
       DisplayArea{0, 0, 540, 960},
       {{0, 0, 320, 480}},
       {0, 0, 320, 480, false}},
      {"no displays known: only the minimum holds",
       100,
       100,
       std::nullopt,
       {},
       {0, 0, backend::kMinWindowWidth, backend::kMinWindowHeight, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const WindowPlacement p = backend::PlaceOnDisplays(c.w, c.h, c.left_at, c.displays);
    EXPECT_EQ(p.centred, c.expected.centred);
    if (!p.centred) {
      EXPECT_EQ(p.x, c.expected.x);
      EXPECT_EQ(p.y, c.expected.y);
    }
    EXPECT_EQ(p.width, c.expected.width);
    EXPECT_EQ(p.height, c.expected.height);
  }
}

// The real window on SDL's dummy display (1024x768): a size from the settings or from --window
// that the display cannot hold, or too small to read, opens within bounds, and what is kept
// for the next start is brought down too.
TEST(WindowTest, TheWindowOpensWithinTheDisplayAndKeepsNoSizeBeyondIt) {
  Environment env{{"SDL_VIDEODRIVER", "dummy"}};
  struct Case {
    const char* what;
    const char* stored;  // the settings' window
    std::optional<SDL_Point> given;
    SDL_Point opened, kept;
  };
  const char* huge = R"({"window": {"x": 0, "y": 0, "width": 16384, "height": 16384}})";
  const char* fine = R"({"window": {"x": 10, "y": 10, "width": 540, "height": 700}})";
  const Case cases[] = {
      {"a stored size beyond the display", huge, std::nullopt, {1024, 768}, {1024, 768}},
      {"--window beyond the display, a stored one too",
       huge,
       SDL_Point{16384, 16384},
       {1024, 768},
       {1024, 768}},
      {"--window beyond the display", fine, SDL_Point{16384, 16384}, {1024, 768}, {540, 700}},
      {"--window too small",
       fine,
       SDL_Point{300, 200},
       {backend::kMinWindowWidth, backend::kMinWindowHeight},
       {540, 700}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SettingsFolder folder(c.stored);
    {
      backend::WindowOptions o;
      o.renderer = backend::WindowOptions::Renderer::Software;
      if (c.given) o.width = c.given->x, o.height = c.given->y, o.sizeGiven = true;
      backend::WindowApp app(o);
      ASSERT_TRUE(app.Open()) << app.error();
      const SDL_Point size = SizeOf(app.sdlWindow());
      EXPECT_EQ(size.x, c.opened.x);
      EXPECT_EQ(size.y, c.opened.y);
      ASSERT_TRUE(app.Step());
    }
    auto kept = engine::Settings::window();
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->width, c.kept.x);
    EXPECT_EQ(kept->height, c.kept.y);
  }
}

// A host that owns the loop (a browser) calls Step and nothing else: the labels of a scene
// loading in the background are still laid out, and their list does not grow.
TEST(WindowTest, StepAloneLaysOutTheLabelsOfABackgroundLoad) {
  Environment env{{"SDL_VIDEODRIVER", "dummy"}};
  constexpr int kLabels = 40;
  engine::SceneManager::Register(90, [](engine::Scene&) {});
  engine::SceneManager::Register(91, [](engine::Scene& scene) {
    engine::GameObject* canvas = scene.CreateObject("Canvas");
    canvas->AddComponent<engine::Canvas>();
    for (int i = 0; i < kLabels; ++i) {
      engine::GameObject* o = scene.CreateObject("Label" + std::to_string(i), canvas);
      o->transform.size = {600, 100};
      auto* text = o->AddComponent<engine::Text>();
      text->text = "Label " + std::to_string(i);
      text->fontSize = 40;
    }
  });
  {
    backend::WindowApp app({});
    ASSERT_TRUE(app.Open()) << app.error();
    engine::SceneManager::LoadNow(90);
    engine::AsyncOperation* load = engine::SceneManager::LoadSceneAsync(91);
    load->allowSceneActivation = false;
    std::size_t most = 0;
    for (int i = 0; i < 100 && !(load->progress >= 0.9f && app.labelsWaiting() == 0); ++i) {
      ASSERT_TRUE(app.Step());
      most = std::max(most, app.labelsWaiting());
    }
    EXPECT_GE(load->progress, 0.9f);
    EXPECT_EQ(app.labelsWaiting(), 0u) << "at most " << most << " waited";
  }
  engine::SceneManager::Shutdown();
  engine::SceneManager::ClearRegistry();
}

// An X server of the test's own, without a window manager, for as long as it lives. Other
// programs' X servers may run beside it (other tests', a desktop's): one can hold the display
// number Xvfb picks without Xvfb seeing it, and a client then reaches that server, or none. A
// server is taken as ours once a client finds on it the screen it was started with; else it is
// started again at a display number of its own.
class BareXServer {
 public:
  explicit BareXServer(const char* screen = "1280x1024x24") {
    for (int attempt = 0; attempt < 12 && display_.empty(); ++attempt) {
      const int number = attempt == 0 ? -1 : 200 + (::getpid() * 7 + attempt * 131) % 700;
      if (number >= 0 && Taken(number)) continue;
      Start(screen, number);
      if (!display_.empty() && !Answers(screen)) Stop();
    }
  }
  ~BareXServer() { Stop(); }
  BareXServer(const BareXServer&) = delete;
  BareXServer& operator=(const BareXServer&) = delete;
  // ":N", or empty when it did not start.
  const std::string& display() const { return display_; }

 private:
  // At `number`, or (below 0) at the first number Xvfb finds free.
  void Start(const char* screen, int number) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string fd = std::to_string(fds[1]);
    // -noreset: a server resets when its last client goes, and a client that comes in while
    // it resets (the next window of a test) may be cut off in the middle of its requests.
    std::vector<std::string> args{"/usr/bin/Xvfb", "-displayfd", fd,    "-screen", "0",
                                  screen,          "-nolisten",  "tcp", "-noreset"};
    if (number >= 0) args.insert(args.begin() + 1, ":" + std::to_string(number));
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // Xvfb writes its display number once it takes clients.
    char buf[16] = {};
    const ssize_t n = pid_ ? ::read(fds[0], buf, sizeof buf - 1) : 0;
    ::close(fds[0]);
    // Appended piece by piece: GCC 12 warns (-Wrestrict, wrongly) on ":" + std::string(...).
    for (ssize_t i = 0; i < n && buf[i] >= '0' && buf[i] <= '9'; ++i)
      display_.append(display_.empty() ? ":" : "").append(1, buf[i]);
  }
  void Stop() {
    if (pid_) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    pid_ = 0;
    display_.clear();
  }
  // Some server answers at that number already (another program's, perhaps behind a lock file
  // this process cannot see).
  static bool Taken(int number) {
    std::string name(1, ':');
    name += std::to_string(number);
    Display* x = XOpenDisplay(name.c_str());
    if (x) XCloseDisplay(x);
    return x != nullptr;
  }
  // A client reaches a screen of the size asked for ("WxHxD").
  bool Answers(const char* screen) const {
    int w = 0, h = 0;
    if (std::sscanf(screen, "%dx%d", &w, &h) != 2) return false;
    for (int i = 0; i < 500; ++i) {  // up to 10 s: a loaded machine is slow to let a client in
      if (Display* x = XOpenDisplay(display_.c_str())) {
        const bool ours = DisplayWidth(x, 0) == w && DisplayHeight(x, 0) == h;
        XCloseDisplay(x);
        return ours;
      }
      ::usleep(20000);
    }
    return false;
  }

  pid_t pid_ = 0;
  std::string display_;
};

// A window manager on an X server, as a desktop has one: openbox, which frames every window
// with a title bar and borders. Started, it is waited for until it frames windows.
class WindowManager {
 public:
  explicit WindowManager(const std::string& display) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args{"/usr/bin/openbox", "--sm-disable"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    {
      Environment env{{"DISPLAY", display.c_str()}};
      if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
    }
    posix_spawn_file_actions_destroy(&actions);
    if (!pid_) {
      why_ = "openbox could not be started";
      return;
    }
    // A window manager says so on the root window (EWMH). A machine under load may keep the
    // server busy for a while: up to 5 s.
    Display* x = nullptr;
    for (int i = 0; i < 500 && !x; ++i)
      if (!(x = XOpenDisplay(display.c_str()))) ::usleep(10000);
    if (!x) {
      why_ = "the X server " + display + " took no client";
      return;
    }
    // Running once it frames a window: a window mapped while it starts up may be missed (and
    // would never be shown, SDL waiting for it for ever), so a probe is mapped until one is.
    for (int i = 0; i < 20 && !running_ && ::waitpid(pid_, nullptr, WNOHANG) == 0; ++i) {
      const Window probe = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 10, 10, 0, 0, 0);
      XMapWindow(x, probe);
      XSync(x, False);
      for (int k = 0; k < 25 && !running_; ++k) {
        running_ = Framed(x, probe);
        if (!running_) ::usleep(10000);
      }
      XDestroyWindow(x, probe);
      XSync(x, False);
    }
    XCloseDisplay(x);
    if (!running_) why_ = "openbox framed no window";
  }
  ~WindowManager() {
    if (pid_) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;
  bool running() const { return running_; }
  // Why it is not running.
  const std::string& why() const { return why_; }

 private:
  // The window manager has put `w` into a frame of its own.
  static bool Framed(Display* x, Window w) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(x, w, &root, &parent, &children, &count)) return false;
    if (children) XFree(children);
    return parent != root;
  }

  pid_t pid_ = 0;
  bool running_ = false;
  std::string why_;
};

// A laptop's display is often shorter than the window (1366x768 against 960 points), and a
// window manager adds a title bar above the window's inside: the inside gives way, so that the
// frame lies whole on the display and the bottom of the game stays on the screen. So too for a
// window that opened full screen, once it is a window again.
TEST(WindowTest, TheWindowsFrameLiesWholeOnADisplayShorterThanTheWindow) {
  BareXServer x("1366x768x24");
  if (x.display().empty())
    GTEST_SKIP()
        << "no X server of the test's own could be started (Xvfb: scripts/install-deps.sh)";
  WindowManager wm(x.display());
  ASSERT_TRUE(wm.running()) << wm.why() << " (scripts/install-deps.sh installs openbox)";
  Environment env{
      {"DISPLAY", x.display().c_str()}, {"SDL_VIDEODRIVER", nullptr}, {"WAYLAND_DISPLAY", nullptr}};
  struct Case {
    const char* what;
    const char* stored;
  };
  const Case cases[] = {
      {"the default size", ""},
      {"full screen, then a window",
       R"({"fullscreen": true, "window": {"x": 300, "y": 40, "width": 540, "height": 960}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SettingsFolder folder(c.stored);
    backend::WindowOptions o;
    o.renderer = backend::WindowOptions::Renderer::Software;
    backend::WindowApp app(o);
    ASSERT_TRUE(app.Open()) << app.error();
    SDL_Window* w = app.sdlWindow();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(w, &info));
    ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
    if (engine::Settings::fullscreen()) {
      for (int i = 0; i < 30; ++i) ASSERT_TRUE(app.Step());
      engine::Settings::SetFullscreen(false);
    }
    // Where the frame stands, from the X server: the inside's place on the screen and the
    // frame's borders that the window manager announces.
    struct Frame {
      int top = 0, bottom = 0, inside = 0;
      bool framed = false;
    };
    auto read = [&] {
      Frame f;
      int top = 0, left = 0, bottom = 0, right = 0;
      f.framed = SDL_GetWindowBordersSize(w, &top, &left, &bottom, &right) == 0 && top > 0;
      XWindowAttributes a{};
      XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &a);
      int rx = 0, ry = 0;
      Window child = 0;
      XTranslateCoordinates(info.info.x11.display, info.info.x11.window,
                            DefaultRootWindow(info.info.x11.display), 0, 0, &rx, &ry, &child);
      f.top = ry - top;
      f.bottom = ry + a.height + bottom;
      f.inside = a.height;
      return f;
    };
    // The window manager and the X server answer in their own time: a few frames at most.
    Frame f = read();
    for (int i = 0; i < 300 && !(f.framed && f.top >= 0 && f.bottom <= 768); ++i) {
      ASSERT_TRUE(app.Step());
      SDL_Delay(5);
      f = read();
    }
    EXPECT_TRUE(f.framed) << "the window manager put no frame around the window";
    EXPECT_GE(f.top, 0);
    EXPECT_LE(f.bottom, 768) << "the bottom of the game lies off the screen";
    EXPECT_GE(f.inside, 700) << "the inside gave way by more than the frame";
    SDL_Point drawn{};
    SDL_GetRendererOutputSize(SDL_GetRenderer(w), &drawn.x, &drawn.y);
    EXPECT_EQ(drawn.y, f.inside) << "laid out for another size than the window's";
  }
}

// Under a bare X server nothing takes a window full screen: SDL would report the screen's size
// while the window stayed as it was, and the game laid out for the screen. After every change
// of mode, what the game draws into is the window's real size, and full screen covers the
// screen.
TEST(WindowTest, FullScreenUnderABareXServerDrawsAtTheWindowsRealSize) {
  BareXServer x;
  if (x.display().empty())
    GTEST_SKIP()
        << "no X server of the test's own could be started (Xvfb: scripts/install-deps.sh)";
  Environment env{
      {"DISPLAY", x.display().c_str()}, {"SDL_VIDEODRIVER", nullptr}, {"WAYLAND_DISPLAY", nullptr}};
  SettingsFolder folder(R"({"window": {"x": 100, "y": 40, "width": 540, "height": 900}})");
  backend::WindowOptions o;
  o.renderer = backend::WindowOptions::Renderer::Software;
  backend::WindowApp app(o);
  ASSERT_TRUE(app.Open()) << app.error();
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  ASSERT_TRUE(SDL_GetWindowWMInfo(app.sdlWindow(), &info));
  ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
  Display* display = info.info.x11.display;
  const Window window = info.info.x11.window;
  struct Sizes {
    XWindowAttributes real{};
    SDL_Point drawn{};
  };
  auto read = [&] {
    Sizes s;
    XGetWindowAttributes(display, window, &s.real);
    SDL_GetRendererOutputSize(SDL_GetRenderer(app.sdlWindow()), &s.drawn.x, &s.drawn.y);
    return s;
  };
  struct Step {
    bool fullscreen;
    int x, y, w, h;  // where the window should stand
  };
  for (const Step& step : {Step{true, 0, 0, 1280, 1024}, Step{false, 100, 40, 540, 900},
                           Step{true, 0, 0, 1280, 1024}}) {
    SCOPED_TRACE(step.fullscreen ? "full screen" : "back to a window");
    engine::Settings::SetFullscreen(step.fullscreen);
    // The X server answers in its own time: a few frames at most.
    Sizes s = read();
    for (int i = 0; i < 200; ++i) {
      ASSERT_TRUE(app.Step());
      s = read();
      if (s.real.width == step.w && s.real.height == step.h && s.drawn.x == step.w &&
          s.drawn.y == step.h)
        break;
      SDL_Delay(5);
    }
    EXPECT_EQ(s.real.width, step.w);
    EXPECT_EQ(s.real.height, step.h);
    EXPECT_EQ(s.drawn.x, s.real.width) << "laid out for another size than the window's";
    EXPECT_EQ(s.drawn.y, s.real.height) << "laid out for another size than the window's";
    EXPECT_EQ(s.real.x, step.x);
    EXPECT_EQ(s.real.y, step.y);
  }
}

// With no display SDL would fall back on its offscreen driver: a game nobody sees, holding its
// data folder for ever. The program says so and ends instead, unless a driver was asked for by
// name (the other window tests ask for the dummy one).
// Under Xvfb OpenGL is Mesa's software rasterizer: the window draws with the 2D software renderer
// by itself and says why; --renderer gl still draws through OpenGL.
TEST(WindowTest, ASoftwareOpenGlIsLeftForTheSoftwareRendererUnlessAskedFor) {
  BareXServer x;
  if (x.display().empty())
    GTEST_SKIP()
        << "no X server of the test's own could be started (Xvfb: scripts/install-deps.sh)";
  Environment env{
      {"DISPLAY", x.display().c_str()}, {"SDL_VIDEODRIVER", nullptr}, {"WAYLAND_DISPLAY", nullptr}};
  SettingsFolder folder("");
  struct Case {
    backend::WindowOptions::Renderer asked;
    const char* name;  // SDL's name of the renderer the window draws with
    const char* why;
  };
  const Case cases[] = {
      {backend::WindowOptions::Renderer::Auto, "software", "only a software rasterizer here"},
      {backend::WindowOptions::Renderer::Gl, "opengl", "asked for with --renderer gl"},
      {backend::WindowOptions::Renderer::Software, "software",
       "asked for with --renderer software"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::Log::Clear();
    // Every case but the last makes an OpenGL renderer first.
    if (__lsan_disable) __lsan_disable();
    struct Enable {
      ~Enable() {
        if (__lsan_enable) __lsan_enable();
      }
    } enable;
    backend::WindowOptions o;
    o.renderer = c.asked;
    backend::WindowApp app(o);
    ASSERT_TRUE(app.Open()) << app.error();
    SDL_RendererInfo info{};
    ASSERT_EQ(SDL_GetRendererInfo(SDL_GetRenderer(app.sdlWindow()), &info), 0) << SDL_GetError();
    EXPECT_STREQ(info.name, c.name);
    std::string said;
    for (const std::string& line : engine::Log::Lines())
      if (line.rfind("Renderer: ", 0) == 0) said = line;
    EXPECT_NE(said.find(std::string("Renderer: ") + c.name + " ("), std::string::npos) << said;
    EXPECT_NE(said.find(c.why), std::string::npos) << said;
    ASSERT_TRUE(app.Step());
  }
}

TEST(WindowTest, NoDisplayEndsTheProgramAndSaysSo) {
  const std::string data = pinpick::test::MakeTempDir("window-nodisplay");
  const std::string err = data + "/stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> args{PINPICK_BINARY, "--data-dir", data + "/game"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  {
    Environment env{
        {"DISPLAY", nullptr}, {"WAYLAND_DISPLAY", nullptr}, {"SDL_VIDEODRIVER", nullptr}};
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
  }
  posix_spawn_file_actions_destroy(&actions);
  // Before the mend it never ended: give up on it after a long while rather than hang.
  int status = 0;
  bool ended = false;
  for (int i = 0; i < 3000 && !ended; ++i) {
    ended = ::waitpid(pid, &status, WNOHANG) == pid;
    if (!ended) ::usleep(10000);
  }
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  std::ifstream in(err);
  const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(ended) << "still running without a display:\n" << said;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << '\n' << said;
  EXPECT_NE(said.find("pinpick: the window cannot be opened"), std::string::npos) << said;
  std::error_code ec;
  std::filesystem::remove_all(data, ec);
}

}  // namespace
