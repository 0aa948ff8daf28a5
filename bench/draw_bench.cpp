// Drawing the real game scene offscreen with SDL's software renderer, as the headless backend
// does: the menu, a lock in play and a coin payout, at two sizes. Each iteration is one frame
// of the game followed by its drawing. Counters, per frame: `vertices` sent to the renderer
// (texture quads count four) and `covered`, the drawn area over the target's area (how many
// times over each pixel is painted).

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/game_manager.h"
#include "game_scene.h"
#include "platform/backend/render/scene_drawer.h"
#include "platform/engine/runner.h"
#include "platform/engine/scene.h"
#include "screens/menu_manager.h"

namespace {
using namespace engine;
using bench::Settle;

// A view: how to reach it, and how to keep it going for another frame.
struct View {
  std::function<void()> enter;
  std::function<void()> step;
};

// While a view is entered, its frames are drawn by this drawer.
backend::SceneDrawer* settle_drawer = nullptr;

View Menu() {
  return {[] { Settle(120); }, [] { Runner::Frame(1 / 60.f); }};
}

// The two-zone chest at the top difficulty, a tap every 20 frames, hearts and clock topped up.
View Lock() {
  auto frames = std::make_shared<std::uint64_t>(0);
  return {bench::EnterTopLock, [frames] { bench::StepTopLock((*frames)++); }};
}

// An endless chest's payout of 80 tokens, coins in flight; started over when it ends.
void StartPayout() {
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
  gm->menuManager->OpenChest();
  int guard = 0;
  while (gm->coinsPerToken() == 0 && guard++ < 600) Runner::Frame(1 / 60.f);
  Settle(20);
}

View Payout() {
  return {StartPayout, [] {
            Runner::Frame(1 / 60.f);
            if (GameManager::Instance->rubysToCollect <= 2) {
              SceneManager::LoadNow(1);
              Settle(3);
              StartPayout();
            }
          }};
}

void BM_Draw(benchmark::State& state, View view, int width, int height) {
  bench::StartGameScene("pinpick-draw-bench");
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
  SDL_Renderer* renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
  if (!renderer) {
    state.SkipWithError("no software renderer");
    if (surface) SDL_FreeSurface(surface);
    bench::StopGameScene();
    return;
  }
  {
    backend::SceneDrawer drawer(renderer);
    // The frames that lead to the view are drawn too, as the window draws them: what is timed
    // is the view running, not the drawer's first look at it.
    settle_drawer = &drawer;
    bench::SetAfterSettleFrame([] { settle_drawer->Draw(SceneManager::active()); });
    view.enter();
    bench::SetAfterSettleFrame(nullptr);
    settle_drawer = nullptr;
    SDL_RenderFlush(renderer);
    long long frames = 0, vertices = 0;
    for (auto _ : state) {
      view.step();
      drawer.Draw(SceneManager::active());
      SDL_RenderFlush(renderer);
      vertices += drawer.stats().vertices;
      ++frames;
    }
    // The covered area on frames of their own, off the clock: measuring it costs a clip per
    // triangle.
    drawer.set_measure_coverage(true);
    double covered = 0;
    constexpr int kMeasured = 30;
    for (int i = 0; i < kMeasured; ++i) {
      view.step();
      drawer.Draw(SceneManager::active());
      covered += drawer.stats().covered;
    }
    SDL_RenderFlush(renderer);
    state.counters["vertices"] =
        static_cast<double>(vertices) / static_cast<double>(frames ? frames : 1);
    state.counters["covered"] =
        covered / kMeasured / (static_cast<double>(width) * static_cast<double>(height));
  }
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(surface);
  bench::StopGameScene();
}

[[maybe_unused]] const bool kRegistered = [] {
  struct Size {
    int w, h;
  };
  const std::pair<const char*, View (*)()> views[] = {
      {"menu", Menu}, {"lock", Lock}, {"payout", Payout}};
  for (const auto& [name, make] : views) {
    for (Size s : {Size{540, 960}, Size{1080, 1920}}) {
      std::string label =
          std::string("BM_Draw/") + name + "/" + std::to_string(s.w) + "x" + std::to_string(s.h);
      benchmark::RegisterBenchmark(label.c_str(), [make, s](benchmark::State& st) {
        BM_Draw(st, make(), s.w, s.h);
      })->Unit(benchmark::kMillisecond);
    }
  }
  return true;
}();

}  // namespace
