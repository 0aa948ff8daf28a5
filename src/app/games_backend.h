#pragma once
// The games service the game runs on: the local client over games.sqlite in the data folder,
// with the service's screens on the overlay. Installed as the game's client while it lives.

#include <memory>
#include <string>
#include <string_view>

#include "app/json_fields.h"

namespace backend::local {
class LocalGamesService;
}
namespace scenes {
class OverlayServiceScreens;
}

namespace pinpick {

// Tells the player something about their data that they must know (a games file replaced or
// unusable): one line, on the notice card until dismissed, and in the log.
void TellPlayer(std::string_view line);

class GamesBackend {
 public:
  // `player`: the desktop account's name for a silent sign-in. `answerDelaySeconds`: how long
  // every answer is held back (the window's realistic service; scripts 0).
  GamesBackend(const std::string& folder, const std::string& player, double answerDelaySeconds);
  ~GamesBackend();
  GamesBackend(const GamesBackend&) = delete;
  GamesBackend& operator=(const GamesBackend&) = delete;

  backend::local::LocalGamesService& client() { return *client_; }
  scenes::OverlayServiceScreens& screens() { return *screens_; }
  // The program ends or starts again (a script's restart): the queued writes are made, for at
  // most kLastWritesSeconds, and the rest is dropped, as the completions were. The destructor
  // does the same: what the player did before the window closed reaches the file.
  void FinishPending();
  static constexpr double kLastWritesSeconds = 2.0;
  // {"player", "achievements", "boards"} for the script's `state GooglePlayManager`.
  Json State();

 private:
  std::unique_ptr<scenes::OverlayServiceScreens> screens_;
  std::unique_ptr<backend::local::LocalGamesService> client_;
};

}  // namespace pinpick
