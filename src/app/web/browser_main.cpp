// The game in a browser tab: the window's start-up, on the data folder the page mounted from
// IndexedDB, then the browser's own loop (platform/backend/web/). Hooks for the page's tests
// are exported beside main.

#include <emscripten.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/games_backend.h"
#include "app/json_fields.h"
#include "app/script.h"
#include "app/service_backends.h"
#include "app/window_game.h"
#include "core/game_manager.h"
#include "platform/backend/web/web_loop.h"
#include "platform/engine/application.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/random.h"
#include "platform/engine/scene.h"
#include "platform/engine/storage.h"
#include "services/save_system.h"

// The URL of a file beside the page, as the page names it (malloc'd).
// clang-format off
EM_JS(char*, pinpick_page_url, (const char* file), {
  return stringToNewUTF8(new URL(UTF8ToString(file), document.baseURI).href);
});
// Why the browser's storage could not be read before the start (malloc'd), or null.
EM_JS(char*, pinpick_storage_fault, (), {
  var fault = Module['pinpickStorageFault'];
  return fault ? stringToNewUTF8(fault) : 0;
});
// The page's games server: its address's games-server parameter (malloc'd), or null.
EM_JS(char*, pinpick_page_games_server, (), {
  var url = new URLSearchParams(location.search).get('games-server');
  return url ? stringToNewUTF8(url) : 0;
});
// clang-format on

namespace {

std::string PageUrl(const char* file) {
  char* url = pinpick_page_url(file);
  std::string out = url ? url : "";
  std::free(url);
  return out;
}

std::string g_answer;                   // what the last hook returned, kept until the next call
pinpick::WindowGame* g_game = nullptr;  // the tab's game, once main made it

}  // namespace

extern "C" {

// The `state` a script prints for the component (GameManager when empty), or "null".
EMSCRIPTEN_KEEPALIVE const char* pinpick_state(const char* component) {
  const std::string name = component && *component ? component : "GameManager";
  engine::Component* c = pinpick::Session::FindComponent(name);
  if (!c) return "null";
  pinpick::Json out = pinpick::ComponentState(*c);
  out["scene"] = engine::SceneManager::activeBuildIndex();
  if (const GameManager* gm = pinpick::Session::gm())
    out["needleInside"] = gm->NeedleInsideFirstZone();
  // The games service's side, as a script's state shows it: who is signed in, the outbox.
  if (name == "GooglePlayManager" && g_game && g_game->services()) {
    pinpick::Json service = g_game->services()->games().State();
    for (auto& [key, value] : service.items()) out[key] = std::move(value);
  }
  g_answer = pinpick::Dump(out);
  return g_answer.c_str();
}

// Where the object of that name stands on the canvas, as "[x, y]" in fractions of its size from
// the top left, or "null".
EMSCRIPTEN_KEEPALIVE const char* pinpick_point(const char* name) {
  engine::GameObject* object = pinpick::Session::Find(name ? name : "");
  if (!object) return "null";
  const engine::Vec3 at = object->transform.position();
  const engine::Vec2 f = backend::web::CanvasFraction({at.x, at.y});
  g_answer = pinpick::Dump(pinpick::Json::array({f.x, f.y}));
  return g_answer.c_str();
}

}  // extern "C"

int main() {
  using namespace pinpick;
  const std::string dir = backend::web::kDataFolder;
  // The page keeps a second tab of the site out (a browser has no lock on a file); the folder's
  // own lock still finds the temporary files of a save that a closed tab left.
  engine::Storage::SetPersistentDataPath(dir);
  std::string why;
  if (char* fault = pinpick_storage_fault()) {
    // A browser that keeps no data for the page (a private window of some browsers).
    SaveSystem::StopSavingForThisRun(std::string("The browser keeps no data for this page (") +
                                     fault + "). This game will not be saved.");
    std::free(fault);
  } else if (engine::Storage::LockDataFolder(&why) == engine::Storage::LockResult::Failed) {
    SaveSystem::StopSavingForThisRun("The browser's storage cannot be written (" + why +
                                     "). This game will not be saved.");
  }
  engine::Random::Seed(
      static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
  engine::Browser::SetPages({PageUrl("privacy.html"), PageUrl("terms.html")});
  // The page's address chooses the games server as the command line does (else the settings'
  // entry, else this browser's own games service).
  std::string gamesServer;
  if (char* url = pinpick_page_games_server()) {
    gamesServer = url;
    std::free(url);
  }
  // The window's game, as the desktop runs it, for as long as the tab lives; the browser's loop
  // steps it. A browser has no account of its own to sign in first.
  static WindowGame game(backend::WindowOptions{}, "player", gamesServer);
  g_game = &game;
  if (!game.Open()) return 1;
  backend::web::RunInBrowser(game.window(), [] { return game.Step(); });
  return 0;
}
