// Frames of the real game scene, headless: a lock in play, a whole coin payout, the tree view
// with jewels and drops in flight, and a rewarded video break.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "alloc_counter.h"
#include "core/game_manager.h"
#include "game_scene.h"
#include "platform/backend/local/house_videos.h"
#include "platform/engine/runner.h"
#include "platform/engine/scene.h"
#include "screens/menu_manager.h"
#include "services/ad_manager.h"

namespace {
using namespace engine;

// The two-zone chest at the top difficulty, with a tap every 20 frames (hits and misses both);
// the hearts and the clock are topped up so the lock never ends.
void BM_LockFrame(benchmark::State& state) {
  bench::StartGameScene("pinpick-bench");
  GameManager* gm = GameManager::Instance;
  bench::EnterTopLock();

  std::uint64_t frames = 0;
  std::uint64_t before = bench::AllocationCount();
  for (auto _ : state) {
    bench::StepTopLock(frames);
    ++frames;
  }
  std::uint64_t allocations = bench::AllocationCount() - before;
  state.counters["allocs_per_frame"] =
      static_cast<double>(allocations) / static_cast<double>(frames);
  state.counters["playing"] = gm->playing() ? 1 : 0;
  bench::StopGameScene();
}
BENCHMARK(BM_LockFrame)->Unit(benchmark::kMicrosecond);

// A whole 80-token payout, frame by frame, from the chest's opening to the frame that ends it.
// The frame that ends it also saves (a save point, measured by the save benchmark), so its
// allocations are reported on their own.
void BM_CoinPayout(benchmark::State& state) {
  bench::StartGameScene("pinpick-bench");
  std::uint64_t frames = 0, allocations = 0, payouts = 0, ending_allocations = 0;
  for (auto _ : state) {
    state.PauseTiming();
    GameManager* gm = GameManager::Instance;
    bench::ChooseOwnedChest(1);  // the infinity chest: endless, sized by the pins picked
    gm->difficultyLevel = 2;
    gm->CalculateChest();
    gm->GoToChest();
    gm->StartGame();
    gm->actualLockLife = 250;  // 250 pins of the infinity chest pay well over 80 coins: 80 tokens
    gm->Dead(true);
    gm->menuManager->OpenChest();
    state.ResumeTiming();
    int guard = 0;
    while (gm->coinsPerToken() == 0 && guard++ < 600) {
      allocations += bench::AllocationsOfFrame();
      ++frames;
    }
    while (gm->rubysToCollect > 2 && guard++ < 6000) {
      std::uint64_t used = bench::AllocationsOfFrame();
      if (gm->rubysToCollect > 2)
        allocations += used;
      else
        ending_allocations += used;
      ++frames;
    }
    ++payouts;
    state.PauseTiming();
    SceneManager::LoadNow(1);  // a fresh scene for the next payout
    bench::Settle(3);
    state.ResumeTiming();
  }
  state.counters["frames_per_payout"] = static_cast<double>(frames) / static_cast<double>(payouts);
  state.counters["allocs_per_frame"] =
      static_cast<double>(allocations) / static_cast<double>(frames ? frames : 1);
  state.counters["allocs_ending_frame"] =
      static_cast<double>(ending_allocations) / static_cast<double>(payouts);
  bench::StopGameScene();
}
BENCHMARK(BM_CoinPayout)->Unit(benchmark::kMillisecond)->Iterations(5);
// The tree view with a harvest of 76 jewel tokens and eight quick growths (80 drops) in flight.
// A harvest and a growth are save points (measured by the save benchmark): the frames that run
// them are left out of the count; every frame between them is counted.
void BM_TreeFrame(benchmark::State& state) {
  bench::StartGameScene("pinpick-bench");
  GameManager* gm = GameManager::Instance;
  gm->menuManager->GotToTree();
  bench::Settle(90);
  std::uint64_t frames = 0, allocations = 0, rounds = 0, tokens_seen = 0;
  for (auto _ : state) {
    if (!gm->isJewelCollecting && !gm->isDropCollecting) {
      state.PauseTiming();
      gm->treeLevel = 76;  // stage 5: eight growths change no stage
      gm->rubys = 1000000;
      gm->treeNextCollect = 1;  // long past due
      gm->IsTreeReady();
      gm->GetJewels();
      for (int i = 0; i < 8; ++i) gm->GrowTree();
      ++rounds;
      state.ResumeTiming();
    }
    allocations += bench::AllocationsOfFrame();
    ++frames;
    tokens_seen +=
        static_cast<std::uint64_t>(gm->dropsToActivate > 0 || gm->jewelTokensToRelease() > 0);
  }
  state.counters["allocs_per_frame"] =
      static_cast<double>(allocations) / static_cast<double>(frames);
  state.counters["frames_releasing"] =
      static_cast<double>(tokens_seen) / static_cast<double>(frames);
  state.counters["rounds"] = static_cast<double>(rounds);
  bench::StopGameScene();
}
BENCHMARK(BM_TreeFrame)->Unit(benchmark::kMicrosecond);
}  // namespace

namespace {
// Frames of the house video break on the overlay, above the game scene: the spot posed every
// frame. A new break is asked for whenever the last has ended and the next is ready, so the
// client's notices (started, finished, ready again) are counted too: allocs_per_break.
void BM_VideoBreakFrame(benchmark::State& state) {
  bench::StartGameScene("pinpick-bench");
  GameManager* gm = GameManager::Instance;
  backend::local::HouseVideos& house = bench::Adverts();
  std::uint64_t frames = 0, allocations = 0, breaks = 0;
  for (auto _ : state) {
    if (!house.showing()) {
      state.PauseTiming();
      for (int i = 0; i < 600 && !gm->adManager->VideoIsReady(); ++i) Runner::Frame(1 / 60.f);
      gm->adManager->ShowRewardedVideo();
      ++breaks;
      state.ResumeTiming();
    }
    allocations += bench::AllocationsOfFrame();
    ++frames;
  }
  state.counters["allocs_per_frame"] =
      static_cast<double>(allocations) / static_cast<double>(frames);
  state.counters["allocs_per_break"] =
      static_cast<double>(allocations) / static_cast<double>(breaks);
  bench::StopGameScene();
}
BENCHMARK(BM_VideoBreakFrame)->Unit(benchmark::kMicrosecond);
}  // namespace
