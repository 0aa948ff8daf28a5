// Every label a new player meets stays inside its rect's width: a word too long for its button
// runs over the button's edge, since only text with spaces wraps. The views are walked as a
// player reaches them, and each label is laid out by the drawer's own text cache at the
// reference size.

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "core/game_manager.h"
#include "platform/backend/render/text_cache.h"
#include "platform/engine/application.h"
#include "platform/engine/object.h"
#include "platform/engine/overlay.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui.h"
#include "support/harness.h"

namespace {

using pinpick::test::Harness;

class LabelsFitTest : public ::testing::Test {
 protected:
  ~LabelsFitTest() override {
    // The cache's textures go before their renderer does.
    cache_.Clear();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
  }

  // Every label shown now, in the scene and on the overlay, laid out at 1080 x 1920.
  void Check(const char* view) {
    SCOPED_TRACE(view);
    ASSERT_TRUE(cache_.ready()) << "no font";
    Check(*engine::SceneManager::active());
    if (engine::Overlay::get()) Check(*engine::Overlay::get());
  }

  void Check(const engine::Scene& scene) {
    for (const auto& o : scene.objects()) {
      const auto* label = o->GetComponent<engine::Text>();
      if (!label || label->text.empty() || !o->activeInHierarchy()) continue;
      const engine::Vec2 scale = o->transform.lossyScale();
      const float w = o->transform.size.x * scale.x, h = o->transform.size.y * scale.y;
      const int px = static_cast<int>(std::lround(label->fontSize * scale.y));
      const backend::PixelRect r =
          cache_.Place(label->text, px, label->align, 0, 0, w, h, nullptr, label->fitWidth);
      // A pixel of rounding at either edge.
      if (r.w > w + 1 && reported_.insert(o->name()).second)
        ADD_FAILURE() << o->name() << " '" << label->text << "' is " << r.w << " wide in " << w;
    }
  }

  SDL_Surface* surface_ = SDL_CreateRGBSurfaceWithFormat(0, 16, 16, 32, SDL_PIXELFORMAT_RGBA32);
  SDL_Renderer* renderer_ = surface_ ? SDL_CreateSoftwareRenderer(surface_) : nullptr;
  backend::TextCache cache_{renderer_};
  std::set<std::string> reported_;  // each label once
};

TEST_F(LabelsFitTest, EveryViewsLabelsFitTheirWidth) {
  {
    Harness::Options first;
    first.scene = 0;
    Harness loading(first);
    loading.Frames(60);
    Check("the consent panel");
  }
  Harness h;
  h.Frames(2);
  h.gm()->stat_chestsOpened = 3;
  h.gm()->jewels = 30;
  h.gm()->rubys = 5000;
  h.gm()->SaveGame();
  h.Reload();
  engine::Network::SetOverride(true, engine::NetworkReachability::ReachableViaLocalAreaNetwork);
  h.Frames(120);
  Check("the menu, a toast over it");

  ASSERT_TRUE(h.Click("Settings"));
  h.Frames(40);
  Check("the settings, signed in");
  ASSERT_TRUE(h.Click("OnClickAchievements"));
  h.Frames(40);
  Check("the achievements");
  ASSERT_TRUE(h.Click("achievementsClose"));
  ASSERT_TRUE(h.Click("OnClickLeaderboards"));
  h.Frames(40);
  Check("the leaderboards");
  ASSERT_TRUE(h.Click("leaderboardsClose"));
  ASSERT_TRUE(h.Click("googlePlayButtons[0]"));
  h.Frames(10);
  Check("the settings, signed out");
  ASSERT_TRUE(h.Click("googlePlayButtons[0]"));
  h.Frames(10);
  Check("the sign-in sheet");
  ASSERT_TRUE(h.Click("signInContinue"));
  ASSERT_TRUE(h.Click("CloseSettings"));

  ASSERT_TRUE(h.Click("menuButton[2]"));
  h.Frames(40);
  Check("the difficulty");
  ASSERT_TRUE(h.Click("ChooseDifficulty"));
  ASSERT_TRUE(h.Click("menuButton[0]"));
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(h.Click("chestButton[" + std::to_string(i) + "]"));
    h.Frames(40);
    Check("the selector");
  }
  ASSERT_TRUE(h.Click("ChooseChest"));
  ASSERT_TRUE(h.Click("menuButton[1]"));
  ASSERT_TRUE(h.Click("treeGrowButton"));
  h.Frames(120);
  Check("the tree");
  ASSERT_TRUE(h.Click("GotToTree"));

  ASSERT_TRUE(h.Click("GoToChest"));
  h.Frames(60);
  Check("the lock, ready");
  ASSERT_TRUE(h.Click("startChestButton"));
  h.Frames(20);
  Check("the lock, the hint");
  while (h.gm()->playing()) {
    h.gm()->PickTheLock(false);
    h.Frames(1);
  }
  h.Frames(90);
  Check("out of hearts");
  ASSERT_TRUE(h.Click("repeatInfinit"));
  h.Frames(200);
  ASSERT_TRUE(h.Click("startChestButton"));
  while (h.gm()->playing()) {
    h.gm()->PickTheLock(true);
    h.Frames(1);
  }
  h.Frames(90);
  Check("the results: a new best and the board");
  ASSERT_TRUE(h.Click("getRubysBonusButton"));
  h.Frames(60);
  Check("the video");
}

}  // namespace
