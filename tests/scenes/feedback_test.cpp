// The feedback the scenes bind to the game's events, driven through the real scene headless:
// each effect must come up on its own event and not on the other.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "core/game_manager.h"
#include "platform/engine/animator.h"
#include "platform/engine/object.h"
#include "platform/engine/ui.h"
#include "screens/menu_manager.h"
#include "support/harness.h"

namespace {

using pinpick::test::Harness;

class FeedbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    h_.reset();  // one harness at a time
    h_ = std::make_unique<Harness>();
    h_->Frames(3);
  }
  Harness& h() { return *h_; }
  GameManager* gm() { return h_->gm(); }

  void EnterAndStart() {
    ASSERT_TRUE(h().Click("GoToChest"));
    h().Frames(60);
    ASSERT_TRUE(h().Click("startChestButton"));
    ASSERT_TRUE(gm()->playing());
  }
  bool Active(const std::string& name) {
    engine::GameObject* o = h().Find(name);
    EXPECT_NE(o, nullptr) << name;
    return o && o->activeInHierarchy();
  }
  std::string TextOf(const std::string& name) {
    engine::GameObject* o = h().Find(name);
    auto* t = o ? o->GetComponent<engine::Text>() : nullptr;
    EXPECT_NE(t, nullptr) << name;
    return t ? t->text : "";
  }

  std::unique_ptr<Harness> h_;
};

TEST_F(FeedbackTest, AHitBurstsAndPunchesTheCounterAMissFlashesRed) {
  EnterAndStart();
  ASSERT_TRUE(h().UntilInside());
  h().Tap();
  ASSERT_EQ(gm()->stat_lostHearts, 0);
  EXPECT_TRUE(Active("clickEffect[0]/hit"));
  EXPECT_FALSE(Active("clickEffect[0]/miss"));
  EXPECT_GT(gm()->lockLifeText->gameObject()->transform.localScale.x, 1.01f);

  // A tap outside the zone, a few frames on, where the needle cannot be inside it again.
  h().Frames(2);
  int hearts = gm()->life;
  gm()->PickTheLock(false);
  ASSERT_EQ(gm()->life, hearts - 1);
  EXPECT_TRUE(Active("clickEffect[1]/miss"));
  EXPECT_FALSE(Active("clickEffect[1]/hit"));

  // And back: the next hit is a hit again, not the miss remembered.
  h().Frames(30);
  ASSERT_TRUE(h().UntilInside());
  h().Tap();
  EXPECT_TRUE(Active("clickEffect[2]/hit"));
  EXPECT_FALSE(Active("clickEffect[2]/miss"));
}

TEST_F(FeedbackTest, ThePinLabelAgreesWithTheCount) {
  EnterAndStart();
  const int pins = gm()->actualLockLife;
  ASSERT_GE(pins, 3);
  EXPECT_EQ(TextOf("dial/pinsLabel"), "pins");
  for (int picked = 1; picked < pins; ++picked) {
    gm()->PickTheLock(true);
    h().Frames(1);
    EXPECT_EQ(TextOf("dial/pinsLabel"), pins - picked == 1 ? "pin" : "pins")
        << pins - picked << " left";
  }
}

TEST_F(FeedbackTest, TheFailurePanelSaysWhetherTimeOrHeartsRanOut) {
  struct Case {
    bool timeOut;
    const char* title;
  };
  for (const Case& c : {Case{false, "Out of hearts!"}, Case{true, "Time's up!"}}) {
    SCOPED_TRACE(c.title);
    SetUp();
    EnterAndStart();
    if (c.timeOut) {
      for (int i = 0; i < 20000 && !gm()->isDead; ++i) h().Frames(1);
    } else {
      for (int i = 0; i < 5; ++i) gm()->PickTheLock(false);
    }
    h().Frames(30);
    ASSERT_TRUE(gm()->isDead);
    EXPECT_EQ(TextOf("failurePanel/title"), c.title);
    // A time-out cannot be revived: the revive button's place says so instead of staying empty.
    EXPECT_EQ(Active("getNewHeartsButton"), !c.timeOut);
    EXPECT_EQ(Active("failurePanel/noRevive"), c.timeOut);
  }
}

TEST_F(FeedbackTest, AnEndlessRunShowsThePinsPickedAsItsScore) {
  struct Case {
    int picks;
    const char* title;
  };
  for (const Case& c : {Case{0, "0 pins"}, Case{1, "1 pin"}, Case{12, "12 pins"}}) {
    SetUp();
    gm()->chestBought[1] = true;
    gm()->chestType = 1;  // the infinity chest, as the selector would commit it
    gm()->CalculateChest();
    EnterAndStart();
    ASSERT_TRUE(gm()->endlessRun);
    for (int i = 0; i < c.picks; ++i) gm()->PickTheLock(true);
    for (int i = 0; i < 5; ++i) gm()->PickTheLock(false);
    h().Frames(60);
    EXPECT_EQ(TextOf("resultsPanel/title"), c.title);
    EXPECT_TRUE(Active("resultsPanel/scoreLabel"));
    // Nothing was unlocked: no padlock springs open.
    EXPECT_FALSE(h().Find("dial/winLock/padlock")->activeSelf());
  }
  // A lock that is really unlocked says so, with no score above it.
  SetUp();
  EnterAndStart();
  while (gm()->playing()) gm()->PickTheLock(true);
  h().Frames(60);
  EXPECT_EQ(TextOf("resultsPanel/title"), "Unlocked!");
  EXPECT_FALSE(Active("resultsPanel/scoreLabel"));
  EXPECT_TRUE(h().Find("dial/winLock/padlock")->activeSelf());
}

TEST_F(FeedbackTest, OnlyTheButtonTheLastWinBroughtWearsTheNewMark) {
  const std::string dir = pinpick::test::MakeTempDir("pinpick-newmark");
  for (int opened = 0; opened <= 4; ++opened) {
    h_.reset();
    {
      Harness first(Harness::Options{.dataDir = dir});
      first.Frames(2);
      first.gm()->stat_chestsOpened = opened;
      first.gm()->SaveGame();
    }
    h_ = std::make_unique<Harness>(Harness::Options{.dataDir = dir});
    h().Frames(60);  // past the fade up from black
    for (int i = 0; i < 3; ++i) {
      const std::string badge = "menuButton[" + std::to_string(i) + "]/new";
      EXPECT_EQ(Active(badge), opened == i + 1) << badge << " after " << opened << " chests";
    }
    // A short mark: gone again a few seconds on.
    h().Frames(600);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(Active("menuButton[" + std::to_string(i) + "]/new"));
  }
  h_.reset();
  std::filesystem::remove_all(dir);
}

TEST_F(FeedbackTest, TheSelectorMarksTheBrowsedChestAndTagsItLocked) {
  MenuManager* mm = gm()->menuManager;
  auto x_of = [&](const std::string& name) {
    engine::GameObject* o = h().Find(name);
    EXPECT_NE(o, nullptr) << name;
    return o ? o->transform.position().x : 0.0f;
  };
  mm->ChooseChest();  // opens on the chosen chest, the story chest of a new game
  h().Frames(40);
  EXPECT_FLOAT_EQ(x_of("chestMarker"), x_of("chestButton[0]"));
  EXPECT_FALSE(Active("buyButton"));
  const std::string story_line = TextOf("selectorPanel/chestLine");

  for (int type : {3, 1, 5}) {
    ASSERT_TRUE(h().Click("chestButton[" + std::to_string(type) + "]"));
    h().Frames(40);
    const std::string tile = "chestButton[" + std::to_string(type) + "]";
    EXPECT_FLOAT_EQ(x_of("chestMarker"), x_of(tile)) << tile;
    // Not owned: the tag on this tile's upper corner, not on another.
    ASSERT_TRUE(Active("buyButtonBackground[1]"));
    const float half_width = h().Find(tile)->transform.size.x / 2;
    EXPECT_GT(x_of("buyButtonBackground[1]"), x_of(tile)) << tile;
    EXPECT_LT(x_of("buyButtonBackground[1]"), x_of(tile) + half_width) << tile;
    EXPECT_GT(h().Find("buyButtonBackground[1]")->transform.position().y,
              h().Find(tile)->transform.position().y);
    EXPECT_NE(TextOf("selectorPanel/chestLine"), story_line) << tile;
  }
  // Closed and opened again: back on the chosen chest.
  mm->ChooseChest();
  h().Frames(40);
  mm->ChooseChest();
  h().Frames(40);
  EXPECT_FLOAT_EQ(x_of("chestMarker"), x_of("chestButton[0]"));
  EXPECT_EQ(TextOf("selectorPanel/chestLine"), story_line);
}

TEST_F(FeedbackTest, TheShackleSpringsBeforeTheDialLeavesAndTheFadeWaitsForTheCounter) {
  EnterAndStart();
  while (gm()->playing()) gm()->PickTheLock(true);
  // The padlock comes up over the hub while the dial is still there.
  bool sprang_with_dial = false;
  for (int i = 0; i < 120 && !Active("resultsPanel"); ++i) {
    h().Frames(1);
    sprang_with_dial |= Active("dial/winLock/padlock") && Active("lockUi");
  }
  EXPECT_TRUE(sprang_with_dial);
  ASSERT_TRUE(Active("resultsPanel"));
  h().Frames(20);
  EXPECT_FALSE(Active("lockUi"));

  ASSERT_TRUE(h().Click("OpenChest"));
  // Every coin that reaches the counter sparkles there; the fade starts only once the counter
  // shows its target, and the scene is reloaded after it.
  GameManager* won = gm();
  engine::Animator* menu = won->menuManager->animator;
  bool sparkled = false, faded = false;
  for (int i = 0; i < 3000 && gm() == won; ++i) {
    h().Frames(1);
    if (gm() != won) break;
    for (int k = 0; k < 6; ++k) sparkled |= Active("coinCounter/sparkles/" + std::to_string(k));
    if (!faded && menu->currentStateName() == "Fade") {
      faded = true;
      EXPECT_GE(won->rubysToDisplay, won->rubysToDisplayTarget);
      EXPECT_GT(won->rubysToDisplayTarget, 0);
    }
  }
  EXPECT_TRUE(sparkled);
  EXPECT_TRUE(faded);
  ASSERT_NE(gm(), won) << "the scene was not reloaded";
}

// The menu's idle motion plays while the menu is in front and stops under a card or a lock; at
// rest the world holds exactly still (the drawer redraws the world on any change, a sign of zero
// included).
TEST_F(FeedbackTest, TheMenuMovesOnlyInFrontAndRestsExactlyStill) {
  engine::GameObject* stand = h().Find("chestHolder/stand");
  engine::GameObject* play = h().Find("GoToChest");
  ASSERT_TRUE(stand && play);
  auto moves = [&](int frames) {
    const float y0 = stand->transform.localPosition.y, s0 = play->transform.localScale.x;
    bool moved = false;
    for (int i = 0; i < frames; ++i) {
      h().Frames(1);
      moved = moved || stand->transform.localPosition.y != y0 || play->transform.localScale.x != s0;
    }
    return moved;
  };
  auto rests_at_plus_zero = [&](int frames) {
    for (int i = 0; i < frames; ++i) {
      h().Frames(1);
      const float y = stand->transform.localPosition.y;
      if (y != 0 || std::signbit(y)) return false;
    }
    return true;
  };
  h().Frames(60);
  EXPECT_TRUE(moves(60)) << "on the menu";
  ASSERT_TRUE(h().Click("Settings"));
  h().Frames(30);
  EXPECT_TRUE(rests_at_plus_zero(200)) << "under the settings";
  EXPECT_EQ(play->transform.localScale.x, 1.0f);
  ASSERT_TRUE(h().Click("CloseSettings"));
  h().Frames(30);
  EXPECT_TRUE(moves(60)) << "back on the menu";
  EnterAndStart();
  h().Frames(30);
  EXPECT_TRUE(rests_at_plus_zero(200)) << "during a lock";
}

}  // namespace
