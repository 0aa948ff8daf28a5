// The games service as a player meets it: the real game scene on the local service, whose data is
// a real games.sqlite in the test's data folder.

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/games_backend.h"
#include "app/script.h"
#include "core/game_manager.h"
#include "platform/backend/local/local_games_service.h"
#include "platform/engine/application.h"
#include "platform/engine/input.h"
#include "platform/engine/log.h"
#include "platform/engine/notice.h"
#include "platform/engine/scene.h"
#include "platform/engine/text_field.h"
#include "platform/engine/ui.h"
#include "platform/service_faults.h"
#include "progression/level_arrays.h"
#include "scenes/service_screens.h"
#include "services/google_play_manager.h"
#include "services/gpgs_ids.h"
#include "services/save_system.h"
#include "support/harness.h"

namespace {

using backend::local::GamesStore;
using pinpick::test::Harness;

// Each test owns one running game in h_, and the accessors below reach through it, so they may be
// used only between a start and the reset.
class GamesServiceTest : public ::testing::Test {
 protected:
  // A start of the game; the network as the test says, set before the first frame.
  void Start(bool network = true, Harness::Options options = {}) {
    // The new harness is built before the old one in h_ is released. A test that starts the game
    // several times therefore resets h_ itself first.
    h_ = std::make_unique<Harness>(options);
    SetNetwork(network);
    // Four frames are enough for the silent sign-in to be answered and for the welcome achievement
    // to be unlocked.
    h_->Frames(4);
  }
  void SetNetwork(bool on) {
    engine::Network::SetOverride(true,
                                 on ? engine::NetworkReachability::ReachableViaLocalAreaNetwork
                                    : engine::NetworkReachability::NotReachable);
  }
  void TearDown() override { h_.reset(); }

  GameManager* gm() { return h_->gm(); }
  backend::local::LocalGamesService& client() { return h_->session().games().client(); }
  scenes::OverlayServiceScreens& screens() { return h_->session().games().screens(); }
  GamesStore& store() { return *client().store(); }
  bool signedIn() { return client().IsSignedIn(); }
  std::vector<std::string> unlocked() { return client().Inspect().achievements; }
  // Matches whole lines only; the notice checks further down look for a prefix instead.
  bool logged(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  // Both signs must agree: a strong green part in the first button's image, and the second
  // button's object active.
  bool ButtonIsOn() {
    auto* image = h_->Find("googlePlayButtons[0]")->GetComponent<engine::Image>();
    return image->color.g > 0.8f && h_->Find("googlePlayButtons[1]")->activeSelf();
  }
  // A failed ASSERT leaves only this helper, so callers that must stop wrap the call in
  // ASSERT_NO_FATAL_FAILURE.
  void OpenSettings() {
    ASSERT_TRUE(h_->Click("Settings"));
    h_->Frames(40);
  }

  std::unique_ptr<Harness> h_;
};

TEST_F(GamesServiceTest, FirstStartWithNetworkSignsInSilentlyAndUnlocksWelcome) {
  // Built by hand and not through Start, which runs four frames at once and would hide the state
  // after the first.
  h_ = std::make_unique<Harness>();
  SetNetwork(true);
  h_->Frames(1);
  // The answer comes in a later frame, never inside the call.
  EXPECT_FALSE(signedIn());
  h_->Frames(3);
  EXPECT_TRUE(signedIn());
  EXPECT_EQ(client().Inspect().player, "player");
  EXPECT_TRUE(gm()->wantGooglePlay);
  // The whole list is compared, so any further unlock would fail the test as well.
  EXPECT_EQ(unlocked(), std::vector<std::string>{GPGSIds::achievement_welcome});
  // The spelling is that of the game's own log line, and the match is exact.
  EXPECT_TRUE(logged(h_->LogLines(), "Archievement unlocked"));
  OpenSettings();
  EXPECT_TRUE(ButtonIsOn());
}

TEST_F(GamesServiceTest, AutomaticSignInNeedsNetworkAndNoStoredRefusal) {
  struct Case {
    const char* what;
    bool network;
    int save;  // -1 no save, else the stored wantGooglePlay
    bool signedIn;
  };
  for (const Case& c : {Case{"no network", false, -1, false}, Case{"stored false", true, 0, false},
                        Case{"stored true", true, 1, true}}) {
    SCOPED_TRACE(c.what);
    std::string dir = pinpick::test::MakeTempDir();
    // The first game lives only in this block. It is gone before Start opens the same folder, so
    // the second one finds nothing but what was saved.
    if (c.save >= 0) {
      Harness::Options o;
      o.dataDir = dir;
      Harness first(o);
      first.Frames(2);
      // Set after the frames, so that whatever the start did to the wish is overwritten before it
      // is saved.
      first.gm()->wantGooglePlay = c.save == 1;
      first.gm()->SaveGame();
    }
    Harness::Options o;
    o.dataDir = dir;
    Start(c.network, o);
    EXPECT_EQ(signedIn(), c.signedIn);
    // The welcome achievement comes with the sign-in, so the list is empty exactly when nobody is
    // signed in.
    EXPECT_EQ(unlocked().empty(), !c.signedIn);
    // The game is shut down before its data folder is deleted under it.
    h_.reset();
    std::filesystem::remove_all(dir);
  }
}

TEST_F(GamesServiceTest, TheButtonSignsOutThenOpensTheSheetWhereCancelFails) {
  Start();
  ASSERT_TRUE(signedIn());
  ASSERT_NO_FATAL_FAILURE(OpenSettings());
  // Takes the save's raw bytes before the click, so that any write with a different content shows
  // up below.
  const std::string save_before = [&] {
    std::ifstream f(h_->savePath(), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }();

  ASSERT_TRUE(h_->Click("googlePlayButtons[0]"));
  // No frame runs in between: signing out takes effect inside the click, unlike signing in, whose
  // answer needs later frames.
  EXPECT_FALSE(signedIn());
  EXPECT_FALSE(gm()->wantGooglePlay);
  EXPECT_FALSE(ButtonIsOn());
  std::ifstream f(h_->savePath(), std::ios::binary);
  std::stringstream now;
  now << f.rdbuf();
  EXPECT_EQ(now.str(), save_before) << "signing out saves nothing";

  // Pressed again: an interactive attempt, on the service's sheet.
  ASSERT_TRUE(h_->Click("googlePlayButtons[0]"));
  h_->Frames(2);
  EXPECT_EQ(screens().open(), "signIn");
  EXPECT_FALSE(h_->Find("googlePlayButtons[0]") == nullptr);
  EXPECT_NE(h_->TryClick("googlePlayButtons[0]"), "") << "the sheet takes every press";
  ASSERT_TRUE(h_->Click("signInCancel"));
  h_->Frames(2);
  EXPECT_EQ(screens().open(), "");
  EXPECT_FALSE(signedIn());
  EXPECT_FALSE(gm()->wantGooglePlay);

  // A name of one's own: typing replaces the suggested one, Escape would cancel, Continue signs in.
  ASSERT_TRUE(h_->Click("googlePlayButtons[0]"));
  h_->Frames(2);
  // The first piece replaces the suggested name and the second is appended to it. If each Type
  // replaced the text, only the second piece would be left.
  h_->session().Type("Mara");
  h_->session().Type(" Weber");
  auto* field = h_->Find("signInName")->GetComponent<engine::TextField>();
  EXPECT_EQ(field->text(), "Mara Weber");
  ASSERT_TRUE(h_->Click("signInContinue"));
  h_->Frames(3);
  EXPECT_TRUE(signedIn());
  EXPECT_EQ(client().Inspect().player, "Mara Weber");
  EXPECT_TRUE(gm()->wantGooglePlay);
  EXPECT_TRUE(ButtonIsOn());
  // This is a new player with a list of its own, so the welcome achievement is unlocked again and
  // stands alone.
  EXPECT_EQ(unlocked(), std::vector<std::string>{GPGSIds::achievement_welcome});

  // Escape on the sheet is a cancel as well.
  ASSERT_TRUE(h_->Click("googlePlayButtons[0]"));  // out
  // The second click can follow at once because the first has already signed the player out; it
  // therefore opens the sheet and does not sign out again.
  ASSERT_TRUE(h_->Click("googlePlayButtons[0]"));  // the sheet
  h_->Frames(2);
  ASSERT_EQ(screens().open(), "signIn");
  engine::Input::FeedKey(engine::Input::Key::Escape);
  h_->Frames(3);
  EXPECT_EQ(screens().open(), "");
  EXPECT_FALSE(signedIn());
}

// The sheet's field keeps the rule for names, however the bytes come: a 25th character is not
// taken in part, and bytes that make no character are not taken at all.
TEST_F(GamesServiceTest, TheSheetTakesOnlyWholeValidCharactersUpToTheLimit) {
  Start();
  ASSERT_TRUE(signedIn());
  const std::string e = "\xc3\xa9";  // é
  std::string twenty_four;
  for (int i = 0; i < 24; ++i) twenty_four += e;
  struct Case {
    const char* what;
    std::vector<std::string> typed;
    std::string kept;
  };
  const Case cases[] = {
      {"a 25th é", {twenty_four, e}, twenty_four},
      {"3,000 continuation bytes", {std::string(3000, '\x80')}, ""},
      {"a lone lead byte after a name", {"Mara", "\xc3"}, "Mara"},
      {"a control byte inside", {"Ma\x1b[2Jra"}, "Ma[2Jra"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    client().SignOut();
    client().Authenticate(false, nullptr);
    h_->Frames(2);
    ASSERT_EQ(screens().open(), "signIn");
    auto* field = h_->Find("signInName")->GetComponent<engine::TextField>();
    ASSERT_TRUE(h_->session().Key("backspace"));  // the suggested name goes
    for (const std::string& t : c.typed) h_->session().Type(t);
    h_->Frames(1);  // Continue follows the field a frame later
    EXPECT_EQ(field->text(), c.kept);
    if (c.kept.empty()) {
      ASSERT_TRUE(h_->Click("signInCancel"));
      continue;
    }
    ASSERT_TRUE(h_->Click("signInContinue"));
    h_->Frames(3);
    EXPECT_EQ(client().Inspect().player, c.kept) << "the store holds the name as it was kept";
  }
  // And the store itself keeps no name that breaks the rule, whoever hands it one.
  for (const std::string& bad : {std::string("\xc3"), std::string("a\nb"), twenty_four + e})
    EXPECT_EQ(store().EnsurePlayer(bad).status, GamesStore::Status::kBadName);
}

TEST_F(GamesServiceTest, ASignedOutPlayerIsNotSignedInSilentlyAtTheNextStart) {
  Start();
  ASSERT_TRUE(signedIn());
  // The same call serves both ways: with a player signed in it signs out.
  gm()->SignIn();  // out
  h_->Frames(2);
  gm()->SaveGame();
  // The save says "don't": to see the service's own memory of it, the save must not stop it.
  gm()->wantGooglePlay = true;
  gm()->SaveGame();
  h_->Reload();
  h_->Frames(4);
  // The save now holds the same wish as the "stored true" case above, which does sign in. The only
  // difference is the earlier sign-out, so the refusal must come from what the service remembers.
  EXPECT_FALSE(signedIn());
  EXPECT_FALSE(gm()->wantGooglePlay) << "a failed silent attempt clears the wish";
}

TEST_F(GamesServiceTest, ScreensOpenFromTheSettingsOnlyWhenSignedInAndClose) {
  Start();
  ASSERT_NO_FATAL_FAILURE(OpenSettings());
  for (const char* which : {"achievements", "leaderboards"}) {
    SCOPED_TRACE(which);
    bool boards = std::string(which) == "leaderboards";
    ASSERT_TRUE(h_->Click(boards ? "OnClickLeaderboards" : "OnClickAchievements"));
    h_->Frames(2);
    EXPECT_EQ(screens().open(), which);
    ASSERT_TRUE(h_->Click(boards ? "leaderboardsClose" : "achievementsClose"));
    // The close button works inside the click, while Escape below is only fed in and needs a frame
    // to be handled.
    EXPECT_EQ(screens().open(), "");
    ASSERT_TRUE(h_->Click(boards ? "OnClickLeaderboards" : "OnClickAchievements"));
    h_->Frames(2);
    engine::Input::FeedKey(engine::Input::Key::Escape);
    h_->Frames(1);
    EXPECT_EQ(screens().open(), "");
  }
  // Signed out, the buttons are hidden and the operations do nothing.
  gm()->SignIn();
  // Called directly, since hidden buttons cannot be clicked; this shows that the operations
  // themselves check for a signed-in player.
  gm()->OnClickAchievements();
  gm()->OnClickLeaderboards();
  h_->Frames(3);
  EXPECT_EQ(screens().open(), "");
}

TEST_F(GamesServiceTest, AchievementRulesUnlockInTheirOrder) {
  Start();
  ASSERT_TRUE(signedIn());
  const auto& stages = gm()->levelArrays->treeStageLevel;
  // Gives the first level whose tree stage is the one asked for. A stage that is not in the array
  // would give the array's size, which is no valid level, so cases may only name stages that
  // occur.
  auto level_of_stage = [&](int stage) {
    return static_cast<int>(std::find(stages.begin(), stages.end(), stage) - stages.begin());
  };
  struct Case {
    const char* what;
    int rubys, stage, chests;
    std::vector<std::string> unlocks;
  };
  // The first case sits just under two limits, 1000 coins and 10 chests, and unlocks nothing. The
  // expected lists are also in order: tree stages unlock from the highest down (3, 2, 1), chest
  // counts from the lowest up (10, then 25).
  const Case cases[] = {
      {"999 coins, no stage", 999, 0, 9, {}},
      {"1000 coins", 1000, 0, 0, {GPGSIds::achievement_ruby_rain}},
      {"tree stage 3",
       0,
       3,
       0,
       {GPGSIds::achievement_tree_level_3, GPGSIds::achievement_tree_level_2,
        GPGSIds::achievement_tree_level_1}},
      {"25 chests opened", 0, 0, 25, {GPGSIds::achievement_10, GPGSIds::achievement_25}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case on a player of its own, so that only its unlocks are listed.
    client().SignOut();
    // Signs in through the client with no callback, past the game's own sign-in. That is why the
    // expected lists do not hold the welcome achievement.
    client().Authenticate(false, nullptr);
    h_->Frames(2);
    ASSERT_EQ(screens().open(), "signIn");
    auto* field = h_->Find("signInName")->GetComponent<engine::TextField>();
    // The case's text serves as the player's name, which keeps the players distinct. SetText puts
    // in the whole name, whatever was suggested.
    field->SetText(c.what);
    ASSERT_TRUE(h_->Click("signInContinue"));
    h_->Frames(2);
    gm()->rubys = c.rubys;
    // Stage 0 means no stage reached and is set as level 0 without a search.
    gm()->treeLevel = c.stage == 0 ? 0 : level_of_stage(c.stage);
    gm()->stat_chestsOpened = c.chests;
    h_->LogLines();
    gm()->Achievement();
    h_->Frames(4);
    EXPECT_EQ(unlocked(), c.unlocks);
  }
}

// Other players' best scores on the board of the infinity chest at difficulty 3.
void Seed(GamesStore& store, const std::vector<std::pair<std::string, int>>& scores) {
  for (const auto& [name, score] : scores) {
    // Written straight to the store, so these players exist without ever signing in and the
    // signed-in player stays the same.
    auto p = store.EnsurePlayer(name);
    ASSERT_TRUE(p.ok());
    ASSERT_TRUE(
        store.ReportScore(p.value.userId, GPGSIds::leaderboard_infinity_chest__3, score).ok());
  }
}

std::vector<std::string> Texts(const std::vector<engine::Text*>& labels) {
  std::vector<std::string> out;
  // Empty labels are kept, so a comparison also checks how many labels there are and which of them
  // stay blank.
  for (const engine::Text* t : labels) out.push_back(t->text);
  return out;
}

TEST_F(GamesServiceTest, PanelShowsTheTopSixOrTheTopThreeAndThePlayersNeighbours) {
  using V = std::vector<std::string>;
  // The panel has six rows of values and names, but only the last three carry a rank label, so
  // ranks holds three texts.
  struct Case {
    const char* what;
    int playerScore;  // < 0: none
    V values, names, ranks;
  };
  const std::vector<std::pair<std::string, int>> others = {
      {"Mara", 50}, {"Jonas", 40}, {"Lea", 30}, {"Tobi", 20}, {"Ines", 5}, {"Kemal", 4}};
  // With 10 points the player is fifth among 50, 40, 30, 20, 10, 5, 4, and the top six already
  // include both neighbours. With no score the last row is a placeholder: the top three, then
  // ranks 4 and 5, then "You" with dashes, and the score of 4 is not shown.
  const Case cases[] = {
      {"rank 5", 10, V{"50", "40", "30", "20", "10", "5"},
       V{"Mara", "Jonas", "Lea", "Tobi", "player", "Ines"}, V{"4.", "5.", "6."}},
      {"rank 6", 15, V{}, V{}, V{}},  // filled below: one more player above
      {"no score", -1, V{"50", "40", "30", "20", "5", "-"},
       V{"Mara", "Jonas", "Lea", "Tobi", "Ines", "You"}, V{"4.", "5.", "-"}},
  };
  // Taken by value because the "rank 6" case is completed inside the loop.
  for (Case c : cases) {
    SCOPED_TRACE(c.what);
    Start();
    ASSERT_TRUE(signedIn());
    auto seeded = others;
    if (std::string(c.what) == "rank 6") {
      // Now the order is 50, 40, 30, 20, 18, 15, 5, 4 and the player's 15 is sixth. The panel
      // shows the top three, then ranks 5 to 7 (18, 15, 5), and leaves out the 20 at rank 4.
      seeded.push_back({"Sofia", 18});
      c.values = V{"50", "40", "30", "18", "15", "5"};
      c.names = V{"Mara", "Jonas", "Lea", "Sofia", "player", "Ines"};
      c.ranks = V{"5.", "6.", "7."};
    }
    ASSERT_NO_FATAL_FAILURE(Seed(store(), seeded));
    if (c.playerScore >= 0) {
      // The player's own score goes through the game and the service, so it needs frames before it
      // is stored; the seeded ones do not.
      gm()->ReportScore(c.playerScore, GPGSIds::leaderboard_infinity_chest__3);
      h_->Frames(3);
    }
    // Switched on by hand, so that finding it off at the end proves that the load hid it.
    gm()->loadRotator->SetActive(true);
    GooglePlayManager::Instance->LoadScores(1, 3);
    // The panel is shown within the call itself; its texts follow in the frames below.
    EXPECT_TRUE(gm()->leaderboard->activeSelf());
    h_->Frames(8);
    EXPECT_EQ(Texts(gm()->leaderboardValue), c.values);
    EXPECT_EQ(Texts(gm()->leaderboardName), c.names);
    EXPECT_EQ(Texts(gm()->leaderboardRank), c.ranks);
    EXPECT_FALSE(gm()->loadRotator->activeSelf());
    h_.reset();
  }
}

TEST_F(GamesServiceTest, ALoadStillOnItsWayWhenTheSceneReloadsFillsNothingOfTheNewScene) {
  Start();
  ASSERT_TRUE(signedIn());
  ASSERT_NO_FATAL_FAILURE(Seed(store(), {{"Mara", 9}}));
  GooglePlayManager::Instance->LoadScores(1, 3);
  // No frame runs between the request and the reload, so none of the answers can have arrived in
  // the old scene.
  engine::SceneManager::LoadScene(1);  // the fade's reload, with the answers still to come
  h_->Frames(10);
  ASSERT_NE(gm(), nullptr);
  // The labels are those of the new scene, and a late answer written into them would show here.
  EXPECT_EQ(Texts(gm()->leaderboardValue), std::vector<std::string>(6, ""));
  EXPECT_EQ(Texts(gm()->leaderboardName), std::vector<std::string>(6, ""));
}

TEST_F(GamesServiceTest, FailedRequestsCompleteAsFailuresAndAnEmptyLoadStillHidesTheSpinner) {
  Start();
  ASSERT_TRUE(signedIn());
  platform::ServiceFaults::Arm("score");
  platform::ServiceFaults::Arm("achievement");
  // Empties the log: LogLines hands out what was written since it was last asked, so the
  // comparison below sees only the two lines of these requests.
  h_->LogLines();
  gm()->ReportScore(7, GPGSIds::leaderboard_normal_chest);
  gm()->UnlockAchievement(GPGSIds::achievement_ruby_rain);
  h_->Frames(3);
  // The lines are written whatever the service answered.
  EXPECT_EQ(h_->LogLines(), (std::vector<std::string>{"Score reported", "Archievement unlocked"}));
  EXPECT_EQ(unlocked(), std::vector<std::string>{GPGSIds::achievement_welcome});
  EXPECT_TRUE(client().Inspect().boards.front().second.empty());

  for (const char* kind : {"scores-page", "profiles"}) {
    SCOPED_TRACE(kind);
    platform::ServiceFaults::Arm(kind);
    // One arming fails one request. Pages are armed twice so that a second page request of the
    // same load fails as well.
    if (std::string(kind) == "scores-page") platform::ServiceFaults::Arm(kind);
    gm()->loadRotator->SetActive(true);
    GooglePlayManager::Instance->LoadScores(0, 0);
    h_->Frames(8);
    EXPECT_FALSE(gm()->loadRotator->activeSelf());
  }
}

TEST(GamesServiceChoiceTest, TheBoardShownForEachChest) {
  struct Case {
    int chestType, difficulty;
    const char* board;
    bool shown;
  };
  // Chest type 1 has boards for difficulties 0 to 9; 10 and -1 lie just outside and fall back to
  // the normal board. Type 3 also gets the normal board's identifier, but with shown set to false.
  for (const Case& c : {Case{0, 7, GPGSIds::leaderboard_normal_chest, true},
                        Case{1, 0, GPGSIds::leaderboard_infinity_chest__0, true},
                        Case{1, 9, GPGSIds::leaderboard_infinity_chest__9, true},
                        Case{1, 10, GPGSIds::leaderboard_normal_chest, true},
                        Case{1, -1, GPGSIds::leaderboard_normal_chest, true},
                        Case{3, 2, GPGSIds::leaderboard_normal_chest, false}}) {
    SCOPED_TRACE(std::to_string(c.chestType) + "/" + std::to_string(c.difficulty));
    // Starts as the opposite of what is expected, so a call that never writes the flag fails.
    bool shown = !c.shown;
    EXPECT_STREQ(GooglePlayManager::DisplayedLeaderboard(c.chestType, c.difficulty, &shown),
                 c.board);
    EXPECT_EQ(shown, c.shown);
  }
  // Nothing is reported for a difficulty without a board.
  EXPECT_EQ(InfinityLeaderboard(10), nullptr);
}

TEST_F(GamesServiceTest, AnEndlessWinReportsTheScoreAndFillsThePanel) {
  Start();
  ASSERT_TRUE(signedIn());
  ASSERT_NO_FATAL_FAILURE(Seed(store(), {{"Mara", 9}}));
  gm()->chestType = 1;
  gm()->chestBought[1] = true;
  gm()->difficultyLevel = 3;
  // Comes after the type, the purchase and the difficulty are set, since the chest has to be
  // worked out from them.
  gm()->CalculateChest();
  ASSERT_TRUE(h_->Click("GoToChest"));
  h_->Frames(60);
  ASSERT_TRUE(h_->Click("startChestButton"));
  // Two hits on purpose, then only misses: the two hits are the score of 2 expected on the board.
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(h_->UntilInside(3000));
    h_->Tap();
  }
  h_->LogLines();
  // Each tap waits until the needle has left the zone, so it misses. The limit of 60 only keeps
  // the test from hanging if the game never ends.
  for (int i = 0; i < 60 && gm()->playing(); ++i) {
    while (gm()->NeedleInsideFirstZone()) h_->Frames(1);
    h_->Tap();
  }
  ASSERT_FALSE(gm()->playing());
  ASSERT_EQ(gm()->actualLockLife, 2);
  // Checked before any further frame, while the answers are still to come; eight frames later it
  // must be off.
  EXPECT_TRUE(gm()->loadRotator->activeSelf());
  h_->Frames(8);
  EXPECT_TRUE(logged(h_->LogLines(), "Score reported"));
  EXPECT_TRUE(gm()->leaderboard->activeSelf());
  EXPECT_FALSE(gm()->loadRotator->activeSelf());
  EXPECT_EQ(Texts(gm()->leaderboardName),
            (std::vector<std::string>{"Mara", "player", "", "", "", ""}));
  EXPECT_EQ(Texts(gm()->leaderboardValue), (std::vector<std::string>{"9", "2", "", "", "", ""}));
}

TEST_F(GamesServiceTest, AFileThatIsNotADatabaseIsMovedAsideAndABusyOneIsLeftAlone) {
  // Not a database: kept aside, a new one made, the player told, the service on.
  {
    std::string dir = pinpick::test::MakeTempDir();
    // The unnamed stream is closed at the end of this statement, so the text is on disk before the
    // game opens the file.
    std::ofstream(dir + "/games.sqlite") << "these are not the tables you are looking for";
    Harness::Options o;
    o.dataDir = dir;
    Start(true, o);
    EXPECT_TRUE(signedIn());
    EXPECT_EQ(store().outcome().kind, GamesStore::OpenOutcome::Kind::kReplaced);
    std::vector<std::string> log = engine::Log::Lines();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) {
      // Searching backwards from position 0 can only match at the start, so this is a prefix test
      // and the rest of the notice may vary.
      return l.rfind("Notice: Your games data could not be read", 0) == 0;
    }));
    // The player's file must survive byte for byte under its new name, not merely be replaced.
    std::ifstream aside(store().outcome().movedTo);
    std::string kept((std::istreambuf_iterator<char>(aside)), {});
    EXPECT_EQ(kept, "these are not the tables you are looking for");
    h_.reset();
    std::filesystem::remove_all(dir);
  }
  // Held by another program: left as it is, the game plays without the service, the player told.
  {
    std::string dir = pinpick::test::MakeTempDir();
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((dir + "/games.sqlite").c_str(), &other), SQLITE_OK);
    // The table is committed on its own first; the transaction opened after it is left open and
    // keeps the file locked for every other connection while the game starts.
    ASSERT_EQ(
        sqlite3_exec(other, "CREATE TABLE mine (x); BEGIN EXCLUSIVE; INSERT INTO mine VALUES (1);",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    Harness::Options o;
    o.dataDir = dir;
    Start(true, o);
    EXPECT_FALSE(signedIn());
    EXPECT_FALSE(gm()->wantGooglePlay);
    EXPECT_EQ(store().outcome().kind, GamesStore::OpenOutcome::Kind::kUnavailable);
    std::vector<std::string> log = engine::Log::Lines();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) {
      return l.rfind("Notice: Achievements and leaderboards are off this time", 0) == 0;
    }));
    // Ends the transaction and closes the connection before the files are counted, because
    // SQLite's rollback journal would otherwise lie beside the database and be counted too.
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dir))
      files.push_back(e.path().filename());
    EXPECT_EQ(std::count(files.begin(), files.end(), "games.sqlite"), 1);
    // Allows for exactly the database, plus the save if the game has written one; a copy moved
    // aside would make one more.
    EXPECT_EQ(files.size(), 1u + std::count(files.begin(), files.end(), "save.state"))
        << "nothing moved aside";
    h_.reset();
    std::filesystem::remove_all(dir);
  }
}

// A process killed at any moment of a stream of score reports leaves a sound database whose best
// score is at least the last report that was confirmed.
TEST(GamesStoreKillTest, KilledDuringScoreReportsLeavesASoundDatabase) {
  const std::string dir = pinpick::test::MakeTempDir();
  const GamesStore::Catalogue catalogue{{GPGSIds::achievement_welcome},
                                        {GPGSIds::leaderboard_normal_chest}};
  // Kept across the rounds, which share one folder: each round goes on with the database that the
  // previous kill left behind.
  std::int64_t confirmed = 0;
  for (int round = 0; round < 5; ++round) {
    int pipefd[2];
    ASSERT_EQ(pipe(pipefd), 0);
    // No store is open in the parent at this point, since the one below ends with each round; an
    // SQLite connection must not be carried across a fork.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(pipefd[0]);
      GamesStore store(dir, catalogue);
      auto p = store.EnsurePlayer("player");
      // Starts above the best score so far, so every report is a new best. The loop has no end of
      // its own: the child leaves through _exit or is killed.
      for (std::int64_t score = confirmed + 1;; ++score) {
        // _exit skips destructors and the test framework's own exit work, which belong to the
        // parent. The codes 3 and 4 tell a failed report from a failed write in the message below.
        if (!store.ReportScore(p.value.userId, GPGSIds::leaderboard_normal_chest, score).ok())
          _exit(3);
        // Sent only after the store has accepted the score, so whatever the parent reads counts as
        // confirmed.
        if (write(pipefd[1], &score, sizeof score) != sizeof score) _exit(4);
      }
    }
    // With the parent's copy of the write end closed, read returns 0 if the child dies early,
    // instead of blocking for ever.
    close(pipefd[1]);
    // Let some reports through, then kill it wherever it is.
    std::int64_t score = 0;
    // Waits for 20, 27, 34, 41 and 48 reports in the five rounds, so the kill falls at a different
    // point each time.
    for (int n = 0; n < 20 + 7 * round; ++n)
      if (read(pipefd[0], &score, sizeof score) == sizeof score)
        confirmed = std::max(confirmed, score);
    kill(child, SIGKILL);
    int status = 0;
    // Waits until the child is really gone, and its file locks with it, before the database is
    // opened again.
    waitpid(child, &status, 0);
    close(pipefd[0]);
    EXPECT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself: " << status;

    GamesStore store(dir, catalogue);
    // It must be kOpened: a database that was moved aside and made anew would also open, but would
    // have lost the scores.
    ASSERT_EQ(store.outcome().kind, GamesStore::OpenOutcome::Kind::kOpened)
        << store.outcome().reason;
    auto p = store.EnsurePlayer("player");
    auto page = store.LoadScores(GPGSIds::leaderboard_normal_chest, p.value.userId,
                                 GamesStore::PageStart::kTopScores, 10);
    ASSERT_TRUE(page.ok());
    ASSERT_EQ(page.value.entries.size(), 1u);
    // May be more than confirmed: the child can store further scores after the last one read here,
    // for instance 23 when only 20 were read. It must never be less.
    EXPECT_GE(page.value.entries[0].score, confirmed) << "round " << round;
    confirmed = page.value.entries[0].score;
  }
  std::filesystem::remove_all(dir);
}

TEST(GamesServiceScriptTest, NetworkFailAndTypeDriveTheService) {
  const std::string dir = pinpick::test::MakeTempDir();
  pinpick::ScriptOptions options;
  options.dataDir = dir;
  options.player = "anna";
  // The armed failure stops the automatic sign-in, so the first state shows nobody signed in. The
  // button then opens the sheet, where "Bob" replaces the suggested name, backspace leaves "Bo",
  // and return confirms it.
  std::istringstream in(
      "network on\n"
      "fail sign-in\n"
      "frames 50\n"
      "click AcceptContract\n"
      "click startGame\n"
      "frames 150\n"
      "state GooglePlayManager\n"
      "click Settings\n"
      "frames 40\n"
      "click googlePlayButtons[0]\n"
      "frames 2\n"
      "type Bob\n"
      "key backspace\n"
      "key return\n"
      "frames 3\n"
      "state GooglePlayManager\n"
      "log\n");
  std::ostringstream out, err;
  ASSERT_EQ(pinpick::RunScript(in, out, err, options), 0) << err.str();
  std::istringstream lines(out.str());
  std::string first, second, log;
  // Only the two state commands and the log command print, one line each and in that order.
  std::getline(lines, first);
  std::getline(lines, second);
  std::getline(lines, log);
  auto a = pinpick::Json::parse(first), b = pinpick::Json::parse(second);
  EXPECT_EQ(a["signedIn"], false);
  EXPECT_EQ(a["player"], nullptr);
  EXPECT_EQ(b["player"], "Bo");
  EXPECT_EQ(b["achievements"], pinpick::Json::array({GPGSIds::achievement_welcome}));
  EXPECT_NE(log.find("Archievement unlocked"), std::string::npos);

  std::istringstream bad("fail ad-astra\n");
  std::ostringstream out2, err2;
  // A bad command ends the run with 2 and names its line in the script, here and in the two
  // scripts below.
  EXPECT_EQ(pinpick::RunScript(bad, out2, err2, options), 2);
  EXPECT_NE(err2.str().find("line 1: fail: no request kind 'ad-astra' (known: sign-in"),
            std::string::npos)
      << err2.str();
  for (const char* script : {"key tab\n", "type nobody listens\n"}) {
    std::istringstream in(script);
    std::ostringstream o, e;
    EXPECT_EQ(pinpick::RunScript(in, o, e, options), 2) << script;
    EXPECT_NE(e.str().find("line 1: "), std::string::npos) << e.str();
  }
  std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

// A notice waiting under a screen of the overlay stays for the player to read: Escape closes
// the screen first, and only the next one dismisses the notice.
TEST_F(GamesServiceTest, EscapeClosesAServiceScreenBeforeTheNoticeUnderIt) {
  Start();
  ASSERT_TRUE(signedIn());
  engine::Notices::Raise("Something the player should read.");
  // Opened after the notice was raised and directly on the overlay, so the notice is already
  // waiting when the screen covers it.
  screens().ShowAchievements({});
  h_->Frames(1);
  ASSERT_EQ(screens().open(), "achievements");
  engine::Input::FeedKey(engine::Input::Key::Escape);
  h_->Frames(1);
  EXPECT_EQ(screens().open(), "");
  // If one key press reached both, the notice would be gone here already.
  ASSERT_NE(engine::Notices::Current(), nullptr) << "dismissed unseen under the screen";
  engine::Input::FeedKey(engine::Input::Key::Escape);
  h_->Frames(1);
  EXPECT_EQ(engine::Notices::Current(), nullptr);
}

}  // namespace
