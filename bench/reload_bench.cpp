// The reload at the end of a visit to a lock, frame by frame: from the end of the menu's fade
// (OnFadeComplete) until the new game scene has run its first frames, each frame of the game
// drawn offscreen as the window draws it. The scene is built in the background behind the black
// fade, so no single frame should stand out. Counters: `worst_frame_ms`, the longest frame of a
// reload (the hitch a player would see), `worst_step_ms`, the longest frame without its drawing
// (the game's share of it), `mean_frame_ms`, and `frames`, how many frames a reload
// takes until the new scene has run three of its own.

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "core/game_manager.h"
#include "game_scene.h"
#include "platform/backend/render/scene_drawer.h"
#include "platform/engine/runner.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui.h"
#include "screens/menu_manager.h"

namespace {
using namespace engine;

void BM_Reload(benchmark::State& state) {
  bench::StartGameScene("pinpick-reload-bench", 0);

  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 540, 960, 32, SDL_PIXELFORMAT_RGBA32);
  SDL_Renderer* renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
  if (!renderer) {
    state.SkipWithError("no software renderer");
  } else {
    backend::SceneDrawer drawer(renderer);
    // As the window does: the labels of a scene loading in the background are laid out as built.
    SceneManager::SetTextPreparer([&drawer](const engine::Text& label) { drawer.Prepare(label); });
    using Clock = std::chrono::steady_clock;
    auto since = [](Clock::time_point t) {
      return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
    };
    double worst_step = 0;
    auto frame = [&] {
      auto t0 = Clock::now();
      Runner::Frame(1 / 60.f);
      worst_step = std::max(worst_step, since(t0));
      drawer.Draw(SceneManager::active());
      SDL_RenderFlush(renderer);
      return since(t0);
    };
    for (int i = 0; i < 120; ++i) frame();  // into the menu, every picture drawn once
    worst_step = 0;
    double worst = 0, total = 0;
    long long frames = 0;
    for (auto _ : state) {
      const Scene* old_scene = SceneManager::active();
      GameManager::Instance->menuManager->OnFadeComplete();
      int after = 0;
      for (int guard = 0; guard < 600 && after < 3; ++guard) {
        double ms = frame();
        worst = std::max(worst, ms);
        total += ms;
        ++frames;
        if (SceneManager::active() != old_scene) ++after;
      }
    }
    state.counters["worst_frame_ms"] = worst;
    state.counters["worst_step_ms"] = worst_step;
    state.counters["mean_frame_ms"] = frames ? total / static_cast<double>(frames) : 0;
    state.counters["frames"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
  }
  SceneManager::SetTextPreparer(nullptr);
  if (renderer) SDL_DestroyRenderer(renderer);
  if (surface) SDL_FreeSurface(surface);
  bench::StopGameScene();
}
BENCHMARK(BM_Reload)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
