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
#include <algorithm>

#include "core/game_manager.h"
#include "platform/backend/render/scene_drawer.h"
#include "platform/engine/overlay.h"
#include "platform/engine/scene.h"
#include "screens/menu_manager.h"
#include "support/harness.h"

namespace {

using pinpick::test::Harness;

// A software renderer on a surface of its own, kept between frames as a window's pixels are.
struct Target {
  SDL_Surface* surface = nullptr;
  SDL_Renderer* renderer = nullptr;
  Target(int w, int h) {
    surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
  }
  ~Target() {
    if (renderer) SDL_DestroyRenderer(renderer);
    if (surface) SDL_FreeSurface(surface);
  }
  Target(const Target&) = delete;
  Target& operator=(const Target&) = delete;
};

// The two drawings of every frame, and how far they have been the same.
class SideBySide {
 public:
  SideBySide(int w, int h) : whole_(w, h), dirty_(w, h) { dirty_drawer_.set_dirty_regions(true); }
  bool ready() const { return whole_.renderer && dirty_.renderer; }

  // Draws the frame both ways; false (and a failure naming `where`) at the first that differs.
  bool Frame(const std::string& where) {
    for (auto* side : {&whole_, &dirty_}) {
      backend::SceneDrawer& d = side == &whole_ ? whole_drawer_ : dirty_drawer_;
      d.Draw(engine::SceneManager::active());
      if (const engine::Scene* overlay = engine::Overlay::shown()) d.DrawOverlay(*overlay);
      const auto& rr = d.Finish();
      if (side == &dirty_) last_ = rr;
      SDL_RenderFlush(side->renderer);
    }
    ++frames_;
    pixels_ += dirty_drawer_.stats().pixels;
    const SDL_Surface* a = whole_.surface;
    const SDL_Surface* b = dirty_.surface;
    long long differing = 0, inside = 0;
    int bx0 = 1 << 20, by0 = 1 << 20, bx1 = -1, by1 = -1;
    int fx = -1, fy = -1;
    for (int y = 0; y < a->h; ++y) {
      const auto* ra = static_cast<const std::uint32_t*>(a->pixels) + y * (a->pitch / 4);
      const auto* rb = static_cast<const std::uint32_t*>(b->pixels) + y * (b->pitch / 4);
      if (std::memcmp(ra, rb, static_cast<std::size_t>(a->w) * 4) == 0) continue;
      for (int x = 0; x < a->w; ++x) {
        if (ra[x] == rb[x]) continue;
        if (differing++ == 0) fx = x, fy = y;
        bool in = false;
        for (auto& r : last_) in |= x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
        inside += in;
        bx0 = std::min(bx0, x), by0 = std::min(by0, y), bx1 = std::max(bx1, x), by1 = std::max(by1, y);
      }
    }
    if (differing == 0) return true;
    ADD_FAILURE() << where << ", frame " << frames_ << ": " << differing
                  << " pixels differ, the first at (" << fx << ", " << fy << ")" << " inside " << inside << " box " << bx0 << "," << by0 << "-" << bx1 << "," << by1 << " regions " << last_.size();
    return false;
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

}  // namespace
