// Drawing only what changed must look exactly like drawing it all: the real scenes, driven
// headless through their views, drawn each frame by two drawers side by side (one repaints the
// whole target, one only the regions that changed) and compared pixel for pixel.

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/game_manager.h"
#include "platform/backend/render/scene_drawer.h"
#include "platform/backend/sdl/window_app.h"
#include "platform/engine/object.h"
#include "platform/engine/overlay.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/engine/ui.h"
#include "screens/menu_manager.h"
#include "support/harness.h"

namespace {

using pinpick::test::Harness;

// A software renderer on a surface of its own, kept between frames as a window's pixels are.
struct Target {
  SDL_Surface* surface = nullptr;
  SDL_Renderer* renderer = nullptr;
  Target(int w, int h, Uint32 format = SDL_PIXELFORMAT_RGBA32) {
    surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, format);
    renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
  }
  ~Target() {
    if (renderer) SDL_DestroyRenderer(renderer);
    if (surface) SDL_FreeSurface(surface);
  }
  Target(const Target&) = delete;
  Target& operator=(const Target&) = delete;
};

// Whether two pictures are the same pixel for pixel; a failure naming `where` when not, with
// how many pixels differ and how many of them lie in the regions drawn last.
bool Same(const SDL_Surface* a, const SDL_Surface* b, const std::string& where,
          const std::vector<SDL_Rect>& regions) {
  long long differing = 0, inside = 0;
  int fx = -1, fy = -1;
  for (int y = 0; y < a->h; ++y) {
    const auto* ra = static_cast<const std::uint32_t*>(a->pixels) + y * (a->pitch / 4);
    const auto* rb = static_cast<const std::uint32_t*>(b->pixels) + y * (b->pitch / 4);
    if (std::memcmp(ra, rb, static_cast<std::size_t>(a->w) * 4) == 0) continue;
    for (int x = 0; x < a->w; ++x) {
      if (ra[x] == rb[x]) continue;
      if (differing++ == 0) fx = x, fy = y;
      for (const SDL_Rect& r : regions) {
        if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) {
          ++inside;
          break;
        }
      }
    }
  }
  if (differing == 0) return true;
  ADD_FAILURE() << where << ": " << differing << " pixels differ (" << inside
                << " in the regions drawn again), the first at (" << fx << ", " << fy << ")";
  return false;
}

// The two drawings of every frame, and how far they have been the same.
class SideBySide {
 public:
  // `kept_frame`: the frame kept in a picture and laid down whole, as on a GPU. The targets are
  // then of the picture's pixel format: SDL's software blending rounds alike only within one.
  SideBySide(int w, int h, bool kept_frame = false)
      : whole_(w, h, kept_frame ? SDL_PIXELFORMAT_ARGB8888 : SDL_PIXELFORMAT_RGBA32),
        dirty_(w, h, kept_frame ? SDL_PIXELFORMAT_ARGB8888 : SDL_PIXELFORMAT_RGBA32) {
    dirty_drawer_.set_dirty_regions(true, kept_frame);
  }
  bool ready() const { return whole_.renderer && dirty_.renderer; }

  // Draws the frame both ways; false (and a failure naming `where`) at the first that differs.
  bool Frame(const std::string& where, const engine::Scene* scene = nullptr) {
    if (!scene) scene = engine::SceneManager::active();
    for (auto* side : {&whole_, &dirty_}) {
      backend::SceneDrawer& d = side == &whole_ ? whole_drawer_ : dirty_drawer_;
      d.Draw(scene);
      if (const engine::Scene* overlay = engine::Overlay::shown()) d.DrawOverlay(*overlay);
      const auto& rr = d.Finish();
      if (side == &dirty_) last_ = rr;
      SDL_RenderFlush(side->renderer);
    }
    ++frames_;
    pixels_ += dirty_drawer_.stats().pixels;
    return Same(whole_.surface, dirty_.surface, where + ", frame " + std::to_string(frames_),
                last_);
  }
  // Frames of the game, each drawn and compared; false at the first that differs.
  bool Run(Harness& h, int n, const std::string& where,
           const std::function<void(int)>& step = nullptr) {
    for (int i = 0; i < n; ++i) {
      if (step) step(i);
      h.Frames(1);
      if (!Frame(where)) return false;
    }
    return true;
  }
  const backend::SceneDrawer& dirty() const { return dirty_drawer_; }
  double mean_pixels() const { return frames_ ? static_cast<double>(pixels_) / frames_ : 0; }
  void ResetCounts() { frames_ = 0, pixels_ = 0; }

 private:
  std::vector<SDL_Rect> last_;
  Target whole_, dirty_;
  backend::SceneDrawer whole_drawer_{whole_.renderer};
  backend::SceneDrawer dirty_drawer_{dirty_.renderer};
  int frames_ = 0;
  long long pixels_ = 0;
};

// A size that is no whole number of tiles, so that the tiles at the edges reach past it.
constexpr int kWidth = 270, kHeight = 484;

// The game scene through its views: the menu idling, a panel opening and closing, the tree, the
// chest selector, a lock with its needle moving and taps, the win and the whole payout.
TEST(DirtyRegionsTest, EveryViewLooksAsWhenDrawnWhole) {
  Harness h;
  SideBySide frames(kWidth, kHeight);
  ASSERT_TRUE(frames.ready()) << SDL_GetError();
  ASSERT_TRUE(frames.Run(h, 150, "the menu"));
  // Mostly still: far less than the target is drawn again.
  frames.ResetCounts();
  ASSERT_TRUE(frames.Run(h, 60, "the menu idling"));
  EXPECT_LT(frames.mean_pixels(), 0.25 * kWidth * kHeight) << "the menu's idle motion";

  ASSERT_TRUE(h.Click("Settings"));
  ASSERT_TRUE(frames.Run(h, 60, "the settings opening"));
  ASSERT_TRUE(h.Click("CloseSettings"));
  ASSERT_TRUE(frames.Run(h, 60, "the settings closing"));

  GameManager* gm = h.gm();
  ASSERT_NE(gm, nullptr);
  gm->treeLevel = 40;
  gm->menuManager->GotToTree();
  ASSERT_TRUE(frames.Run(h, 90, "the tree"));
  gm->menuManager->GotToTree();
  ASSERT_TRUE(frames.Run(h, 60, "back from the tree"));

  gm->menuManager->ChooseChest();
  ASSERT_TRUE(frames.Run(h, 60, "the chest selector"));
  gm->menuManager->ChooseChest();
  ASSERT_TRUE(frames.Run(h, 40, "the selector closing"));

  ASSERT_TRUE(h.Click("GoToChest"));
  ASSERT_TRUE(frames.Run(h, 60, "into the lock"));
  ASSERT_TRUE(h.Click("startChestButton"));
  ASSERT_TRUE(frames.Run(h, 240, "the lock", [&](int i) {
    if (i % 25 == 24) h.Tap();
  }));

  gm->GameWon();
  ASSERT_TRUE(frames.Run(h, 90, "the win"));
  ASSERT_TRUE(h.Click("OpenChest"));
  // The chest opens, the tokens pour and are counted, the screen fades, the scene comes again.
  ASSERT_TRUE(frames.Run(h, 900, "the payout"));
}

// As a GPU draws: the frame kept in a picture of its own, drawn again where it changed, laid down
// whole; a frame that changed in large part (the camera's move into the lock, the shakes of its
// taps) straight to the target, and the kept picture drawn whole again after it.
TEST(DirtyRegionsTest, AKeptFrameLooksAsWhenDrawnWhole) {
  Harness h;
  SideBySide frames(kWidth, kHeight, true);
  ASSERT_TRUE(frames.ready()) << SDL_GetError();
  ASSERT_TRUE(frames.Run(h, 150, "the menu"));
  ASSERT_TRUE(h.Click("Settings"));
  ASSERT_TRUE(frames.Run(h, 40, "the settings opening"));
  ASSERT_TRUE(h.Click("CloseSettings"));
  ASSERT_TRUE(frames.Run(h, 40, "the settings closing"));
  ASSERT_TRUE(h.Click("GoToChest"));
  ASSERT_TRUE(frames.Run(h, 60, "into the lock"));
  ASSERT_TRUE(h.Click("startChestButton"));
  ASSERT_TRUE(frames.Run(h, 200, "the lock", [&](int i) {
    if (i % 25 == 24) h.Tap();
  }));
}

// A first start: the loading screen and its consent panel, the panel answered, the game scene.
TEST(DirtyRegionsTest, TheConsentPanelLooksAsWhenDrawnWhole) {
  Harness::Options options;
  options.scene = 0;
  Harness h(options);
  SideBySide frames(kWidth, kHeight);
  ASSERT_TRUE(frames.ready()) << SDL_GetError();
  ASSERT_TRUE(frames.Run(h, 240, "the consent panel"));
  ASSERT_TRUE(h.PassLoadingScreen());
  ASSERT_TRUE(frames.Run(h, 120, "into the game"));
}

// More labels in a frame than the drawer keeps textures of: those drawn first in the frame are
// dropped from the cache before the frame is drawn again from its note, and must still be there.
TEST(DirtyRegionsTest, TexturesDroppedWithinAFrameAreDrawnAsTheyWere) {
  engine::Scene scene(0);
  engine::GameObject* canvas = scene.CreateObject("Canvas");
  canvas->AddComponent<engine::Canvas>();
  constexpr int kColumns = 15, kRows = 20;  // more than the 256 texts kept
  engine::Text* first = nullptr;
  for (int i = 0; i < kColumns * kRows; ++i) {
    engine::GameObject* o = scene.CreateObject("Label", canvas);
    o->transform.localPosition = {-504.0f + 72 * (i % kColumns), 912.0f - 96 * (i / kColumns), 0};
    o->transform.size = {70, 40};
    auto* text = o->AddComponent<engine::Text>();
    text->text = std::to_string(i);
    text->fontSize = 30;
    if (!first) first = text;
  }
  scene.Activate();
  SideBySide frames(kWidth, kHeight);
  ASSERT_TRUE(frames.ready()) << SDL_GetError();
  for (int i = 0; i < 12; ++i) {
    first->text = std::to_string(1000 + i);  // one changes a frame, the rest keep still
    if (!frames.Frame("a crowd of labels", &scene)) break;
  }
}

// The window in SDL's software renderer draws into its own pixels and sends the display only
// the regions that changed: what it shows is, frame after frame, what a drawer that draws every
// frame whole shows.
TEST(DirtyRegionsTest, TheWindowShowsWhatAWholeDrawingShows) {
  ::setenv("SDL_VIDEODRIVER", "dummy", 1);
  {
    Harness h;  // the game scene, at the menu
    backend::WindowOptions options;
    options.renderer = backend::WindowOptions::Renderer::Software;
    backend::WindowApp app(options);
    ASSERT_TRUE(app.Open()) << app.error();
    SDL_Surface* shown = SDL_GetWindowSurface(app.sdlWindow());
    ASSERT_NE(shown, nullptr) << SDL_GetError();
    Target whole(shown->w, shown->h, shown->format->format);
    ASSERT_NE(whole.renderer, nullptr) << SDL_GetError();
    backend::SceneDrawer drawer(whole.renderer);
    for (int i = 0; i < 240; ++i) {
      // Into a panel and out of it again, the menu moving before and after.
      if (i == 80) {
        ASSERT_TRUE(h.Click("Settings"));
      }
      if (i == 160) {
        ASSERT_TRUE(h.Click("CloseSettings"));
      }
      ASSERT_TRUE(app.Step());
      // The whole drawing skips the frames the window skips (a still picture), so that both
      // drawers keep their pictures in step: a drawer that drew a frame more makes a kept
      // picture a frame sooner, a pixel or two off a fresh drawing.
      const engine::Scene* overlay = engine::Overlay::shown();
      if (!drawer.Unchanged(engine::SceneManager::active(), overlay)) {
        drawer.Draw(engine::SceneManager::active());
        if (overlay) drawer.DrawOverlay(*overlay);
        SDL_RenderFlush(whole.renderer);
      }
      if (!Same(shown, whole.surface, "the window, frame " + std::to_string(i), {})) break;
    }
    EXPECT_LT(app.framesPresented(), 240) << "a still picture is not presented again";
  }
  ::unsetenv("SDL_VIDEODRIVER");
}

}  // namespace
