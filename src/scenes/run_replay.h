#pragma once
// Plays a run record again: a game scene of its own, the record's starting state put into its
// controller, then the record's frames one by one at their own time steps with the record's
// inputs, each where a player's would land in the frame (a tap as the frame's pointer, a button
// of the lock's panels where its click runs, a revive where the video's notice is delivered).
// An input the lock cannot take at its frame ends the replay as diverged.
//
// It needs nothing of a window: the games server replays headless (ReplayHeadless), the window
// plays a run again to watch it (scenes/watch.h).

#include <cstdint>
#include <optional>
#include <string>

#include "scenes/run_lock.h"
#include "services/run_record.h"

class GameManager;

namespace scenes {

struct ReplayResult {
  bool diverged = false;
  std::string reason;  // why, when it diverged
  std::uint32_t framesPlayed = 0;
  std::uint32_t frames = 0;  // the record's
  LockEnd end = LockEnd::Left;
  int pins = 0;
  int heartsLost = 0;
  // As the lock's GameWon reported it (none: it reported nothing).
  std::optional<ReportedScore> score;
  bool autoWin = false;
  std::string digest;
};

class RunPlayer {
 public:
  explicit RunPlayer(runs::Record record);
  RunPlayer(const RunPlayer&) = delete;
  RunPlayer& operator=(const RunPlayer&) = delete;

  // Loads the game scene now (replacing the running one), runs it until its menu takes a press,
  // and puts the record's starting state in. Where saves, scores and sounds go meanwhile is the
  // caller's to set up.
  void Begin();
  // The record's next frame. A frame with an input the lock cannot take ends the replay.
  void Step();
  bool done() const { return done_; }
  // Frames played over the record's frames.
  float progress() const;
  // The time step of the next frame, in seconds.
  float nextStepSeconds() const;
  const runs::Record& record() const { return record_; }
  const ReplayResult& result() const { return result_; }
  GameManager* gm() const;

 private:
  enum class Pending { None, Start, Repeat, Back };
  void Enter();
  void Press(runs::Input input);
  void Revive();
  void Diverge(std::string why);
  bool Failed() const;

  runs::Record record_;
  ReplayResult result_;
  LockTally tally_;
  std::size_t run_ = 0;      // in record_.steps
  std::uint32_t inRun_ = 0;  // frames of that run already played
  std::size_t event_ = 0;    // in record_.events
  std::uint32_t frame_ = 0;  // the next frame to play
  bool begun_ = false;
  bool left_ = false;  // Back was taken
  bool done_ = false;
};

// Replays the record headless from start to end and leaves the engine as it found it: no data
// folder (nothing saved), no sound, no network, the wall clock pinned, a games service that
// only notes the score GameWon reports. One at a time, with no other game running.
ReplayResult ReplayHeadless(const runs::Record& record);

}  // namespace scenes
