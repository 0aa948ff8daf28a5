#pragma once
// Runs played in the real game scene, headless, and handed back as the record bytes the game
// keeps in runs/: what a player's game would post to the games server. Header-only, so that the
// server's tests and its benchmark share it.

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/script.h"
#include "core/game_manager.h"
#include "scenes/run_recorder.h"
#include "services/run_record.h"
#include "services/save_system.h"

namespace pinpick::test {

struct LockPlan {
  int chestType = 1;
  int difficulty = 3;
  bool autoWin = false;
  std::uint64_t seed = 7;
  // Pins picked before the player misses until the lock ends (an endless lock ends as a win; a
  // story chest of that many pins is won by them).
  int hits = 5;
  // A lock that fails is then left through the failure panel's menu button.
  bool leaveWhenFailed = true;
};

// The record of one lock played by plan; empty when the lock could not be played (the reason in
// *why).
inline std::vector<std::uint8_t> PlayLock(const LockPlan& plan, std::string* why = nullptr) {
  auto fail = [&](const std::string& reason) {
    if (why) *why = reason;
    return std::vector<std::uint8_t>();
  };
  std::string dir = (std::filesystem::temp_directory_path() / "pinpick-runs-XXXXXX").string();
  if (!mkdtemp(dir.data())) return fail("no temporary folder");
  struct Cleanup {
    std::string dir;
    ~Cleanup() {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    }
  } cleanup{dir};

  // A player who owns every chest and has opened enough of them for every menu button.
  SaveSystem::SaveData save;
  save.contractAccept = true;
  save.wantGooglePlay = true;
  save.version = 1;
  save.chestType = plan.chestType;
  save.difficultyLevel = plan.difficulty;
  save.lockLifeStoryChest = 5;
  save.stat_chestsOpened = 3;
  save.autoWin = plan.autoWin;
  save.chestBought = {true, true, true, true, true, true, false, false, false, false};
  {
    const std::vector<std::uint8_t> bytes = SaveSystem::Encode(save);
    FILE* f = std::fopen((dir + "/save.state").c_str(), "wb");
    if (!f) return fail("cannot write the save");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }

  ScriptOptions options;
  options.dataDir = dir;
  options.seed = plan.seed;
  options.firstScene = 1;
  Session session(options);
  session.Frames(40);
  auto wait = [&](auto done, int frames) {
    for (int i = 0; i < frames && !done(); ++i) session.Frame();
    return done();
  };
  if (auto o = session.Click("GoToChest"); !o) return fail(o.error);
  GameManager* gm = Session::gm();
  if (!gm || !wait([&] { return gm->startChestButton->activeInHierarchy() && !gm->isDead; }, 600))
    return fail("the lock did not get ready");
  if (auto o = session.Click("startChestButton"); !o) return fail(o.error);
  if (plan.autoWin) {
    wait([&] { return !gm->playing(); }, 20000);
  } else {
    for (int i = 0; i < plan.hits && gm->playing(); ++i) {
      if (auto o = session.UntilInside(1000); !o) return fail(o.error);
      session.Tap();
    }
    while (gm->playing()) {
      while (gm->NeedleInsideFirstZone()) session.Frame();
      session.Tap();
    }
  }
  session.Frames(2);
  auto* recorder = dynamic_cast<scenes::RunRecorder*>(Session::FindComponent("RunRecorder"));
  if (!recorder) return fail("the game scene has no recorder");
  // A won lock has ended its record; a failed one ends it when it is left.
  if (!recorder->finished() && plan.leaveWhenFailed) {
    session.Frames(40);
    if (auto o = session.Click("GameOver"); !o) return fail(o.error);
    session.Frames(2);
    recorder = dynamic_cast<scenes::RunRecorder*>(Session::FindComponent("RunRecorder"));
  }
  if (!recorder || !recorder->finished()) return fail("the recorder finished no run");
  return runs::Encode(recorder->finished()->record);
}

}  // namespace pinpick::test
