#include "platform/backend/web/web_loop.h"

#include <dirent.h>
#include <emscripten.h>
#include <emscripten/html5.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/backend/render/scene_drawer.h"
#include "platform/engine/application.h"
#include "platform/engine/input.h"
#include "platform/engine/log.h"

// The page's side of the loop. (JavaScript, which clang-format would take for C++.)
// clang-format off
EM_JS(int, pinpick_document_hidden, (), { return document.hidden ? 1 : 0; });
EM_JS(int, pinpick_online, (), { return navigator.onLine ? 1 : 0; });
EM_JS(void, pinpick_persist, (), { Module['pinpickPersist'](); });
EM_JS(void, pinpick_open_tab, (const char* url), {
  window.open(UTF8ToString(url), '_blank', 'noopener');
});
// When each frame began and how long its step took, in milliseconds of the page's clock (the
// newest 100000): the page's figures and tests read them, as the window's --frame-log.
EM_JS(void, pinpick_note_frame, (double began, double took), {
  var log = Module['pinpickFrames'] = Module['pinpickFrames'] || [];
  if (!log.length) Module['pinpickFirstFrame'] = began + took;
  if (log.length >= 100000) log.splice(0, 50000);
  log.push([began, took]);
});
EM_JS(void, pinpick_back_done, (int taken), { Module['pinpickBackDone'](taken); });
// clang-format on

namespace backend::web {
namespace {

// The browser's back gesture came as the back key; the page learns after the frame whether
// the game took it.
bool g_back_pending = false;

// What the data folder looks like: a hash of every entry's name, inode, time and size. A save
// replaces its file (a new inode); SQLite writes in place (a new time or size). No allocation:
// it runs every frame.
std::uint64_t MarkDataFolder() {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  auto mix = [&hash](const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
  };
  DIR* dir = opendir(kDataFolder);
  if (!dir) return 0;
  while (dirent* e = readdir(dir)) {
    struct stat st {};
    if (fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    mix(e->d_name, std::strlen(e->d_name) + 1);
    mix(&st.st_ino, sizeof st.st_ino);
    mix(&st.st_mtim, sizeof st.st_mtim);
    mix(&st.st_size, sizeof st.st_size);
  }
  closedir(dir);
  return hash;
}

struct Loop {
  WindowApp& app;
  bool (*step)();
  bool away = false;        // the tab is hidden
  std::uint64_t files = 0;  // MarkDataFolder at the last sync
};

bool DocumentHidden() {
  return pinpick_document_hidden() != 0;
}

void Frame(void* arg) {
  Loop& loop = *static_cast<Loop*>(arg);
  // A hidden tab stands still, as a minimised window does; browsers mostly stop its frames
  // anyway. Back in sight, the time away is not a frame's worth of game.
  const bool hidden = DocumentHidden();
  if (hidden != loop.away) {
    loop.away = hidden;
    engine::Log::Write(hidden ? "Paused: the tab is hidden" : "Resumed: the tab is shown");
    if (!hidden) loop.app.Hold();
  }
  if (hidden) return;
  engine::Network::SetOverride(true, pinpick_online() != 0
                                         ? engine::NetworkReachability::ReachableViaLocalAreaNetwork
                                         : engine::NetworkReachability::NotReachable);
  const double began = emscripten_get_now();
  // A run that ended (the game quit) draws no more; the page stays as it was.
  if (!loop.step()) emscripten_cancel_main_loop();
  pinpick_note_frame(began, emscripten_get_now() - began);
  if (g_back_pending) {
    g_back_pending = false;
    pinpick_back_done(engine::Input::GetBackDown() ? 0 : 1);
  }
  // Whatever the frame wrote to the data folder goes to IndexedDB now: the files are whole
  // between frames (every save is written and renamed within one), and the page's sync is one
  // IndexedDB transaction, so a tab that dies keeps the last whole save.
  if (const std::uint64_t now = MarkDataFolder(); now != loop.files) {
    loop.files = now;
    pinpick_persist();
  }
}

}  // namespace

void RunInBrowser(WindowApp& app, bool (*step)()) {
  // Never freed: the browser calls it for as long as the tab is open.
  auto* loop = new Loop{app, step};
  loop->files = MarkDataFolder();
  loop->away = DocumentHidden();
  // The game's pages open in a new tab of their own, without a hold on this one (which is also
  // why window.open tells nothing back).
  engine::Browser::SetOpener([](const std::string& url) {
    pinpick_open_tab(url.c_str());
    return true;
  });
  // Every animation frame: the display's rate, as the window's vsync.
  emscripten_set_main_loop_arg(Frame, loop, 0, 0);
}

extern "C" EMSCRIPTEN_KEEPALIVE void pinpick_back() {
  engine::Input::FeedBack();
  g_back_pending = true;
}

engine::Vec2 CanvasFraction(engine::Vec2 reference) {
  int width = 1, height = 1;
  emscripten_get_canvas_element_size("#canvas", &width, &height);
  const engine::Vec2 px = Letterbox::Fit(width, height).ToPixels(reference);
  return {px.x / static_cast<float>(width), px.y / static_cast<float>(height)};
}

}  // namespace backend::web
