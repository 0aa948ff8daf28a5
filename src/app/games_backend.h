#pragma once
// The games service the game runs on: the local client over games.sqlite in the data folder, or,
// given a games server, the networked client that talks to it; either with the service's screens
// on the overlay. Installed as the game's client while it lives.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/json_fields.h"

namespace backend::local {
class LocalGamesService;
}
namespace backend::net {
class NetGamesService;
struct ServerUrl;
}  // namespace backend::net
namespace scenes {
class OverlayServiceScreens;
}

namespace pinpick {

// Tells the player something about their data that they must know (a games file replaced or
// unusable): one line, on the notice card until dismissed, and in the log.
void TellPlayer(std::string_view line);

class GamesBackend {
 public:
  // `player`: the desktop account's name for a silent sign-in (the local service) or the name
  // the sign-in sheet offers (a games server). `answerDelaySeconds`: how long every local answer
  // is held back (the window's realistic service; scripts 0). `server`: the games server to play
  // on; none: the local service.
  GamesBackend(const std::string& folder, const std::string& player, double answerDelaySeconds,
               const backend::net::ServerUrl* server = nullptr);
  ~GamesBackend();
  GamesBackend(const GamesBackend&) = delete;
  GamesBackend& operator=(const GamesBackend&) = delete;

  // The local client; only while there is no games server (see net()).
  backend::local::LocalGamesService& client() { return *client_; }
  // The networked client; null on the local service.
  backend::net::NetGamesService* net();
  // The client's own debug lines go here.
  void SetDebugLog(std::function<void(const std::string&)> log);
  scenes::OverlayServiceScreens& screens() { return *screens_; }
  // The program ends or starts again (a script's restart): the local service's queued writes are
  // made, for at most kLastWritesSeconds, and the rest is dropped, as the completions were. The
  // destructor does the same: what the player did before the window closed reaches the file.
  void FinishPending();
  static constexpr double kLastWritesSeconds = 2.0;
  // {"player", "achievements", "boards"} for the script's `state GooglePlayManager`; on a games
  // server {"player", "playerId", "server", "outbox", "lastRun"} (the boards are the server's).
  Json State();
  // Nothing queued or on its way (a games server's worker idle, no answer waiting for a frame).
  bool Settled() const;
  // No request of a games server's worker is on the network now (always, on the local service).
  bool WorkerIdle() const;

 private:
  std::unique_ptr<scenes::OverlayServiceScreens> screens_;
  std::unique_ptr<backend::local::LocalGamesService> client_;
  std::unique_ptr<backend::net::NetGamesService> net_;
};

}  // namespace pinpick
