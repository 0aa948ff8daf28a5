#pragma once
// The games service's own screens: the sign-in sheet, the achievements screen and the
// leaderboards screen. A backend that has no screens of its own (the local one) fills them with
// its data; the game draws them on the overlay in its own look. Every screen has a close button
// and closes on Escape.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class GamesServiceScreens {
 public:
  struct Achievement {
    std::string id;
    bool unlocked = false;
    std::uint64_t unlockedAt = 0;  // wall-clock ticks (100 ns since 0001-01-01, local time)
  };
  struct BoardRow {
    std::int64_t rank = 0;
    std::string name;
    std::string score;  // as the service shows it
  };
  // A board over one period of time ("today", "this week", "all time"): a tab of its screen.
  struct BoardPeriod {
    std::string label;
    std::vector<BoardRow> top;
    std::optional<BoardRow> player;
  };
  struct Board {
    std::string id;
    std::vector<BoardRow> top;       // from rank 1, of all time
    std::optional<BoardRow> player;  // the signed-in player's own row, when they have one
    // A service whose boards keep periods gives each (all time among them) as a tab; none: the
    // board is shown as it stands above, without tabs.
    std::vector<BoardPeriod> periods;
  };

  virtual ~GamesServiceScreens() = default;

  // The sign-in sheet with the name to play under, editable; `done` runs once with the name on
  // Continue, or with nothing on Cancel (or Escape).
  virtual void ShowSignIn(const std::string& suggestedName,
                          std::function<void(std::optional<std::string>)> done) = 0;
  // Every achievement in the catalogue's order.
  virtual void ShowAchievements(std::vector<Achievement> achievements) = 0;
  virtual void ShowLeaderboards(std::vector<Board> boards) = 0;
  // A short note over whatever is on screen that an achievement has just been unlocked (the
  // first time only): notes come one after another, and take no press. The backend calls it
  // for every achievement its player newly unlocks.
  virtual void ShowUnlocked(const std::string& achievementId) = 0;
  // Closes whatever is open; a sign-in sheet closed this way is cancelled.
  virtual void CloseAll() = 0;
};

}  // namespace platform
