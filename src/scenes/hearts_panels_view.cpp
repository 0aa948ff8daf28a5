// The lock's hearts, its start button, the failure and results panels with the leaderboard,
// and the controller of the lock's panels (GameManager::menuAnimator).

#include <functional>
#include <string>

#include "core/game_manager.h"
#include "core/heart_animation.h"
#include "platform/engine/animator.h"
#include "scenes/anim.h"
#include "scenes/art.h"
#include "scenes/feedback.h"
#include "scenes/game_scene_parts.h"
#include "screens/menu_manager.h"

namespace scenes {
namespace {

using anim::AnimProperty;
using engine::GameObject;
using engine::Image;
using engine::Vec2;
namespace pal = art::palette;

constexpr Vec2 kHeartSize{116, 104};
constexpr float kHeartsY = -470;

// Each heart: an empty slot with the red heart over it. "Damage" breaks the red heart away,
// "Revive" fills it back in and, at the end, hands over to the next heart.
void HeartAnimator(GameSceneParts& p, GameObject* heart, GameObject* fill, int index) {
  auto* a = heart->AddComponent<engine::Animator>();
  a->AddParameter("Damage", engine::ParamKind::Trigger);
  a->AddParameter("Revive", engine::ParamKind::Trigger);

  anim::Clip full("Full", 0.05f);
  full.Track(fill, AnimProperty::Scale, {{0, 1}})
      .Track(fill, AnimProperty::ImageAlpha, {{0, 1}})
      .Track(heart, AnimProperty::Rotation, {{0, 0}});
  anim::Clip broken("Broken", 0.42f);
  broken.Track(fill, AnimProperty::Scale, {{0, 1}, {0.12f, 1.3f}, {0.42f, 0.2f}})
      .Track(fill, AnimProperty::ImageAlpha, {{0.08f, 1}, {0.4f, 0}})
      .Track(heart, AnimProperty::Rotation,
             {{0, 0}, {0.08f, -14}, {0.18f, 11}, {0.28f, -6}, {0.4f, 0}});
  anim::Clip refill("Refill", 0.3f);
  refill.Track(fill, AnimProperty::Scale, {{0, 0.2f}, {0.2f, 1.22f}, {0.3f, 1}})
      .Track(fill, AnimProperty::ImageAlpha, {{0, 0.2f}, {0.12f, 1}})
      .Track(heart, AnimProperty::Rotation, {{0, 0}});
  HeartAnimation* link = heart->GetComponent<HeartAnimation>();
  refill.Event(0.3f, [link] { link->NextHeart(); });
  if (index == 0) {
    // The first heart of a refill closes the failure panel: the lock is back.
    GameManager* gm = p.gm;
    refill.Event(0, [gm] { gm->menuAnimator->SetTrigger("Reset"); });
  }

  int s_full = a->AddState("Full", full.clip);
  int s_broken = a->AddState("Broken", broken.clip);
  int s_refill = a->AddState("Refill", refill.clip);
  a->SetDefaultState(s_full);
  anim::Go(a, s_full, s_broken, {anim::Trigger("Damage")});
  anim::Go(a, s_refill, s_broken, {anim::Trigger("Damage")});
  anim::Go(a, s_broken, s_refill, {anim::Trigger("Revive")});
  // A heart that was never lost still passes the chain on.
  anim::Go(a, s_full, s_refill, {anim::Trigger("Revive")});
}

}  // namespace

void BuildHearts(GameSceneParts& p) {
  engine::Scene& s = *p.scene;
  p.heartsRow = art::Node(s, p.lockUi, "heartsRow", {0, kHeartsY}, {760, 130});
  p.gm->heart.clear();
  for (int i = 0; i < 5; ++i) {
    // Hidden until a lock is entered (GoToChest shows them).
    Image* slot =
        art::Shape(s, p.heartsRow, "heart[" + std::to_string(i) + "]", Image::Shape::Heart,
                   {150.0f * static_cast<float>(i - 2), 0}, kHeartSize, pal::kHeartEmpty);
    GameObject* heart = slot->gameObject();
    heart->SetActive(false);
    Image* fill = art::Shape(s, heart, art::Part(heart, "fill"), Image::Shape::Heart, {0, 0},
                             kHeartSize, pal::kHeart);
    fill->gradientTop = {1.0f, 0.48f, 0.55f, 1};
    art::Shape(s, fill->gameObject(), art::Part(heart, "shine"), Image::Shape::Ellipse, {-26, 20},
               {28, 18}, {1, 1, 1, 0.45f});
    heart->AddComponent<HeartAnimation>()->menuManager = p.mm;
    HeartAnimator(p, heart, fill->gameObject(), i);
    p.gm->heart.push_back(heart);
  }
}

void BuildStartButton(GameSceneParts& p) {
  GameManager* gm = p.gm;
  art::BuiltButton b = art::MakeButton(
      *p.scene, p.lockUi, "startChestButton", {0, -700}, {600, 160}, art::GoldButton(), "START", 68,
      [gm] { gm->StartGame(); }, 36);
  art::PlayIcon(*p.scene, b.root, art::Part(b.root, "icon"), {-170, 2}, 56, pal::kInk);
  gm->startChestButton = b.root;
  // Before START the lock can still be left: back to the menu, as the failure panel's Menu does.
  // It rides on the start button, so it is there exactly while START is.
  art::BuiltButton leave =
      art::MakeButton(*p.scene, b.root, "leaveChestButton", {-418, 0}, {190, 150},
                      art::SlateButton(), "Back", 44, [gm] { gm->GameOver(); });
  p.mm->leaveChestButton = leave.root;
}

// The leaderboard panel fits between the reward line and the chest's lid.
constexpr float kBoardY = 318;
constexpr float kBoardHeight = 360;
constexpr float kBoardRowStep = 52;
constexpr float kBoardTopRow = kBoardHeight / 2 - 58;

void BuildResultsPanel(GameSceneParts& p) {
  engine::Scene& s = *p.scene;
  GameManager* gm = p.gm;
  MenuManager* mm = p.mm;
  p.resultsPanel = art::Node(s, p.canvas, "resultsPanel", {0, 0}, engine::kReferenceSize, false);
  art::Group(p.resultsPanel);
  p.resultsContent =
      art::Node(s, p.resultsPanel, "resultsPanel/content", {0, 0}, engine::kReferenceSize);
  art::Group(p.resultsContent);
  GameObject* c = p.resultsContent;

  // Shown above the title when an endless run ends: the title is then its score.
  art::Label(s, c, "resultsPanel/scoreLabel", "Your score", {0, 774}, {240, 50}, 38, pal::kMuted)
      ->gameObject()
      ->SetActive(false);
  art::Label(s, c, "resultsPanel/titleShadow", "Unlocked!", {4, 694}, {1000, 130}, 104,
             {0.05f, 0.02f, 0.1f, 0.6f});
  art::Label(s, c, "resultsPanel/title", "Unlocked!", {0, 700}, {1000, 130}, 104, pal::kGold);
  art::Rounded(s, c, "resultsPanel/rewardBg", {0, 572}, {460, 112}, 56,
               {0.05f, 0.04f, 0.11f, 0.85f});
  art::CoinIcon(s, c, "resultsPanel/rewardCoin", {-150, 572}, 84);
  art::Label(s, c, "resultsPanel/plus", "+", {-80, 576}, {60, 100}, 64, pal::kGold);
  gm->rubysToWinDisplay = art::Label(s, c, "rubysToWinDisplay", "0", {60, 574}, {220, 100}, 70,
                                     pal::kCream, engine::Text::Align::Left);

  // The games service's rows for this chest; shown only when the player is signed in. Rows 1 to
  // 3 are the board's top; rows 4 to 6 carry their own ranks (the rows around the player once
  // they are past the top six), so a rule sets them apart.
  GameObject* board = art::Panel(s, c, "leaderboard", {0, kBoardY}, {840, kBoardHeight}, 36);
  board->SetActive(false);
  gm->leaderboardRank.clear();
  gm->leaderboardName.clear();
  gm->leaderboardValue.clear();
  art::Rounded(s, board, "leaderboard/rule", {0, kBoardTopRow - 2.5f * kBoardRowStep}, {740, 3},
               1.5f, {1, 1, 1, 0.12f});
  for (int r = 0; r < 6; ++r) {
    std::string i = "[";
    i.append(std::to_string(r)).append("]");
    float y = kBoardTopRow - kBoardRowStep * static_cast<float>(r);
    static constexpr const char* kTopRanks[] = {"1.", "2.", "3."};
    static constexpr const char* kRankNames[] = {"leaderboardRank[0]", "leaderboardRank[1]",
                                                 "leaderboardRank[2]"};
    if (r < 3) {
      art::Label(s, board, art::Part(board, kTopRanks[r]), kTopRanks[r], {-340, y}, {90, 56}, 38,
                 pal::kGold);
    } else {
      gm->leaderboardRank.push_back(
          art::Label(s, board, kRankNames[r - 3], "", {-340, y}, {110, 56}, 38, pal::kMuted));
    }
    gm->leaderboardName.push_back(art::Label(s, board, "leaderboardName" + i, "", {-40, y},
                                             {480, 56}, 38, pal::kCream,
                                             engine::Text::Align::Left));
    gm->leaderboardValue.push_back(art::Label(s, board, "leaderboardValue" + i, "", {300, y},
                                              {180, 56}, 38, pal::kCream,
                                              engine::Text::Align::Right));
    // Names and numbers of any length keep to their columns.
    for (std::vector<engine::Text*>* column :
         {&gm->leaderboardName, &gm->leaderboardValue, &gm->leaderboardRank})
      if (!column->empty()) column->back()->fitWidth = true;
  }
  gm->leaderboard = board;
  Image* spinner =
      art::Shape(s, board, "loadRotator", Image::Shape::Ring, {0, 0}, {96, 96}, pal::kGold);
  spinner->ringThickness = 0.22f;
  spinner->fillMethod = Image::FillMethod::Radial360;
  spinner->fillAmount = 0.72f;
  GameObject* rotator = spinner->gameObject();
  rotator->SetActive(false);
  auto* spin = rotator->AddComponent<engine::Animator>();
  anim::Clip turn("Spin", 1.0f, true);
  turn.Track(rotator, AnimProperty::Rotation, {{0, 0}, {1, -360}}, false);
  spin->SetDefaultState(spin->AddState("Spin", turn.clip));
  gm->loadRotator = rotator;

  art::MakeButton(s, c, "OpenChest", {0, -492}, {640, 160}, art::GoldButton(), "Open chest", 62,
                  [mm] { mm->OpenChest(); });
  // Shown by the win only while a rewarded video is ready.
  art::BuiltButton bonus = art::MakeButton(
      s, c, "getRubysBonusButton", {0, -668}, {640, 130}, art::VioletButton(), "Double coins", 50,
      [gm] { gm->ShowRewardBasedVideoAd(2); }, 40);
  art::PlayIcon(s, bonus.root, art::Part(bonus.root, "icon"), {-224, 2}, 44, pal::kCream);
  gm->getRubysBonusButton = bonus.root;
}

void BuildFailurePanel(GameSceneParts& p) {
  engine::Scene& s = *p.scene;
  GameManager* gm = p.gm;
  MenuManager* mm = p.mm;
  // Always active, shown and hidden by its opacity: the failure block of the game looks after the
  // revive button in the very frame the lock fails, before the panel has faded in. At opacity 0
  // it neither draws nor takes the pointer.
  p.failurePanel = art::Node(s, p.canvas, "failurePanel", {0, 0}, engine::kReferenceSize);
  art::Group(p.failurePanel, 0);
  art::Veil(s, p.failurePanel, "failurePanel/veil");
  GameObject* card = art::Panel(s, p.failurePanel, "failurePanel/card", {0, 70}, {860, 860});
  p.failureCard = card;
  art::PadlockIcon(s, card, "failurePanel/lock", {0, 430}, 120);
  art::Label(s, card, "failurePanel/title", "Lock jammed!", {0, 300}, {800, 100}, 76, pal::kGold);
  engine::Text* pins_label = art::Label(s, card, "failurePanel/pinsLabel", "pins left", {0, 210},
                                        {600, 60}, 44, pal::kMuted);
  gm->lockPreciseDisplay =
      art::Label(s, card, "lockPreciseDisplay", "0", {0, 112}, {500, 150}, 132, pal::kCream);
  auto* word = pins_label->gameObject()->AddComponent<feedback::PinWord>();
  word->count = gm->lockPreciseDisplay;
  word->one = "pin left";
  word->many = "pins left";

  art::BuiltButton revive = art::MakeButton(
      s, card, "getNewHeartsButton", {0, -50}, {660, 140}, art::VioletButton(), "Revive", 56,
      [gm] { gm->ShowRewardBasedVideoAd(1); }, 30);
  art::PlayIcon(s, revive.root, art::Part(revive.root, "icon"), {-150, 2}, 50, pal::kCream);
  art::HeartIcon(s, revive.root, art::Part(revive.root, "heart"), {200, 2}, 54);
  gm->getNewHeartsButton = revive.root;
  gm->repeatInfinit = art::MakeButton(s, card, "repeatInfinit", {0, -214}, {660, 140},
                                      art::GoldButton(), "Try again", 56, [mm] { mm->ResetGame(); })
                          .root;
  art::MakeButton(s, card, "GameOver", {0, -360}, {660, 118}, art::SlateButton(), "Menu", 50,
                  [gm] { gm->GameOver(); });
}

void BuildNewHeartsBanner(GameSceneParts& p) {
  engine::Scene& s = *p.scene;
  // Below the hearts, where the start button comes back once they are full.
  p.newHeartsBanner = art::Node(s, p.canvas, "newHeartsBanner", {0, -690}, {760, 150}, false);
  art::Group(p.newHeartsBanner, 0);
  art::Rounded(s, p.newHeartsBanner, "newHeartsBanner/shadow", {0, -12}, {760, 150}, 75,
               pal::kShadow);
  art::Rounded(s, p.newHeartsBanner, "newHeartsBanner/bg", {0, 0}, {760, 150}, 75,
               {0.42f, 0.24f, 0.80f, 1}, pal::kViolet);
  art::HeartIcon(s, p.newHeartsBanner, "newHeartsBanner/heart", {-272, 0}, 88);
  art::Label(s, p.newHeartsBanner, "newHeartsBanner/label", "Second chance!", {50, 2}, {560, 120},
             56, pal::kCream);
}

// What the panels say about how the lock ended, read from the game as each panel comes up.
std::function<void()> SayWhyTheLockFailed(GameSceneParts& p) {
  GameManager* gm = p.gm;
  engine::Scene* s = p.scene;
  engine::Text* title = s->Find("failurePanel/title")->GetComponent<engine::Text>();
  return [gm, title] {
    // The countdown reaching 0 is what takes the hearts on a time-out; a miss leaves time.
    bool time_out = gm->timeIsCountdown && gm->timeForChest <= 0;
    title->SetText(time_out ? "Time's up!" : "Out of hearts!");
  };
}

std::function<void()> SayHowTheLockWasWon(GameSceneParts& p) {
  GameManager* gm = p.gm;
  engine::Scene* s = p.scene;
  engine::Text* title = s->Find("resultsPanel/title")->GetComponent<engine::Text>();
  engine::Text* shadow = s->Find("resultsPanel/titleShadow")->GetComponent<engine::Text>();
  GameObject* score_label = s->Find("resultsPanel/scoreLabel");
  return [gm, title, shadow, score_label] {
    // An endless run is never unlocked: it ends by failing, and the pins it picked are its score.
    std::string text = "Unlocked!";
    if (gm->endlessRun) {
      text = std::to_string(gm->actualLockLife);
      text.append(gm->actualLockLife == 1 ? " pin" : " pins");
    }
    title->SetText(text);
    shadow->SetText(text);
    score_label->SetActive(gm->endlessRun);
  };
}

// The last pin: the padlock pops up over the hub and its shackle springs open; then the dial
// leaves. An endless run, which ends by failing, only clears the dial.
constexpr float kDialLeaves = 0.45f;
void SpringTheLock(GameSceneParts& p, anim::Clip& results) {
  engine::Scene* s = p.scene;
  GameObject* win = s->Find("dial/winLock");
  GameObject* padlock = s->Find("dial/winLock/padlock");
  GameObject* shackle = s->Find("dial/winLock/shackle");
  GameObject* sparks = s->Find("dial/winLock/sparks");
  GameManager* gm = p.gm;
  results.Show(win)
      .Track(win, AnimProperty::Scale, {{0, 0.6f}, {0.1f, 1.12f}, {0.18f, 1}})
      .Track(shackle, AnimProperty::PositionY, {{0, 20}, {0.14f, 20}, {0.22f, 58}, {0.3f, 52}})
      .Track(shackle, AnimProperty::Rotation, {{0.18f, 0}, {0.28f, 38}, {0.36f, 26}, {0.42f, 30}})
      .Show(sparks, 0.2f)
      .Event(0, [padlock, gm] { padlock->SetActive(!gm->endlessRun); });
}

// The lock's panels: the main menu gives way to the lock, the lock to the failure panel and
// back, or to the results.
void BuildLockAnimator(GameSceneParts& p) {
  p.menuAnimatorObject = art::Node(*p.scene, nullptr, "menuAnimator", {0, 0});
  auto* a = p.menuAnimatorObject->AddComponent<engine::Animator>();
  for (const char* t : {"Start", "Win", "Dead", "Reset"})
    a->AddParameter(t, engine::ParamKind::Trigger);

  anim::Clip menu("Menu", 0.05f);
  menu.Show(p.mainMenu)
      .Track(p.mainMenu, AnimProperty::GroupAlpha, {{0, 1}})
      .Track(p.mainMenu, AnimProperty::GroupBlocksRaycasts, {{0, 1}})
      .Hide(p.lockUi)
      .Hide(p.resultsPanel)
      .Track(p.failurePanel, AnimProperty::GroupAlpha, {{0, 0}});
  anim::Clip lock("Lock", 0.6f);
  // A panel on its way out takes no more presses: a quick second tap cannot enter twice. The
  // lock's screen fades in as it stands (nothing in it moves meanwhile), so that its fade is one
  // picture laid down again, not the screen drawn anew each frame of the camera's move.
  lock.Fade(p.mainMenu, 1, 0, 0, 0.25f)
      .Track(p.mainMenu, AnimProperty::GroupBlocksRaycasts, {{0, 0}})
      .HideAt(p.mainMenu, 0.25f)
      .Show(p.lockUi)
      .Fade(p.lockUi, 0, 1, 0.12f, 0.55f);
  MenuManager* mm = p.mm;
  anim::Clip dead("Dead", 0.4f);
  // As the card settles the timer shows the exact time that was left.
  dead.Fade(p.failurePanel, 0, 1, 0, 0.3f)
      .Track(p.failurePanel, AnimProperty::GroupBlocksRaycasts, {{0, 1}})
      .Track(p.failureCard, AnimProperty::Scale, {{0, 0.88f}, {0.4f, 1}})
      .Event(0.3f, [mm] { mm->SetTimerPrecise(); })
      .Event(0, SayWhyTheLockFailed(p));
  // The failure panel goes when the refill starts; the start button comes back at its end.
  anim::Clip unjam("Unjam", 0.3f);
  // Every new attempt may be revived again, even after a time-out took the button away.
  unjam.Fade(p.failurePanel, 1, 0, 0, 0.25f)
      .Track(p.failurePanel, AnimProperty::GroupBlocksRaycasts, {{0, 0}})
      .Show(p.gm->getNewHeartsButton, 0.25f)
      .Track(p.failureCard, AnimProperty::Scale, {{0, 1}, {0.25f, 0.94f}});
  anim::Clip results("Results", 1.1f);
  SpringTheLock(p, results);
  results.Fade(p.lockUi, 1, 0, kDialLeaves, kDialLeaves + 0.3f)
      .HideAt(p.lockUi, kDialLeaves + 0.3f)
      .Track(p.failurePanel, AnimProperty::GroupAlpha, {{0, 0}})
      .Show(p.resultsPanel, kDialLeaves + 0.25f)
      .Fade(p.resultsPanel, 0, 1, kDialLeaves + 0.25f, kDialLeaves + 0.6f)
      .Event(0, SayHowTheLockWasWon(p));

  int s_menu = a->AddState("Menu", menu.clip);
  int s_lock = a->AddState("Lock", lock.clip);
  int s_dead = a->AddState("Dead", dead.clip);
  int s_unjam = a->AddState("Unjam", unjam.clip);
  int s_results = a->AddState("Results", results.clip);
  a->SetDefaultState(s_menu);
  anim::Go(a, -1, s_results, {anim::Trigger("Win")});
  anim::Go(a, s_menu, s_lock, {anim::Trigger("Start")});
  anim::Go(a, s_lock, s_dead, {anim::Trigger("Dead")});
  anim::Go(a, s_unjam, s_dead, {anim::Trigger("Dead")});
  anim::Go(a, s_dead, s_unjam, {anim::Trigger("Reset")});
  p.gm->menuAnimator = a;
}

}  // namespace scenes
