// The menus as a player meets them: the settings' consent panel, the developer's hidden tap
// counts, Escape on every panel, and the settings that are kept from one start to the next.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/game_manager.h"
#include "platform/engine/animator.h"
#include "platform/engine/application.h"
#include "platform/engine/audio.h"
#include "platform/engine/notice.h"
#include "platform/engine/object.h"
#include "platform/engine/overlay.h"
#include "platform/engine/settings.h"
#include "platform/engine/storage.h"
#include "platform/engine/ui.h"
#include "platform/games_service.h"
#include "screens/menu_manager.h"
#include "services/gpgs_ids.h"
#include "services/save_system.h"
#include "support/harness.h"

namespace {

namespace fs = std::filesystem;
using pinpick::test::Harness;

// A player who is signed in, as far as the menus can tell: it keeps the scores it is sent.
class SignedInGames : public platform::GamesService {
 public:
  void Start() override {}
  void Authenticate(bool, Done) override {}
  void SignOut() override {}
  bool IsSignedIn() const override { return true; }
  void ReportProgress(const std::string&, double, Done) override {}
  void ReportScore(std::int64_t score, const std::string& board, Done) override {
    scores.emplace_back(board, score);
  }
  void ShowAchievementsUI() override {}
  void ShowLeaderboardUI() override {}
  void LoadScores(const std::string&, platform::LeaderboardStart, int,
                  platform::LeaderboardCollection, platform::LeaderboardTimeSpan,
                  std::function<void(platform::ScorePage)>) override {}
  void LoadUsers(const std::vector<std::string>&,
                 std::function<void(std::vector<platform::UserProfile>)>) override {}
  std::vector<std::pair<std::string, std::int64_t>> scores;
};

class MenusTest : public ::testing::Test {
 protected:
  void TearDown() override {
    platform::GamesService::Set(nullptr);
    engine::Notices::Clear();
  }

  // The game scene at rest on its menu, consent given (as the loading screen leaves it).
  static void AtTheMenu(Harness& h) {
    h.Frames(60);
    h.gm()->contractAccept = true;
  }
  static MenuManager* Menu(Harness& h) { return h.gm()->menuManager; }
  static bool Open(Harness& h, const char* panel) { return Menu(h)->animator->GetBool(panel); }
  static bool Key(Harness& h, std::string_view key) {
    auto o = h.session().Key(key);
    EXPECT_TRUE(o) << o.error;
    return static_cast<bool>(o);
  }
  static int Cues(Harness& h, const std::string& name) {
    int n = 0;
    for (const auto& c : h.Sounds()) n += c.clip == name;
    return n;
  }
};

// Opening flips the consent (so it opens unticked with Done disabled), two cues; ticking twice
// is back where it was; Escape cannot leave before the box is ticked and closes once it is;
// closing saves the consent.
TEST_F(MenusTest, SettingsConsentPanelFlipsTicksAndSavesOnClose) {
  Harness h;
  AtTheMenu(h);
  MenuManager* mm = Menu(h);
  ASSERT_TRUE(h.Click("Settings"));
  h.Frames(20);
  h.Sounds();
  ASSERT_TRUE(h.Click("DatenschutzNutzung"));
  EXPECT_EQ(Cues(h, "Button"), 2);
  EXPECT_FALSE(h.gm()->contractAccept);
  EXPECT_FALSE(mm->acceptCheckbox->activeSelf());
  EXPECT_FALSE(mm->startGame->interactable);

  // Done is disabled: Escape stays on the panel and the settings beneath stay open.
  ASSERT_TRUE(Key(h, "escape"));
  EXPECT_TRUE(mm->datenschutzNutzung->activeInHierarchy());
  EXPECT_TRUE(Open(h, "Settings"));

  for (bool ticked : {true, false, true}) {
    ASSERT_TRUE(h.Click("AcceptContract"));
    EXPECT_EQ(h.gm()->contractAccept, ticked);
    EXPECT_EQ(mm->acceptCheckbox->activeSelf(), ticked);
    EXPECT_EQ(mm->startGame->interactable, ticked);
  }
  h.Sounds();
  ASSERT_TRUE(Key(h, "escape"));
  EXPECT_FALSE(mm->datenschutzNutzung->activeInHierarchy());
  EXPECT_TRUE(Open(h, "Settings"));  // only the top panel goes
  EXPECT_EQ(Cues(h, "Button"), 1);
  auto saved = SaveSystem::LoadGame();
  ASSERT_TRUE(saved.has_value());
  EXPECT_TRUE(saved->contractAccept);
}

// The settings' page links open the game's own pages, the ones shipped beside it, with a cue
// each; the panel stays as it is.
TEST_F(MenusTest, SettingsPageLinksOpenTheShippedPages) {
  Harness h;
  AtTheMenu(h);
  ASSERT_TRUE(h.Click("Settings"));
  ASSERT_TRUE(h.Click("DatenschutzNutzung"));
  h.session().TakeOpenedUrls();
  h.Sounds();
  ASSERT_TRUE(h.Click("OpenDatenschutz"));
  ASSERT_TRUE(h.Click("OpenNutzungsbedinungen"));
  EXPECT_EQ(Cues(h, "Button"), 2);
  const engine::ShippedPages& pages = engine::Browser::Pages();
  ASSERT_FALSE(pages.privacyPolicy.empty());
  ASSERT_FALSE(pages.termsOfUse.empty());
  EXPECT_EQ(h.session().TakeOpenedUrls(),
            (std::vector<std::string>{pages.privacyPolicy, pages.termsOfUse}));
  EXPECT_TRUE(Menu(h)->datenschutzNutzung->activeInHierarchy());
}

// The games-service button: green with the service's row shown while the player wants the
// service or is signed in, grey-blue and hidden otherwise. And the timer with two decimals.
TEST_F(MenusTest, GamesServiceButtonsAndThePreciseTimer) {
  struct Case {
    bool want, signed_in;
  };
  const engine::Color off{0.4f, 0.4f, 0.53f, 1}, on{0.4f, 0.83f, 0.37f, 1};
  for (const Case c : {Case{true, false}, Case{false, false}, Case{false, true}}) {
    SCOPED_TRACE(std::to_string(c.want) + std::to_string(c.signed_in));
    SignedInGames games;
    Harness h;  // installs the local games service: the stand-in goes in after it
    if (c.signed_in) platform::GamesService::Set(&games);
    AtTheMenu(h);
    h.gm()->wantGooglePlay = c.want;
    ASSERT_TRUE(h.Click("Settings"));
    MenuManager* mm = Menu(h);
    const bool green = c.want || c.signed_in;
    const engine::Color got = mm->googlePlayButtons[0]->GetComponent<engine::Image>()->color;
    const engine::Color want = green ? on : off;
    EXPECT_EQ(std::vector<float>({got.r, got.g, got.b, got.a}),
              std::vector<float>({want.r, want.g, want.b, want.a}));
    EXPECT_EQ(mm->googlePlayButtons[1]->activeSelf(), green);
    platform::GamesService::Set(nullptr);
  }
  Harness h;
  AtTheMenu(h);
  h.gm()->timeForChest = 7.5f;
  Menu(h)->SetTimerPrecise();
  EXPECT_EQ(h.gm()->timer->text, "7.50s");
}

// The three tap counts, with and without --developer. Without it the hidden target is not there
// and taps that reach the operation count nothing.
TEST_F(MenusTest, DeveloperTapCountsOnlyWithDeveloper) {
  using Scores = std::vector<std::pair<std::string, std::int64_t>>;
  struct Case {
    int taps;
    bool developer;
  };
  const Case cases[] = {{5, true},  {8, true},  {12, true}, {3, true},
                        {5, false}, {8, false}, {12, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("taps " + std::to_string(c.taps) + (c.developer ? " developer" : " player"));
    SignedInGames games;
    Harness::Options o;
    o.developer = c.developer;
    Harness h(o);  // installs the local games service: the stand-in goes in after it
    platform::GamesService::Set(&games);
    AtTheMenu(h);
    MenuManager* mm = Menu(h);
    ASSERT_TRUE(h.Click("Settings"));
    ASSERT_TRUE(h.Click("DatenschutzNutzung"));
    EXPECT_EQ(h.Find("Cheat")->activeInHierarchy(), c.developer);
    for (int i = 0; i < c.taps; ++i) {
      if (c.developer)
        ASSERT_TRUE(h.Click("Cheat"));
      else
        mm->Cheat();
    }
    EXPECT_EQ(mm->cheatTaps(), c.developer ? c.taps : 0);
    h.Sounds();
    ASSERT_TRUE(h.Click("AcceptContract"));
    ASSERT_TRUE(h.Click("startGame"));
    EXPECT_EQ(Cues(h, "Button"), 2);  // the tap target plays none
    EXPECT_EQ(mm->cheatTaps(), 0);
    EXPECT_FALSE(mm->datenschutzNutzung->activeInHierarchy());
    auto saved = SaveSystem::LoadGame();
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->autoWin, c.developer && c.taps == 12);

    const auto& boards = GPGSIds::kInfinityBoards;
    if (!c.developer || c.taps == 12 || c.taps == 3) {
      EXPECT_EQ(games.scores, Scores{});
    } else {
      ASSERT_EQ(games.scores.size(), 11u);
      for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(games.scores[i].first, boards[9 - i]);  // from difficulty 9 down
        if (c.taps == 8) {
          EXPECT_EQ(games.scores[i].second, 0);
        }
        if (c.taps == 5 && i > 0) {
          EXPECT_GE(games.scores[i].second, games.scores[i - 1].second);
          EXPECT_LE(games.scores[i].second, games.scores[i - 1].second + 4);
        }
      }
      EXPECT_EQ(games.scores[10].first, GPGSIds::leaderboard_normal_chest);
      if (c.taps == 8) {
        EXPECT_EQ(games.scores[10].second, 4);
      }
      if (c.taps == 5) {
        EXPECT_LT(games.scores[0].second, 10);
        EXPECT_GE(games.scores[10].second, 5);
        EXPECT_LT(games.scores[10].second, 30);
      }
    }
  }
}

TEST_F(MenusTest, TheAutoWinCountTwiceRestoresIt) {
  Harness::Options o;
  o.developer = true;
  Harness h(o);
  AtTheMenu(h);
  for (bool expected : {true, false}) {
    ASSERT_TRUE(h.Click("Settings"));
    ASSERT_TRUE(h.Click("DatenschutzNutzung"));
    for (int i = 0; i < 12; ++i) ASSERT_TRUE(h.Click("Cheat"));
    ASSERT_TRUE(h.Click("AcceptContract"));
    ASSERT_TRUE(h.Click("startGame"));
    EXPECT_EQ(h.gm()->autoWin, expected);
    ASSERT_TRUE(h.Click("CloseSettings"));
    h.Frames(30);
  }
}

// Escape presses the back control of the top panel, with its cue, and leaves the rest as it is.
TEST_F(MenusTest, EscapeClosesTheTopPanel) {
  struct Case {
    const char* panel;
    void (MenuManager::*open)();
  };
  const Case cases[] = {{"Settings", &MenuManager::Settings},
                        {"Difficulty", &MenuManager::ChooseDifficulty},
                        {"ChestSelector", &MenuManager::ChooseChest},
                        {"Tree", &MenuManager::GotToTree}};
  Harness h;
  AtTheMenu(h);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.panel);
    (Menu(h)->*c.open)();
    h.Frames(40);
    ASSERT_TRUE(Open(h, c.panel));
    h.Sounds();
    ASSERT_TRUE(Key(h, "escape"));
    EXPECT_FALSE(Open(h, c.panel));
    EXPECT_EQ(Cues(h, "Button"), 1);
    h.Frames(40);
  }
  // Over the settings: the notice card takes Escape first, then the overlay's screen, and only
  // then the panel.
  Menu(h)->Settings();
  h.Frames(40);
  engine::Notices::Raise("A notice.");
  ASSERT_TRUE(Key(h, "back"));
  EXPECT_EQ(engine::Notices::Count(), 0u);
  EXPECT_TRUE(Open(h, "Settings"));
  engine::Overlay::scene();
  engine::Overlay::Show(true);
  ASSERT_TRUE(Key(h, "escape"));
  EXPECT_TRUE(Open(h, "Settings"));
  engine::Overlay::Show(false);
  ASSERT_TRUE(Key(h, "escape"));
  EXPECT_FALSE(Open(h, "Settings"));
}

// Escape does nothing on the main menu, in a running lock and on the failure panel; before START
// it is the ready screen's Back, which leaves the lock for the menu.
TEST_F(MenusTest, EscapeOnTheLockScreens) {
  Harness h;
  AtTheMenu(h);
  h.Sounds();
  ASSERT_TRUE(Key(h, "escape"));
  EXPECT_EQ(Cues(h, "Button"), 0);

  ASSERT_TRUE(h.Click("GoToChest"));
  h.Frames(60);
  EXPECT_TRUE(h.Find("leaveChestButton")->activeInHierarchy());
  ASSERT_TRUE(h.Click("startChestButton"));
  EXPECT_FALSE(h.Find("leaveChestButton")->activeInHierarchy());
  h.Sounds();
  ASSERT_TRUE(Key(h, "escape"));
  EXPECT_TRUE(h.gm()->playing());
  EXPECT_EQ(Cues(h, "Button"), 0);

  // The countdown runs out: the failure panel's buttons are its way out, not Escape.
  h.gm()->timeForChest = 0.01f;
  h.Frames(60);
  ASSERT_TRUE(h.gm()->isDead);
  h.Sounds();
  ASSERT_TRUE(Key(h, "escape"));
  EXPECT_TRUE(h.gm()->isDead);
  EXPECT_EQ(Cues(h, "Button"), 0);

  // Try again brings the ready screen back; Escape there goes back to the menu.
  ASSERT_TRUE(h.Click("repeatInfinit"));
  EXPECT_EQ(Cues(h, "Button"), 2);  // the repeat button, then the repeat itself
  for (int i = 0; i < 600 && !h.Find("leaveChestButton")->activeInHierarchy(); ++i) h.Frames(1);
  ASSERT_TRUE(h.Find("leaveChestButton")->activeInHierarchy());
  h.Sounds();
  ASSERT_TRUE(Key(h, "escape"));
  EXPECT_EQ(Cues(h, "Button"), 1);
  for (int i = 0; i < 600 && !h.Find("mainMenu")->activeInHierarchy(); ++i) h.Frames(1);
  EXPECT_TRUE(h.Find("mainMenu")->activeInHierarchy());
  EXPECT_FALSE(h.Find("lockUi")->activeInHierarchy());
}

// Sound and full screen are kept in settings.json across starts; the save is never touched by
// them; muted cues are still played and recorded.
TEST_F(MenusTest, SettingsAreKeptAcrossStarts) {
  Harness h;
  AtTheMenu(h);
  const std::string settings = h.dataDir() + "/settings.json";
  EXPECT_FALSE(fs::exists(settings));
  h.gm()->SaveGame();
  std::ifstream before(h.savePath(), std::ios::binary);
  const std::string save_bytes{std::istreambuf_iterator<char>(before), {}};
  const auto save_time = fs::last_write_time(h.savePath());

  ASSERT_TRUE(h.Click("Settings"));
  ASSERT_TRUE(h.Click("soundToggle"));
  ASSERT_TRUE(Key(h, "f11"));
  EXPECT_FALSE(engine::Settings::sound());
  EXPECT_TRUE(engine::Audio::muted());
  EXPECT_TRUE(engine::Settings::fullscreen());
  h.Sounds();
  ASSERT_TRUE(h.Click("fullscreenToggle"));
  ASSERT_TRUE(h.Click("fullscreenToggle"));
  EXPECT_EQ(Cues(h, "Button"), 2);  // muted, still played
  ASSERT_TRUE(fs::exists(settings));
  EXPECT_EQ(h.Find("soundToggle/state")->GetComponent<engine::Text>()->text, "Off");
  EXPECT_EQ(h.Find("fullscreenToggle/state")->GetComponent<engine::Text>()->text, "On");

  h.Reload();
  AtTheMenu(h);
  EXPECT_FALSE(engine::Settings::sound());
  EXPECT_TRUE(engine::Settings::fullscreen());
  EXPECT_TRUE(engine::Audio::muted());
  std::ifstream after(h.savePath(), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(after), {}), save_bytes);
  EXPECT_EQ(fs::last_write_time(h.savePath()), save_time);

  // A window's place is kept the same way; a size no desktop has is not.
  engine::Settings::SetWindow({10, 20, 600, 1000});
  engine::Settings::SetWindow({10, 20, 10, 10});
  h.Reload();
  ASSERT_TRUE(engine::Settings::window().has_value());
  EXPECT_EQ(*engine::Settings::window(), (engine::WindowPlace{10, 20, 600, 1000}));
}

// What the settings file may be found as: damaged is kept aside and the defaults used; something
// that is not a file is left alone and nothing is written over it; the player is told of both.
TEST_F(MenusTest, ASettingsFileThatCannotBeUsed) {
  const std::string dir = pinpick::test::MakeTempDir("pinpick-settings");
  const std::string path = dir + "/settings.json";
  std::ofstream(path) << "{\"sound\": fal";
  {
    Harness::Options o;
    o.dataDir = dir;
    Harness h(o);
    EXPECT_TRUE(engine::Settings::sound());
    ASSERT_EQ(engine::Notices::Count(), 1u);
    EXPECT_NE(engine::Notices::Current()->find("damaged"), std::string::npos);
    int aside = 0;
    for (const auto& e : fs::directory_iterator(dir))
      aside += e.path().filename().string().starts_with("settings.json.corrupt-");
    EXPECT_EQ(aside, 1);
    engine::Settings::SetSound(false);
    EXPECT_TRUE(fs::is_regular_file(path));
  }
  engine::Notices::Clear();
  fs::remove(path);
  fs::create_directory(path);
  {
    Harness::Options o;
    o.dataDir = dir;
    Harness h(o);
    EXPECT_EQ(engine::Notices::Count(), 1u);
    engine::Settings::SetSound(false);
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_FALSE(engine::Settings::sound());  // this run still plays as asked
  }
  engine::Notices::Clear();
  fs::remove(path);
  // A disk that is full: the player hears of it once, however often the switches are used.
  engine::storage_faults::FailWrites("settings.json", ENOSPC);
  {
    Harness::Options o;
    o.dataDir = dir;
    Harness h(o);
    engine::Settings::SetSound(false);
    engine::Settings::SetFullscreen(true);
    EXPECT_EQ(engine::Notices::Count(), 1u);
    EXPECT_FALSE(fs::exists(path));
  }
  engine::storage_faults::Clear();
  fs::remove_all(dir);
}

}  // namespace
