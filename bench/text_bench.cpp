// Labels whose pixel size changes frame after frame, drawn offscreen with SDL's software
// renderer: a zoom and a breathing button on a canvas, and the game's own camera move from the
// menu into the chest. Counter, per frame: `texts`, the text textures rendered anew (a label
// drawn again from a texture it has makes none). Each iteration is one frame and its drawing.

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "core/game_manager.h"
#include "game_scene.h"
#include "platform/backend/render/scene_drawer.h"
#include "platform/engine/runner.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui.h"

namespace {
using namespace engine;

// A software renderer into a surface of its own.
struct Offscreen {
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 540, 960, 32, SDL_PIXELFORMAT_RGBA32);
  SDL_Renderer* renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
  Offscreen() = default;
  Offscreen(const Offscreen&) = delete;
  Offscreen& operator=(const Offscreen&) = delete;
  ~Offscreen() {
    if (renderer) SDL_DestroyRenderer(renderer);
    if (surface) SDL_FreeSurface(surface);
  }
};

// A title zooming in and out between 0.6 and 1.4 times its size over two seconds, and a button
// label breathing by 4 in 100 beside it; each round of two seconds starts with no texture kept,
// as a label met for the first time.
void BM_TextScaling(benchmark::State& state) {
  Offscreen target;
  if (!target.renderer) {
    state.SkipWithError("no software renderer");
    return;
  }
  Scene scene(0);
  GameObject* canvas = scene.CreateObject("canvas");
  canvas->AddComponent<Canvas>();
  auto label = [&](const char* text, float y, float size) {
    GameObject* o = scene.CreateObject(text, canvas);
    o->transform.localPosition = {0, y, 0};
    o->transform.size = {1000, 300};
    auto* t = o->AddComponent<Text>();
    t->text = text;
    t->fontSize = size;
    return o;
  };
  GameObject* title = label("Unlocked!", 300, 140);
  GameObject* play = label("PLAY", -400, 90);
  scene.Activate();
  backend::SceneDrawer drawer(target.renderer);
  long long frame = 0;
  const std::size_t before = drawer.texts_made();
  for (auto _ : state) {
    if (frame % 120 == 0) {
      state.PauseTiming();
      drawer.DropTextures();
      state.ResumeTiming();
    }
    const float t = static_cast<float>(frame % 120) / 120.0f;
    const float zoom = 0.6f + 0.8f * (t < 0.5f ? 2 * t : 2 - 2 * t);
    title->transform.localScale = {zoom, zoom};
    const float breath = 1.0f + 0.04f * std::sin(static_cast<float>(frame) * 0.1f);
    play->transform.localScale = {breath, breath};
    drawer.Draw(&scene);
    SDL_RenderFlush(target.renderer);
    ++frame;
  }
  state.counters["texts"] =
      static_cast<double>(drawer.texts_made() - before) / static_cast<double>(frame ? frame : 1);
}
BENCHMARK(BM_TextScaling)->Unit(benchmark::kMillisecond);

// The game's menu, then the camera's move into the chest and its lock, over and over: each
// round starts from a freshly loaded game scene, drawn by the same drawer (as the window does
// after the fade back to the menu).
void BM_TextCameraMove(benchmark::State& state) {
  bench::StartGameScene("pinpick-text-bench");
  {
    Offscreen target;
    if (!target.renderer) {
      state.SkipWithError("no software renderer");
      bench::StopGameScene();
      return;
    }
    backend::SceneDrawer drawer(target.renderer);
    constexpr int kMove = 90;  // frames from the tap on PLAY to the lock at rest
    auto draw = [&] {
      drawer.Draw(SceneManager::active());
      SDL_RenderFlush(target.renderer);
    };
    auto to_menu = [&] {
      SceneManager::LoadNow(1);
      for (int i = 0; i < 150; ++i) Runner::Frame(1 / 60.f), draw();
    };
    to_menu();
    long long frames = 0, texts = 0, in_move = 0;
    for (auto _ : state) {
      if (in_move == 0) GameManager::Instance->GoToChest();
      const std::size_t before = drawer.texts_made();
      Runner::Frame(1 / 60.f);
      draw();
      texts += static_cast<long long>(drawer.texts_made() - before);
      ++frames;
      if (++in_move == kMove) {
        state.PauseTiming();
        to_menu();
        in_move = 0;
        state.ResumeTiming();
      }
    }
    state.counters["texts"] = static_cast<double>(texts) / static_cast<double>(frames ? frames : 1);
  }
  bench::StopGameScene();
}
// Three rounds: the first meets every label for the first time, as a window does once.
BENCHMARK(BM_TextCameraMove)->Iterations(270)->Unit(benchmark::kMillisecond);

}  // namespace
