#pragma once
// What a run record and the game scene say to each other: the lock's starting state taken from
// the controller as the lock is entered and put back into another controller for a replay, and
// the tally of a lock as it goes (pins, hearts, its end, a digest of its state at every pin),
// kept the same way while it is played and while it is replayed so that the two compare.

#include <cstdint>
#include <optional>
#include <string>

#include "services/run_record.h"

class GameManager;

namespace scenes {

// The starting state of the lock the controller is about to enter; the streams and the quantum
// are the caller's.
void TakeStart(const GameManager& gm, runs::Record& record);

// Whether the CalculateChest of the record's starting state lays out the lock the controller
// holds now. Drawn on a controller of its own, the random stream left as it was.
bool LaysOutAsRecorded(const GameManager& gm, const runs::Record& record);

// Puts the record's starting state into a controller that has run its first frame, and lays the
// lock out again as the record's CalculateChest did; the stream is left as it was at the start
// of that CalculateChest's draws plus them. Shown as the start of the game shows a state: the
// difficulty, the chosen chest's model.
void ApplyStart(GameManager& gm, const runs::Record& record);

// How a lock ended, as far as it went.
enum class LockEnd { Left, Failed, Won };
const char* LockEndName(LockEnd end);

// A score as GameWon reports it: its board and value.
struct ReportedScore {
  std::string board;
  int score = 0;
};

// The tally of one lock, frame by frame from its entry.
class LockTally {
 public:
  // Right after GoToChest ran.
  void Begin(const GameManager& gm);
  // At the end of every frame of the lock, with the frame's index in the record.
  void EndOfFrame(const GameManager& gm, std::uint32_t frame);

  LockEnd end() const { return end_; }
  int pins() const { return pins_; }
  int heartsLost() const { return heartsLost_; }
  bool won() const { return end_ == LockEnd::Won; }
  // Hex of the 64-bit digest of the lock's state at every pin and at the last frame seen.
  std::string Digest() const;
  // What the win reported, worked out from the controller after it (the story chest's board
  // only for a win at its full size): what a replay's GameWon reports, for the runs kept on
  // disk. Nothing unless the lock was won.
  std::optional<ReportedScore> Score(const GameManager& gm) const;

 private:
  std::uint64_t hash_ = 0;
  std::uint64_t last_ = 0;  // the hash with the last frame's state folded in
  int pinsSeen_ = 0;        // stat_klickedPins at the last look
  int openedSeen_ = 0;      // stat_chestsOpened as the lock was entered
  int lifeSeen_ = 0;
  int storyBefore_ = 0;  // lockLifeStoryChest as the lock was entered
  int pins_ = 0;
  int heartsLost_ = 0;
  LockEnd end_ = LockEnd::Left;
};

}  // namespace scenes
