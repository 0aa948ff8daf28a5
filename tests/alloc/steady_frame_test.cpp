// A steady frame of a waiting screen, the game's step and its drawing, goes to the heap not
// once: a program of its own, which counts every operator new of the process and every block
// that SDL's allocator had to take from the system (the C libraries' own malloc is not seen).

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "core/game_manager.h"
#include "platform/backend/render/scene_drawer.h"
#include "platform/backend/render/sdl_memory.h"
#include "platform/engine/overlay.h"
#include "platform/engine/scene.h"
#include "screens/menu_manager.h"
#include "support/harness.h"

namespace {
std::atomic<std::uint64_t> g_news{0};
bool g_kept = false;
}  // namespace

void* operator new(std::size_t size) {
  g_news.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  g_news.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}

namespace {

struct Target {
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 540, 960, 32, SDL_PIXELFORMAT_RGBA32);
  SDL_Renderer* renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
  Target() = default;
  Target(const Target&) = delete;
  Target& operator=(const Target&) = delete;
  ~Target() {
    if (renderer) SDL_DestroyRenderer(renderer);
    if (surface) SDL_FreeSurface(surface);
  }
};

// The menu and screens over it, each reached as the player's controls reach it and left waiting;
// the menu's own motion (the stand, PLAY breathing) keeps drawing every frame. (The tree is not
// among them: its countdown takes a new text every second, laid out into a texture of its own
// while the cache keeps the older ones.)
TEST(SteadyFrame, NoHeapAllocationAtAWaitingScreen) {
  ASSERT_TRUE(g_kept) << "SDL's allocator was not installed first";
  struct Screen {
    const char* name;
    void (*open)(GameManager&);
  };
  const Screen screens[] = {{"menu", nullptr},
                            {"settings", [](GameManager& gm) { gm.menuManager->Settings(); }},
                            {"selector", [](GameManager& gm) { gm.menuManager->ChooseChest(); }}};
  for (const Screen& screen : screens) {
    SCOPED_TRACE(screen.name);
    pinpick::test::Harness h;
    Target target;
    ASSERT_NE(target.renderer, nullptr) << SDL_GetError();
    backend::SceneDrawer drawer(target.renderer);
    auto frame = [&] {
      h.Frames(1);
      drawer.Draw(engine::SceneManager::active());
      if (const engine::Scene* overlay = engine::Overlay::shown()) drawer.DrawOverlay(*overlay);
      SDL_RenderFlush(target.renderer);
    };
    for (int i = 0; i < 120; ++i) frame();
    if (screen.open) {
      ASSERT_NE(h.gm(), nullptr);
      screen.open(*h.gm());
      // Long enough for the drawer's pictures of what keeps still to be made and to settle.
      for (int i = 0; i < 300; ++i) frame();
    }
    const std::uint64_t news = g_news.load();
    const std::size_t taken = backend::SdlBlocksTaken();
    constexpr int kFrames = 120;
    for (int i = 0; i < kFrames; ++i) frame();
    EXPECT_EQ(g_news.load() - news, 0u) << "operator new in " << kFrames << " frames";
    EXPECT_EQ(backend::SdlBlocksTaken() - taken, 0u) << "SDL's blocks taken in " << kFrames;
  }
}

}  // namespace

int main(int argc, char** argv) {
  g_kept = backend::KeepSdlAllocations();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
