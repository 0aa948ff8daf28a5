/*
 * Carries a lock's starting inputs between a controller and a run record, and boils the play of a
 * lock down to counts and a hash. TakeStart copies the inputs out. LaysOutAsRecorded and
 * ApplyStart both put them back, seat the recorded random stream and run CalculateChest, the one
 * on a scratch controller to compare, the other on the real one to play. LockTally needs Begin
 * first, then EndOfFrame for each frame; Digest and Score read what those left.
 */
#include "scenes/run_lock.h"

#include <bit>

#include "core/game_manager.h"
#include "platform/engine/random.h"
#include "platform/engine/ui.h"
#include "progression/chest_catalogue.h"
#include "screens/menu_manager.h"
#include "services/gpgs_ids.h"

namespace scenes {
namespace {

// FNV-1a, 64 bits: a digest to compare two runs by, not a secret.
constexpr std::uint64_t kFnvOffset = 0xcbf29ce484222325ULL;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ULL;

// Low byte first, by shifts, so the digest does not depend on the machine's byte order: 0x01020304
// goes in as 04, 03, 02, 01.
void Fold(std::uint64_t& h, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    h ^= (v >> (8 * i)) & 0xFFu;
    h *= kFnvPrime;
  }
}
// The exact bits count: 0.0 and -0.0 compare equal but fold differently.
void Fold(std::uint64_t& h, float v) {
  Fold(h, std::bit_cast<std::uint32_t>(v));
}
void Fold(std::uint64_t& h, int v) {
  Fold(h, static_cast<std::uint32_t>(v));
}
void Fold(std::uint64_t& h, bool v) {
  Fold(h, v ? 1u : 0u);
}

// The state of the lock that its rules carry from frame to frame.
void FoldLock(std::uint64_t& h, const GameManager& gm) {
  // The order is part of the digest: moving, adding or dropping a field changes the result, so
  // both runs must be folded by the same list.
  Fold(h, gm.actualValue);
  Fold(h, gm.speed);
  Fold(h, gm.timeForChest);
  Fold(h, gm.zonePointA);
  Fold(h, gm.zonePointB);
  Fold(h, gm.zonePointC);
  Fold(h, gm.zonePointD);
  Fold(h, gm.actualLockLife);
  Fold(h, gm.hundreds());
  Fold(h, gm.life);
  Fold(h, gm.spinDirectionRight);
  Fold(h, gm.playing());
  Fold(h, gm.isDead);
}

void SetLockInputs(GameManager& gm, const runs::Record& r) {
  gm.chestType = r.chestType;
  gm.chestLevel = r.chestLevel;
  gm.difficultyLevel = r.difficultyLevel;
  gm.lockLifeStoryChest = r.lockLifeStoryChest;
  gm.xtraCycles = r.xtraCycles;
  gm.minDistance = r.minDistance;
  gm.midDistance = r.midDistance;
}

}  // namespace

void TakeStart(const GameManager& gm, runs::Record& r) {
  r.chestType = gm.chestType;
  r.chestLevel = gm.chestLevel;
  r.difficultyLevel = gm.difficultyLevel;
  r.lockLifeStoryChest = gm.lockLifeStoryChest;
  // What CalculateChest left here is what the one before it left, for the fields its type keeps.
  r.xtraCycles = gm.xtraCycles;
  r.minDistance = gm.minDistance;
  r.midDistance = gm.midDistance;
  r.maxHealth = gm.maxHealth;
  r.autoWin = gm.autoWin;
}

bool LaysOutAsRecorded(const GameManager& gm, const runs::Record& r) {
  if (!gm.levelArrays || !chest::IsType(r.chestType)) return false;
  GameManager scratch;
  engine::Text timer;
  scratch.levelArrays = gm.levelArrays;
  scratch.timer = &timer;
  SetLockInputs(scratch, r);
  // The random stream is shared with the running game: without saving and restoring it, this check
  // would shift the game's later draws.
  const engine::Random::State before = engine::Random::GetState();
  engine::Random::SetState({r.layoutStream.state, r.layoutStream.inc});
  scratch.CalculateChest();
  engine::Random::SetState(before);
  // Exact equality, with no tolerance. Some of these fields, such as actualLockLife and
  // timeForChest, are also state that FoldLock follows during play, so compare before the lock is
  // under way.
  return scratch.lockLife == gm.lockLife && scratch.levelStart == gm.levelStart &&
         scratch.levelSize == gm.levelSize && scratch.levelSpeed == gm.levelSpeed &&
         scratch.speed == gm.speed && scratch.zoneSize == gm.zoneSize &&
         scratch.xtraCycles == gm.xtraCycles && scratch.timeForChest == gm.timeForChest &&
         scratch.actualLockLife == gm.actualLockLife && scratch.zigZag == gm.zigZag &&
         scratch.endlessRun == gm.endlessRun && scratch.timeIsCountdown == gm.timeIsCountdown &&
         scratch.spinDirectionRight == gm.spinDirectionRight;
}

void ApplyStart(GameManager& gm, const runs::Record& r) {
  SetLockInputs(gm, r);
  gm.maxHealth = r.maxHealth;
  gm.autoWin = r.autoWin;
  // The cast turns a negative type into a huge index, so this one test covers both ends of the
  // range.
  if (static_cast<std::size_t>(r.chestType) < gm.chestBought.size())
    gm.chestBought[static_cast<std::size_t>(r.chestType)] = true;
  if (gm.difficultySlider)
    gm.difficultySlider->SetValueWithoutNotify(static_cast<float>(r.difficultyLevel));
  if (gm.difficultyLevelDisplay)
    gm.difficultyLevelDisplay->SetText(std::to_string(r.difficultyLevel));
  // Seated right before the calculation, since a draw in between would shift the layout.
  engine::Random::SetState({r.layoutStream.state, r.layoutStream.inc});
  gm.CalculateChest();
  if (gm.menuManager) gm.menuManager->ShowCommittedChest();
}

const char* LockEndName(LockEnd end) {
  switch (end) {
    case LockEnd::Left:
      return "left";
    case LockEnd::Failed:
      return "failed";
    case LockEnd::Won:
      return "won";
  }
  return "left";
}

void LockTally::Begin(const GameManager& gm) {
  // With no frame seen yet, Digest gives the bare offset, cbf29ce484222325.
  hash_ = last_ = kFnvOffset;
  pinsSeen_ = gm.stat_klickedPins;
  openedSeen_ = gm.stat_chestsOpened;
  lifeSeen_ = gm.life;
  // Kept from the entry because a win can move the controller's own value before Score compares
  // it.
  storyBefore_ = gm.lockLifeStoryChest;
  pins_ = heartsLost_ = 0;
  end_ = LockEnd::Left;
}

void LockTally::EndOfFrame(const GameManager& gm, std::uint32_t frame) {
  const int picked = gm.stat_klickedPins - pinsSeen_;
  pinsSeen_ = gm.stat_klickedPins;
  // Only frames with a pick enter hash_. The frame index goes in too, so the same pick one frame
  // later gives another digest.
  if (picked > 0) {
    pins_ += picked;
    Fold(hash_, frame);
    Fold(hash_, picked);
    FoldLock(hash_, gm);
  }
  // Misses and a time-out's hearts alike; a revive or a repeat fills them again.
  if (gm.life < lifeSeen_) heartsLost_ += lifeSeen_ - gm.life;
  // Followed upwards as well, so hearts lost after a refill count again: 3, 1, 3, 2 makes 2 + 1 =
  // 3 lost.
  lifeSeen_ = gm.life;
  // Every win, endless ones included, counts an opened chest.
  if (gm.stat_chestsOpened != openedSeen_) {
    end_ = LockEnd::Won;
  } else if (gm.isDead && !gm.endlessRun && gm.life <= 0) {
    // Decided afresh each frame, so a revive turns Failed back into Left.
    end_ = LockEnd::Failed;
  } else {
    end_ = LockEnd::Left;
  }
  // Rebuilt from hash_ each time, so a frame without a pick leaves no trace once the next one
  // comes: with one pick at frame 10 and the end at frame 50, only those two are in the digest.
  last_ = hash_;
  Fold(last_, frame);
  FoldLock(last_, gm);
}

std::string LockTally::Digest() const {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s(16, '0');
  // The lowest four bits land in the last place and leading zeros stay: 0x2a gives fourteen zeros,
  // then "2a".
  for (int i = 0; i < 16; ++i)
    s[static_cast<std::size_t>(15 - i)] = kDigits[(last_ >> (4 * i)) & 15];
  return s;
}

std::optional<ReportedScore> LockTally::Score(const GameManager& gm) const {
  if (!won()) return std::nullopt;
  const chest::Row* row = chest::Find(gm.chestType);
  switch (row ? row->board : chest::Board::kNone) {
    case chest::Board::kByDifficulty:
      if (const char* board = InfinityLeaderboard(gm.difficultyLevel))
        return ReportedScore{board, gm.actualLockLife};
      return std::nullopt;
    case chest::Board::kStory:
      // Only the full story chest advances the story, and only that reports.
      if (storyBefore_ == gm.lockLife)
        return ReportedScore{GPGSIds::leaderboard_normal_chest, gm.lockLife};
      return std::nullopt;
    case chest::Board::kNone:
      break;
  }
  return std::nullopt;
}

}  // namespace scenes
