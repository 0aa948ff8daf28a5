#pragma once
// Where a player picks a run to watch again (scenes/watch.h): the results panel after a win
// ("Watch it again", the run just won), and the list of the player's best runs, one a board,
// reached from the leaderboards screen and the settings. The list is a screen of the overlay, so
// that it opens over the games service's screens too; Escape closes it.

namespace scenes {

struct GameSceneParts;

// The results panel's "Watch it again" (watchAgainButton), hidden until a won run's record is
// there to watch; after the results panel is built.
void BuildWatchAgain(GameSceneParts& p);

// Opens the best runs screen (bestRunsScreen) with the runs kept in runs/.
void ShowBestRuns();
// Whether it is open.
bool BestRunsShown();

}  // namespace scenes
