#include "app/service_backends.h"

#include "app/games_backend.h"
#include "platform/ads.h"
#include "platform/analytics.h"
#include "platform/backend/local/house_videos.h"
#include "platform/backend/local/local_analytics.h"
#include "platform/engine/application.h"
#include "scenes/scenes.h"
#include "services/run_store.h"

namespace pinpick {

bool ChooseGamesServer(const std::string& commandLine, const std::string& setting,
                       std::optional<backend::net::ServerUrl>* chosen, std::string* fault) {
  chosen->reset();
#ifdef __EMSCRIPTEN__
  // The page's address (?games-server=URL) stands for the command line. Nobody reads a page's
  // standard error, so a URL that cannot be played on is told to the player, as a setting's is.
  constexpr const char* kHere = "this browser's";
  if (!commandLine.empty()) {
    backend::net::ParsedUrl p = backend::net::ParseServerUrl(commandLine);
    if (p.url) {
      *chosen = std::move(p.url);
      return true;
    }
    TellPlayer("The games server in the page's address (" + commandLine +
               ") is not used: " + p.fault + ". Achievements and leaderboards are " + kHere + ".");
    (void)fault;
    return true;
  }
#else
  constexpr const char* kHere = "this computer's";
  if (!commandLine.empty()) {
    backend::net::ParsedUrl p = backend::net::ParseServerUrl(commandLine);
    if (!p.url) {
      *fault = "--games-server " + commandLine + ": " + p.fault;
      return false;
    }
    *chosen = std::move(p.url);
    return true;
  }
#endif
  if (setting.empty()) return true;
  backend::net::ParsedUrl p = backend::net::ParseServerUrl(setting);
  if (p.url)
    *chosen = std::move(p.url);
  else
    TellPlayer("The games server in your settings (" + setting + ") is not used: " + p.fault +
               ". Achievements and leaderboards are " + kHere + ".");
  return true;
}

ServiceBackends::ServiceBackends(const ServiceOptions& options)
    : analytics_(std::make_unique<backend::LocalAnalytics>(PINPICK_VERSION)),
      games_(std::make_unique<GamesBackend>(options.folder, options.player,
                                            options.answerDelaySeconds,
                                            options.gamesServer ? &*options.gamesServer : nullptr)),
      // After the games service: its kinds of failure are listed first.
      adverts_(std::make_unique<backend::local::HouseVideos>(MakeHouseSpot)) {
  platform::Analytics::Set(analytics_.get());
  platform::Ads::Set(adverts_.get());
  // The consent panel and the sign-in sheet tell the player where their name and runs go.
  std::string shown;
  if (options.gamesServer) {
    const backend::net::ServerUrl& url = *options.gamesServer;
    // Appended piece by piece: GCC 12 warns of a false overlap in "[" + host + "]".
    const bool v6 = url.host.find(':') != std::string::npos;
    if (v6) shown += '[';
    shown += url.host;
    if (v6) shown += ']';
    if (url.port != (url.https ? 443 : 80)) {
      shown += ':';
      shown += std::to_string(url.port);
    }
  }
  engine::Application::SetGamesServer(std::move(shown));
  if (!options.runsFolder.empty()) {
    runs_ = std::make_unique<RunStore>(options.runsFolder);
    RunStore::Use(runs_.get());
  }
}

ServiceBackends::~ServiceBackends() {
  engine::Application::SetGamesServer("");
  if (runs_) RunStore::Use(nullptr);
  platform::Ads::Set(nullptr);
  platform::Analytics::Set(nullptr);
}

}  // namespace pinpick
