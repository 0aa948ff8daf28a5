#pragma once
// Watching a run again in the window: the game scene in play is set aside as it stands, and a
// game scene of its own plays the run's record (scenes/run_replay.h) at its own time steps, at
// normal speed or twice as fast, under a strip with how far it is, a speed switch and a close
// button (Escape closes too). The dial, needle, zones, hearts, timer, sounds and shake are the
// run's; the viewer's presses reach only the strip.
//
// Watching changes nothing: saves are held (nothing read or written), no games service hears a
// score, no run is recorded, and the coins a watched win pays go nowhere. Closing drops that scene
// and brings back the one set aside, with the random stream, the frame quantum and the overlay
// as they were.

#include "services/run_record.h"

namespace scenes {

// Starts watching from the next frame on. Ignored while a run is watched already.
void WatchRun(runs::Record record);
bool Watching();

}  // namespace scenes
