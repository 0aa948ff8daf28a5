#pragma once
// The games service's own screens, drawn on the overlay in the game's look: the sign-in sheet,
// the achievements screen and the leaderboards screen. The service fills them with its data; the
// game's scenes know nothing of them.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/games_service_screens.h"

namespace scenes {

class ServiceScreensView;

class OverlayServiceScreens : public platform::GamesServiceScreens {
 public:
  ~OverlayServiceScreens() override;
  void ShowSignIn(const std::string& suggestedName,
                  std::function<void(std::optional<std::string>)> done) override;
  void ShowAchievements(std::vector<Achievement> achievements) override;
  void ShowLeaderboards(std::vector<Board> boards) override;
  // The toast of an unlock: scenes/achievement_toast.cpp.
  void ShowUnlocked(const std::string& achievementId) override;
  void CloseAll() override;

  // What is open now (for tests): "signIn", "achievements", "leaderboards" or empty.
  std::string open() const;

 private:
  friend class ServiceScreensView;
  ServiceScreensView& View();
  // Built on the overlay on first use; the engine's reset drops it with the overlay.
  ServiceScreensView* view_ = nullptr;
};

}  // namespace scenes
