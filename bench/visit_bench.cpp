// A whole visit to a lock, frame by frame, drawn offscreen with SDL's software renderer as the
// headless screenshots are: the menu, the camera's move into the lock, the lock won, the win's
// zoom-out, the result, the payout of the infinity chest, the menu's fade and the reload, until
// the new scene has run a few frames.
//
// `BM_Visit/WxH` times every frame, and its drawing on its own: what a transition costs shows as
// the worst frames of a visit. Counters (milliseconds): `draw_worst_ms` and `draw_p99_ms`, the
// drawing of a frame; `frame_worst_ms` and `frame_p99_ms`, the game's frame and its drawing;
// `frames` per visit.
//
// `BM_VisitPictures/540x960` draws one visit twice over, frame by frame: by a drawer that keeps its
// pictures between frames (as the window's does) and drawn afresh, shape by shape, as a headless
// screenshot is. Counters: `frames`, `differing_frames` (frames whose kept drawing is not the
// fresh one pixel for pixel), `max_diff` (the largest difference of a colour channel, 0 to 255),
// `worst_share_pct` (the largest share of a frame's pixels that differ) and `mean_share_pct` (over
// the differing frames). With PINPICK_VISIT_SAVE=FILE the kept drawing of every frame is written
// to FILE (raw RGBA); with PINPICK_VISIT_BEFORE=FILE it is compared with such a file, written by
// another build: `before_*` counters alike, `still_before_*` of the still frames only (those that,
// drawn afresh, are the frame before them), and the differing frames listed on standard error.

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/game_manager.h"
#include "game_scene.h"
#include "platform/backend/render/offscreen.h"
#include "platform/backend/render/scene_drawer.h"
#include "platform/engine/overlay.h"
#include "platform/engine/runner.h"
#include "platform/engine/scene.h"
#include "screens/menu_manager.h"

namespace {
using namespace engine;
using Clock = std::chrono::steady_clock;

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const auto at = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(at, v.size() - 1)];
}

// One visit from the menu, `frame` run for every frame of it; false when it did not end.
bool Visit(const std::function<void()>& frame) {
  auto run = [&](int n) {
    for (int i = 0; i < n; ++i) frame();
  };
  GameManager* gm = GameManager::Instance;
  bench::ChooseOwnedChest(1);  // the infinity chest: endless, sized by the pins picked
  gm->difficultyLevel = 2;
  gm->CalculateChest();
  run(60);  // the menu
  gm->GoToChest();
  gm->StartGame();
  run(90);  // the camera's move into the lock, the needle turning
  gm->actualLockLife = 250;
  gm->Dead(true);  // won: the zoom-out and the result
  run(240);
  gm->menuManager->OpenChest();
  // The payout of 80 tokens ends in some 20 s of play; a minute is one that never would.
  int guard = 60 * 60;
  while (guard-- > 0 && !(gm->coinsPerToken() != 0 && gm->rubysToCollect <= 2)) frame();
  // The fade that ends the visit and the reload behind it, until the new scene has run.
  const Scene* old_scene = SceneManager::active();
  int after = 0;
  for (int i = 0; i < 60 * 30 && after < 30; ++i) {
    frame();
    if (SceneManager::active() != old_scene) ++after;
  }
  return guard > 0 && after >= 30;
}

void BM_Visit(benchmark::State& state, int width, int height) {
  bench::DrawnGameScene scene("pinpick-visit-bench", width, height);
  SDL_Renderer* renderer = scene.renderer();
  if (!renderer) {
    state.SkipWithError("no software renderer");
    return;
  }
  {
    backend::SceneDrawer drawer(renderer);
    // As the window does: the labels of a scene loading in the background are laid out as built.
    SceneManager::SetTextPreparer([&drawer](const Text& label) { drawer.Prepare(label); });
    std::vector<double> draws, frames;
    auto frame = [&] {
      const auto t0 = Clock::now();
      Runner::Frame(1 / 60.f);
      const auto t1 = Clock::now();
      drawer.Draw(SceneManager::active());
      if (const Scene* overlay = Overlay::shown()) drawer.DrawOverlay(*overlay);
      SDL_RenderFlush(renderer);
      const auto t2 = Clock::now();
      draws.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
      frames.push_back(std::chrono::duration<double, std::milli>(t2 - t0).count());
    };
    // Into the menu, off the record: a visit starts from a menu the drawer has seen.
    for (int i = 0; i < 150; ++i) frame();
    draws.clear(), frames.clear();
    bool ended = true;
    for (auto _ : state) {
      if (!Visit(frame)) {
        ended = false;
        break;
      }
    }
    if (!ended) state.SkipWithError("the visit did not end");
    const double visits = static_cast<double>(state.iterations() ? state.iterations() : 1);
    state.counters["draw_worst_ms"] =
        draws.empty() ? 0 : *std::max_element(draws.begin(), draws.end());
    state.counters["draw_p99_ms"] = Percentile(draws, 0.99);
    state.counters["frame_worst_ms"] =
        frames.empty() ? 0 : *std::max_element(frames.begin(), frames.end());
    state.counters["frame_p99_ms"] = Percentile(frames, 0.99);
    state.counters["frames"] = static_cast<double>(frames.size()) / visits;
  }
  SceneManager::SetTextPreparer(nullptr);
}

// How two drawings of a frame differ.
struct Difference {
  int max = 0;                      // of a colour channel
  std::size_t count = 0;            // pixels
  std::size_t first = 0, last = 0;  // the first and last pixel that differ, in reading order
};
Difference Compare(const std::uint8_t* a, const std::uint8_t* b, std::size_t pixels,
                   std::size_t stride_a, std::size_t stride_b) {
  Difference d;
  for (std::size_t i = 0; i < pixels; ++i) {
    int most = 0;
    for (int c = 0; c < 3; ++c)
      most = std::max(most, std::abs(int{a[i * stride_a + c]} - int{b[i * stride_b + c]}));
    if (most == 0) continue;
    if (d.count++ == 0) d.first = i;
    d.last = i, d.max = std::max(d.max, most);
  }
  return d;
}

// Differences gathered over a visit.
struct Tally {
  int frames = 0, differing = 0, max = 0;
  double worst_share = 0, share_sum = 0;
  void Add(const Difference& d, std::size_t pixels) {
    ++frames;
    if (d.count == 0) return;
    const double share = 100.0 * static_cast<double>(d.count) / static_cast<double>(pixels);
    ++differing, max = std::max(max, d.max);
    worst_share = std::max(worst_share, share), share_sum += share;
  }
  void Report(benchmark::State& state, const std::string& prefix) const {
    state.counters[prefix + "differing_frames"] = differing;
    state.counters[prefix + "max_diff"] = max;
    state.counters[prefix + "worst_share_pct"] = worst_share;
    state.counters[prefix + "mean_share_pct"] = differing ? share_sum / differing : 0;
  }
};

void BM_VisitPictures(benchmark::State& state, int width, int height) {
  bench::DrawnGameScene scene("pinpick-visit-pictures", width, height);
  SDL_Surface* surface = scene.surface();
  SDL_Renderer* renderer = scene.renderer();
  if (!renderer) {
    state.SkipWithError("no software renderer");
    return;
  }
  {
    backend::SceneDrawer drawer(renderer);
    SceneManager::SetTextPreparer([&drawer](const Text& label) { drawer.Prepare(label); });
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    const char* save_to = std::getenv("PINPICK_VISIT_SAVE");
    const char* before_from = std::getenv("PINPICK_VISIT_BEFORE");
    std::ofstream save;
    std::ifstream before;
    if (save_to) save.open(save_to, std::ios::binary | std::ios::trunc);
    if (before_from) before.open(before_from, std::ios::binary);
    std::vector<std::uint8_t> fresh, last_fresh, kept(pixels * 4), earlier(pixels * 4);
    Tally against_fresh, against_before, still_against_before;
    int index = 0;
    bool recording = false;
    auto frame = [&] {
      Runner::Frame(1 / 60.f);
      const Scene* scene = SceneManager::active();
      drawer.Draw(scene);
      if (const Scene* overlay = Overlay::shown()) drawer.DrawOverlay(*overlay);
      SDL_RenderFlush(renderer);
      if (!recording) return;
      for (int y = 0; y < height; ++y)
        std::memcpy(kept.data() + static_cast<std::size_t>(y) * width * 4,
                    static_cast<const std::uint8_t*>(surface->pixels) +
                        static_cast<std::size_t>(y) * surface->pitch,
                    static_cast<std::size_t>(width) * 4);
      // A still frame: drawn afresh, it is the frame before it.
      bool still = false;
      if (scene && backend::DrawOffscreen(*scene, width, height, fresh)) {
        against_fresh.Add(Compare(kept.data(), fresh.data(), pixels, 4, 3), pixels);
        still = fresh == last_fresh;
        last_fresh.swap(fresh);
      }
      if (save)
        save.write(reinterpret_cast<const char*>(kept.data()), static_cast<long>(kept.size()));
      if (before &&
          before.read(reinterpret_cast<char*>(earlier.data()), static_cast<long>(earlier.size()))) {
        const Difference d = Compare(kept.data(), earlier.data(), pixels, 4, 4);
        against_before.Add(d, pixels);
        if (still) still_against_before.Add(d, pixels);
        if (d.count)
          std::fprintf(stderr,
                       "frame %d: %zu pixels differ from before, by at most %d, rows %zu to %zu\n",
                       index, d.count, d.max, d.first / static_cast<std::size_t>(width),
                       d.last / static_cast<std::size_t>(width));
      }
      ++index;
    };
    for (int i = 0; i < 150; ++i) frame();
    recording = true;
    bool ended = true;
    for (auto _ : state) ended = Visit(frame) && ended;
    if (!ended) state.SkipWithError("the visit did not end");
    state.counters["frames"] = against_fresh.frames;
    against_fresh.Report(state, "");
    if (before) {
      against_before.Report(state, "before_");
      state.counters["still_frames"] = still_against_before.frames;
      still_against_before.Report(state, "still_before_");
    }
  }
  SceneManager::SetTextPreparer(nullptr);
}

[[maybe_unused]] const bool kRegistered = [] {
  struct Size {
    int w, h;
  };
  for (Size s : {Size{540, 960}, Size{1080, 1920}}) {
    const std::string label = "BM_Visit/" + std::to_string(s.w) + "x" + std::to_string(s.h);
    benchmark::RegisterBenchmark(label.c_str(),
                                 [s](benchmark::State& st) { BM_Visit(st, s.w, s.h); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
  }
  benchmark::RegisterBenchmark("BM_VisitPictures/540x960",
                               [](benchmark::State& st) { BM_VisitPictures(st, 540, 960); })
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1);
  return true;
}();

}  // namespace
