// Drawing the real game scene offscreen with SDL's software renderer, as the headless backend
// does: the menu, a lock in play and a coin payout, at two sizes; and the screens that lie over
// the menu (the tree, the consent panel of the loading screen, the settings, the chest selector,
// the games service's screens and the video break on the overlay). Each iteration is one frame
// of the game followed by its drawing, only the regions that changed drawn again, as the window
// draws. Counters, per frame: `vertices` sent to the renderer (texture quads count four),
// `covered`, the frame's drawn area over the target's area (how many times over each pixel would
// be painted were it drawn whole), `pixels`, the pixels of the target drawn again, and
// `allocs_per_frame`, the heap allocations of a frame (its step and its drawing).

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "alloc_counter.h"
#include "core/game_manager.h"
#include "game_scene.h"
#include "platform/backend/local/house_videos.h"
#include "platform/backend/render/scene_drawer.h"
#include "platform/engine/overlay.h"
#include "platform/engine/runner.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui.h"
#include "scenes/scenes.h"
#include "scenes/service_screens.h"
#include "screens/menu_manager.h"
#include "services/games_catalogue.h"

namespace {
using namespace engine;
using bench::Settle;

// A view: how to reach it, and how to keep it going for another frame.
struct View {
  std::function<void()> enter;
  std::function<void()> step;
};

// PINPICK_DRAW_WHOLE=1 draws every frame whole, for a figure to compare with.
bool DirtyRegions() {
  const char* whole = std::getenv("PINPICK_DRAW_WHOLE");
  return !(whole && std::string(whole) == "1");
}

// While a view is entered, its frames are drawn by this drawer.
backend::SceneDrawer* settle_drawer = nullptr;

// A frame as the window draws it: the scene, then the overlay while it is shown.
void DrawFrame(backend::SceneDrawer& drawer) {
  drawer.Draw(SceneManager::active());
  if (const Scene* overlay = Overlay::shown()) drawer.DrawOverlay(*overlay);
  drawer.Finish();
}

View Menu() {
  return {[] { Settle(120); }, [] { Runner::Frame(1 / 60.f); }};
}

// The two-zone chest at the top difficulty, a tap every 20 frames, hearts and clock topped up.
View Lock() {
  auto frames = std::make_shared<std::uint64_t>(0);
  return {bench::EnterTopLock, [frames] { bench::StepTopLock((*frames)++); }};
}

// An endless chest won and its result shown, up to the moment the player opens the chest.
void UpToThePayout() {
  GameManager* gm = GameManager::Instance;
  bench::ChooseOwnedChest(1);  // the infinity chest: endless, sized by the pins picked
  gm->difficultyLevel = 2;
  gm->CalculateChest();
  gm->GoToChest();
  gm->StartGame();
  // As in the game, the chest has faded in and the camera has come close before the lock ends.
  Settle(60);
  gm->actualLockLife = 250;
  gm->Dead(true);
  // The result shows before the player opens the chest; the lock's screen has gone by then.
  Settle(240);
}

void BM_Draw(benchmark::State& state, View view, int width, int height) {
  bench::DrawnGameScene scene("pinpick-draw-bench", width, height);
  SDL_Renderer* renderer = scene.renderer();
  if (!renderer) {
    state.SkipWithError("no software renderer");
    return;
  }
  {
    backend::SceneDrawer drawer(renderer);
    drawer.set_dirty_regions(DirtyRegions());
    // The frames that lead to the view are drawn too, as the window draws them: what is timed
    // is the view running, not the drawer's first look at it.
    settle_drawer = &drawer;
    bench::SetAfterSettleFrame([] { DrawFrame(*settle_drawer); });
    view.enter();
    bench::SetAfterSettleFrame(nullptr);
    settle_drawer = nullptr;
    SDL_RenderFlush(renderer);
    long long frames = 0, vertices = 0, pixels = 0;
    const std::uint64_t allocations_before = bench::AllocationCount();
    for (auto _ : state) {
      view.step();
      DrawFrame(drawer);
      SDL_RenderFlush(renderer);
      vertices += drawer.stats().vertices;
      pixels += drawer.stats().pixels;
      ++frames;
    }
    const std::uint64_t allocations = bench::AllocationCount() - allocations_before;
    // The covered area on frames of their own, off the clock: measuring it costs a clip per
    // triangle.
    drawer.set_measure_coverage(true);
    double covered = 0;
    constexpr int kMeasured = 30;
    for (int i = 0; i < kMeasured; ++i) {
      view.step();
      DrawFrame(drawer);
      covered += drawer.stats().covered;
    }
    SDL_RenderFlush(renderer);
    state.counters["vertices"] =
        static_cast<double>(vertices) / static_cast<double>(frames ? frames : 1);
    state.counters["pixels"] =
        static_cast<double>(pixels) / static_cast<double>(frames ? frames : 1);
    state.counters["covered"] =
        covered / kMeasured / (static_cast<double>(width) * static_cast<double>(height));
    state.counters["allocs_per_frame"] =
        static_cast<double>(allocations) / static_cast<double>(frames ? frames : 1);
  }
}

// Whole payouts: an iteration is one, from the player opening the chest (its opening, the 80
// tokens poured and counted) to the fade that ends the visit. The lock before it and the reload
// after it are off the clock (drawn all the same, as the window draws them). Counters, per
// frame of a payout: `frame_ms` (its mean), `worst_frame_ms`, `vertices`, `covered`, `pixels`,
// `allocs_per_frame`; `frames` per payout.
void BM_DrawPayout(benchmark::State& state, int width, int height) {
  bench::DrawnGameScene scene("pinpick-draw-bench", width, height);
  SDL_Renderer* renderer = scene.renderer();
  if (!renderer) {
    state.SkipWithError("no software renderer");
    return;
  }
  {
    backend::SceneDrawer drawer(renderer);
    drawer.set_dirty_regions(DirtyRegions());
    settle_drawer = &drawer;
    // One payout, each frame drawn; false when it did not end.
    long long frames = 0, vertices = 0, pixels = 0;
    double seconds = 0, worst = 0, covered = 0;
    std::uint64_t allocations = 0;
    auto payout = [&] {
      GameManager::Instance->menuManager->OpenChest();
      // A payout of 80 tokens ends in some 20 s of play; a minute is one that never would.
      constexpr int kGuard = 60 * 60;
      for (int i = 0; i < kGuard; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const std::uint64_t allocations_before = bench::AllocationCount();
        Runner::Frame(1 / 60.f);
        DrawFrame(drawer);
        SDL_RenderFlush(renderer);
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        allocations += bench::AllocationCount() - allocations_before;
        seconds += took;
        worst = std::max(worst, took);
        vertices += drawer.stats().vertices;
        pixels += drawer.stats().pixels;
        covered += drawer.stats().covered;
        ++frames;
        if (GameManager::Instance->coinsPerToken() != 0 &&
            GameManager::Instance->rubysToCollect <= 2)
          return true;
      }
      return false;
    };
    bench::SetAfterSettleFrame([] { DrawFrame(*settle_drawer); });
    for (auto _ : state) {
      state.PauseTiming();
      SceneManager::LoadNow(1);
      Settle(3);
      UpToThePayout();
      state.ResumeTiming();
      if (!payout()) {
        state.SkipWithError("the payout did not end");
        break;
      }
    }
    // The covered area on a payout of its own, off the clock: measuring it costs a clip per
    // triangle.
    const long long timed = frames, timed_pixels = pixels;
    const std::uint64_t timed_allocations = allocations;
    covered = 0, frames = 0;
    drawer.set_measure_coverage(true);
    SceneManager::LoadNow(1);
    Settle(3);
    UpToThePayout();
    payout();
    bench::SetAfterSettleFrame(nullptr);
    settle_drawer = nullptr;
    const double per = static_cast<double>(timed ? timed : 1);
    state.counters["frames"] =
        per / static_cast<double>(state.iterations() ? state.iterations() : 1);
    state.counters["frame_ms"] = seconds * 1000 / per;
    state.counters["worst_frame_ms"] = worst * 1000;
    state.counters["vertices"] = static_cast<double>(vertices) / per;
    state.counters["pixels"] = static_cast<double>(timed_pixels) / per;
    state.counters["allocs_per_frame"] = static_cast<double>(timed_allocations) / per;
    state.counters["covered"] = covered / static_cast<double>(frames ? frames : 1) /
                                (static_cast<double>(width) * static_cast<double>(height));
  }
}

[[maybe_unused]] const bool kRegistered = [] {
  struct Size {
    int w, h;
  };
  for (Size s : {Size{540, 960}, Size{1080, 1920}}) {
    const std::string label = "BM_Draw/payout/" + std::to_string(s.w) + "x" + std::to_string(s.h);
    benchmark::RegisterBenchmark(label.c_str(), [s](benchmark::State& st) {
      BM_DrawPayout(st, s.w, s.h);
    })->Unit(benchmark::kMillisecond);
  }
  const std::pair<const char*, View (*)()> views[] = {{"menu", Menu}, {"lock", Lock}};
  for (const auto& [name, make] : views) {
    for (Size s : {Size{540, 960}, Size{1080, 1920}}) {
      std::string label =
          std::string("BM_Draw/") + name + "/" + std::to_string(s.w) + "x" + std::to_string(s.h);
      benchmark::RegisterBenchmark(label.c_str(), [make = make, s](benchmark::State& st) {
        BM_Draw(st, make(), s.w, s.h);
      })->Unit(benchmark::kMillisecond);
    }
  }
  return true;
}();

// --- the screens over the menu -----------------------------------------------------------
// Each is entered from the menu as a player reaches it and then left still (a screen waits for
// the player), except the video break, which plays.

View MenuThen(std::function<void()> open) {
  return {[open] {
            Settle(120);
            open();
            Settle(60);
          },
          [] { Runner::Frame(1 / 60.f); }};
}

// The grown tree (its last stage, the most drawn), its sheet up.
View Tree() {
  return MenuThen([] {
    GameManager::Instance->treeLevel = 99;
    GameManager::Instance->menuManager->GotToTree();
  });
}

View Settings() {
  return MenuThen([] { GameManager::Instance->menuManager->Settings(); });
}

View Selector() {
  return MenuThen([] { GameManager::Instance->menuManager->ChooseChest(); });
}

// The loading screen of a first start: its consent panel asks, the game scene waits loaded.
View Consent() {
  return {[] {
            SceneManager::LoadNow(0);
            Settle(120);
          },
          [] { Runner::Frame(1 / 60.f); }};
}

// The service's screens, filled as the local service fills them: every achievement, half of them
// unlocked; a board with a full page of scores and the player's own row.
View Achievements() {
  auto screens = std::make_shared<scenes::OverlayServiceScreens>();
  return MenuThen([screens] {
    std::vector<platform::GamesServiceScreens::Achievement> all;
    for (const games_catalogue::Item& item : games_catalogue::kItems) {
      if (item.kind != games_catalogue::Kind::kAchievement) continue;
      all.push_back({item.id, all.size() % 2 == 0, 639000000000000000ULL});
    }
    screens->ShowAchievements(std::move(all));
  });
}

View Leaderboard() {
  auto screens = std::make_shared<scenes::OverlayServiceScreens>();
  return MenuThen([screens] {
    std::vector<platform::GamesServiceScreens::Board> boards;
    for (const games_catalogue::Item& item : games_catalogue::kItems) {
      if (item.kind != games_catalogue::Kind::kLeaderboard) continue;
      platform::GamesServiceScreens::Board b;
      b.id = item.id;
      for (int rank = 1; rank <= 10; ++rank)
        b.top.push_back({rank, "Player " + std::to_string(rank), std::to_string(1000 - rank * 37)});
      b.player = b.top[3];
      boards.push_back(std::move(b));
    }
    screens->ShowLeaderboards(std::move(boards));
  });
}

// The house spot at its full length on the overlay, sampled every quarter second: each frame is
// a frame of the film at another moment, so that a run of the benchmark averages the whole film
// (its opening dial is cheap, its coins, growing tree and end card are not).
View Video() {
  struct Break {
    std::unique_ptr<platform::HouseSpot> spot;
    float t = 0;
  };
  auto playing = std::make_shared<Break>();
  constexpr float kLength = backend::local::HouseVideos::kSpotSeconds;
  constexpr float kStride = 0.25f;
  return {[playing] {
            Settle(120);
            Scene& overlay = Overlay::scene();
            GameObject* root = overlay.CreateObject("videoBreak");
            root->AddComponent<Canvas>();
            root->transform.size = {kReferenceWidth, kReferenceHeight};
            playing->spot = MakeHouseSpot();
            playing->spot->Build(overlay, root, [] {});
            playing->spot->Pose(0, kLength);
            Overlay::Show(true);
            Settle(2);
          },
          [playing] {
            Runner::Frame(1 / 60.f);
            playing->t = std::fmod(playing->t + kStride, kLength);
            playing->spot->Pose(playing->t, kLength);
          }};
}

[[maybe_unused]] const bool kRegisteredScreens = [] {
  struct Size {
    int w, h;
  };
  const std::pair<const char*, View (*)()> views[] = {{"tree", Tree},
                                                      {"consent", Consent},
                                                      {"achievements", Achievements},
                                                      {"leaderboard", Leaderboard},
                                                      {"settings", Settings},
                                                      {"video", Video},
                                                      {"selector", Selector}};
  for (const auto& [name, make] : views) {
    for (Size s : {Size{540, 960}, Size{1080, 1920}}) {
      std::string label =
          std::string("BM_Draw/") + name + "/" + std::to_string(s.w) + "x" + std::to_string(s.h);
      auto* b = benchmark::RegisterBenchmark(
          label.c_str(), [make = make, s](benchmark::State& st) { BM_Draw(st, make(), s.w, s.h); });
      b->Unit(benchmark::kMillisecond);
      // Long enough for the film to be sampled whole (60 frames) at the larger size too.
      if (make == Video) b->MinTime(3.0);
    }
  }
  return true;
}();

}  // namespace
