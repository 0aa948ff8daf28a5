#pragma once
// The service backends a run of the game stands on, chosen here: the local games service over
// games.sqlite, or the networked one of a games server (either with its screens on the overlay),
// the house videos for rewarded adverts, the launch events in analytics.jsonl, and the records of
// the locks played in runs/. While this lives
// they are the game's clients; the game itself only ever sees platform/games_service.h, ads.h and
// analytics.h.

#include <memory>
#include <optional>
#include <string>

#include "platform/backend/net/server_url.h"

namespace backend {
class LocalAnalytics;
namespace local {
class HouseVideos;
}
}  // namespace backend

class RunStore;

namespace pinpick {

class GamesBackend;

struct ServiceOptions {
  std::string folder;  // the data folder
  std::string player;  // who a silent sign-in signs in
  // How long every games-service answer is held back (the window's realistic service; scripts 0).
  double answerDelaySeconds = 0;
  // Where every lock played is kept (a data folder, whose runs/ it is); empty: nowhere.
  std::string runsFolder;
  // The games server to play on; none: the local games service.
  std::optional<backend::net::ServerUrl> gamesServer;
};

// The games server of a run: the command line's URL, else the settings' entry (which the player
// is told about when it is no URL the game can use); none for the local games service. False
// with the reason in `fault` when the command line's URL is refused. In the browser the page's
// address stands for the command line, and a refused one is told to the player instead.
bool ChooseGamesServer(const std::string& commandLine, const std::string& setting,
                       std::optional<backend::net::ServerUrl>* chosen, std::string* fault);

class ServiceBackends {
 public:
  explicit ServiceBackends(const ServiceOptions& options);
  ~ServiceBackends();
  ServiceBackends(const ServiceBackends&) = delete;
  ServiceBackends& operator=(const ServiceBackends&) = delete;

  GamesBackend& games() { return *games_; }
  backend::local::HouseVideos& adverts() { return *adverts_; }

 private:
  std::unique_ptr<backend::LocalAnalytics> analytics_;
  std::unique_ptr<GamesBackend> games_;
  std::unique_ptr<backend::local::HouseVideos> adverts_;
  std::unique_ptr<::RunStore> runs_;
};

}  // namespace pinpick
