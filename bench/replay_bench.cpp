// Replaying a run record headless (as `pinpick replay` and a games server do), against the time
// the run took to play: a 5-pin story chest and a 200-pin run of the infinity chest, each played
// first in the real scene at 60 frames a second, taps on the zone. A replay builds its own game
// scene, lays the lock out again and plays every frame. Counters: `play_s`, the run's own
// length; `share_of_play_pct`, one replay's time over it, in percent; `frames`.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "app/script.h"
#include "core/game_manager.h"
#include "platform/engine/log.h"
#include "scenes/run_recorder.h"
#include "scenes/run_replay.h"
#include "services/run_record.h"
#include "services/save_system.h"

namespace {

// A player who owns the chest, with consent given: the game scene starts on it.
runs::Record Play(int chest_type, int pins) {
  const auto dir = std::filesystem::temp_directory_path() /
                   ("pinpick-replay-bench-" + std::to_string(chest_type));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  SaveSystem::SaveData save;
  save.contractAccept = true;
  save.version = 1;
  save.chestType = chest_type;
  save.lockLifeStoryChest = 5;
  save.chestBought = {true, true, true, true, true, true, false, false, false, false};
  const auto bytes = SaveSystem::Encode(save);
  std::ofstream(dir / "save.state", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  runs::Record record;
  {
    pinpick::ScriptOptions o;
    o.dataDir = dir.string();
    o.firstScene = 1;
    o.seed = 3;
    pinpick::Session s(o);
    s.Frames(40);
    (void)s.Click("GoToChest");
    s.Frames(40);
    (void)s.Click("startChestButton");
    for (int i = 0; i < pins; ++i) {
      (void)s.UntilInside(2000);
      s.Tap();
    }
    // An endless lock ends when its hearts are gone.
    while (pinpick::Session::gm() && pinpick::Session::gm()->playing()) {
      while (pinpick::Session::gm()->NeedleInsideFirstZone()) s.Frame();
      s.Tap();
    }
    s.Frames(2);
    auto* rec = dynamic_cast<scenes::RunRecorder*>(pinpick::Session::FindComponent("RunRecorder"));
    if (rec && rec->finished()) record = rec->finished()->record;
  }
  std::filesystem::remove_all(dir);
  return record;
}

const runs::Record& RecordOf(int pins) {
  static std::map<int, runs::Record> made;
  auto it = made.find(pins);
  if (it == made.end()) it = made.emplace(pins, Play(pins == 5 ? 0 : 1, pins)).first;
  return it->second;
}

void BM_Replay(benchmark::State& state) {
  engine::Log::SetEcho(false);
  const runs::Record& record = RecordOf(static_cast<int>(state.range(0)));
  if (record.steps.empty()) {
    state.SkipWithError("the run was not recorded");
    return;
  }
  using Clock = std::chrono::steady_clock;
  double seconds = 0;
  std::int64_t replays = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const scenes::ReplayResult r = scenes::ReplayHeadless(record);
    seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    ++replays;
    if (r.diverged) state.SkipWithError("the replay diverged");
    benchmark::DoNotOptimize(r.digest);
  }
  const double play = record.Seconds();
  state.counters["play_s"] = play;
  state.counters["frames"] = record.frames();
  state.counters["share_of_play_pct"] = replays > 0 ? 100.0 * seconds / replays / play : 0;
}
BENCHMARK(BM_Replay)->Arg(5)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace
