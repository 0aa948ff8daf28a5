// What the local games service writes for the player, and what becomes of it when the file
// refuses: the name signed in on the sheet is the one signed in next time, a refused write is
// told, the queued writes reach the file when the program ends, a sign-out that could not be
// written holds and is written later, and a file replaced while playing gets the player again.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/games_backend.h"
#include "app/script.h"
#include "core/game_manager.h"
#include "platform/backend/local/games_store.h"
#include "platform/backend/local/local_games_service.h"
#include "platform/engine/application.h"
#include "platform/engine/notice.h"
#include "platform/engine/object.h"
#include "platform/engine/text_field.h"
#include "services/gpgs_ids.h"
#include "support/files.h"
#include "support/harness.h"

namespace {

using backend::local::GamesStore;
using pinpick::test::Harness;

// Another program holding games.sqlite for as long as it lives: no write gets through.
class HeldFile {
 public:
  explicit HeldFile(const std::string& path) {
    EXPECT_EQ(sqlite3_open(path.c_str(), &db_), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  }
  ~HeldFile() {
    sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
  }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

 private:
  sqlite3* db_ = nullptr;
};

GamesStore::Catalogue Catalogue() {
  GamesStore::Catalogue c;
  c.achievements = {GPGSIds::achievement_welcome, GPGSIds::achievement_ruby_rain};
  c.leaderboards = {GPGSIds::leaderboard_normal_chest};
  return c;
}

class GamesWritesTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = pinpick::test::MakeTempDir(); }
  void TearDown() override {
    h_.reset();
    engine::Notices::Clear();
    std::filesystem::remove_all(dir_);
  }

  // A start of the game on the test's folder, the network up: signed in silently.
  void Start() {
    Harness::Options o;
    o.dataDir = dir_;
    h_ = std::make_unique<Harness>(o);
    engine::Network::SetOverride(true, engine::NetworkReachability::ReachableViaLocalAreaNetwork);
    h_->Frames(4);
  }
  backend::local::LocalGamesService& client() { return h_->session().games().client(); }
  GameManager* gm() { return h_->gm(); }
  std::string file() const { return dir_ + "/" + GamesStore::kFileName; }
  std::vector<std::string> Notices() {
    std::vector<std::string> all;
    for (; engine::Notices::Current(); engine::Notices::DismissCurrent())
      all.push_back(*engine::Notices::Current());
    return all;
  }
  // The normal board's rows as "name score", read from the file by another program.
  std::vector<std::string> Board() {
    GamesStore store(dir_, Catalogue());
    auto page = store.LoadScores(GPGSIds::leaderboard_normal_chest, "",
                                 GamesStore::PageStart::kTopScores, 10);
    std::vector<std::string> ids;
    for (const auto& e : page.value.entries) ids.push_back(e.userId);
    auto names = store.LoadProfiles(ids).value;
    std::vector<std::string> rows;
    for (std::size_t i = 0; i < page.value.entries.size(); ++i)
      rows.push_back(names[i].displayName + " " + std::to_string(page.value.entries[i].score));
    return rows;
  }

  std::string dir_;
  std::unique_ptr<Harness> h_;
};

// Signed in on the sheet as Mara, the player is Mara at the next start, not the desktop account
// again; the sheet then offers her name.
TEST_F(GamesWritesTest, TheNameChosenOnTheSheetIsSignedInAtTheNextStart) {
  pinpick::ScriptOptions options;
  options.dataDir = dir_;
  options.player = "anna";
  auto run = [&](const std::string& script) {
    std::istringstream in(script);
    std::ostringstream out, err;
    EXPECT_EQ(pinpick::RunScript(in, out, err, options), 0) << err.str();
    return out.str();
  };
  run("network on\nframes 50\nclick AcceptContract\nclick startGame\nframes 150\n"
      "click Settings\nclick googlePlayButtons[0]\nclick googlePlayButtons[0]\n"
      "type Mara\nclick signInContinue\nframes 3\n");
  std::string service =
      run("network on\nframes 50\nclick AcceptContract\nclick startGame\nframes 150\n"
          "state GooglePlayManager\n");
  auto s = pinpick::Json::parse(service);
  EXPECT_EQ(s["signedIn"], true) << service;
  EXPECT_EQ(s["player"], "Mara") << service;

  Start();
  ASSERT_TRUE(h_->Click("Settings"));
  ASSERT_TRUE(h_->Click("googlePlayButtons[0]"));  // out
  ASSERT_TRUE(h_->Click("googlePlayButtons[0]"));  // the sheet
  h_->Frames(2);
  EXPECT_EQ(h_->Find("signInName")->GetComponent<engine::TextField>()->text(), "Mara");
}

// The file refuses the writes of a win (another program holds it): the player is told once, as
// of a save that failed, and once a write gets through again a later refusal is told again.
TEST_F(GamesWritesTest, ARefusedWriteIsToldOnce) {
  Start();
  ASSERT_TRUE(client().IsSignedIn());
  {
    HeldFile held(file());
    gm()->ReportScore(7, GPGSIds::leaderboard_normal_chest);
    gm()->UnlockAchievement(GPGSIds::achievement_ruby_rain);
    h_->Frames(4);
    EXPECT_EQ(Notices(), std::vector<std::string>{"Your games data could not be saved: "
                                                  "games.sqlite is in use by another program."});
  }
  gm()->ReportScore(8, GPGSIds::leaderboard_normal_chest);
  h_->Frames(3);
  EXPECT_TRUE(Notices().empty());
  EXPECT_EQ(Board(), std::vector<std::string>{"player 8"});
  HeldFile held(file());
  gm()->ReportScore(9, GPGSIds::leaderboard_normal_chest);
  h_->Frames(3);
  EXPECT_EQ(Notices().size(), 1u);
}

// The window closes (or a script ends) with writes still queued: they reach the file.
TEST_F(GamesWritesTest, QueuedWritesReachTheFileWhenTheProgramEnds) {
  Start();
  ASSERT_TRUE(client().IsSignedIn());
  gm()->ReportScore(5, GPGSIds::leaderboard_normal_chest);
  gm()->UnlockAchievement(GPGSIds::achievement_ruby_rain);
  ASSERT_EQ(client().pending(), 2u);
  h_.reset();
  EXPECT_EQ(Board(), std::vector<std::string>{"player 5"});
  GamesStore store(dir_, Catalogue());
  auto unlocked = store.Achievements(store.EnsurePlayer("player").value.userId).value;
  ASSERT_FALSE(unlocked.empty());
  EXPECT_EQ(unlocked.back().achievementId, GPGSIds::achievement_ruby_rain);
}

// A sign-out the file refuses: told, not shown as done; the player stays signed out for the run
// (a silent sign-in does not bring them back), and it is written later: the next start leaves
// them signed out.
TEST_F(GamesWritesTest, ASignOutTheFileRefusesIsToldKeptAndWrittenLater) {
  Start();
  ASSERT_TRUE(client().IsSignedIn());
  ASSERT_TRUE(h_->Click("Settings"));
  {
    HeldFile held(file());
    ASSERT_TRUE(h_->Click("googlePlayButtons[0]"));
    h_->Frames(3);
    EXPECT_FALSE(client().IsSignedIn());
    std::vector<std::string> told = Notices();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].rfind("Signing out could not be saved: games.sqlite is in use by another "
                            "program. You stay signed out",
                            0),
              0u)
        << told[0];
  }
  client().Authenticate(true, nullptr);
  h_->Frames(4);
  EXPECT_FALSE(client().IsSignedIn()) << "signed in again in the same run";
  // The save says "don't": to see the service's own memory of it, the save must not stop it.
  gm()->wantGooglePlay = true;
  gm()->SaveGame();
  h_->Reload();
  engine::Network::SetOverride(true, engine::NetworkReachability::ReachableViaLocalAreaNetwork);
  h_->Frames(4);
  EXPECT_FALSE(client().IsSignedIn()) << "the next start signed the player in again";
}

// games.sqlite is written over while the game runs: found damaged, it is moved aside and a new
// one made, and the player is signed in again on it, so that the scores and unlocks that follow
// (and those already on their way) are theirs there.
TEST_F(GamesWritesTest, AReplacedFileSignsThePlayerInAgain) {
  Start();
  ASSERT_TRUE(client().IsSignedIn());
  gm()->ReportScore(3, GPGSIds::leaderboard_normal_chest);
  h_->Frames(3);
  pinpick::test::WriteFile(file(), std::vector<std::uint8_t>(8192, 0x5a));
  gm()->ReportScore(4, GPGSIds::leaderboard_normal_chest);  // finds the damage
  gm()->UnlockAchievement(GPGSIds::achievement_ruby_rain);  // on its way meanwhile
  h_->Frames(4);
  std::vector<std::string> told = Notices();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].rfind("Your games data could not be read", 0), 0u) << told[0];
  EXPECT_TRUE(client().IsSignedIn());
  gm()->ReportScore(6, GPGSIds::leaderboard_normal_chest);
  h_->Frames(3);
  auto s = client().Inspect();
  EXPECT_EQ(s.player, "player");
  EXPECT_EQ(s.achievements, std::vector<std::string>{GPGSIds::achievement_ruby_rain});
  h_.reset();
  EXPECT_EQ(Board(), std::vector<std::string>{"player 6"});
}

}  // namespace
