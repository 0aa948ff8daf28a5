// What the game does with a save it cannot read, cannot write or must not replace, through the
// real scenes: the file stays, the game plays on a new record, and the player is told.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/cli.h"
#include "core/game_manager.h"
#include "platform/engine/input.h"
#include "platform/engine/notice.h"
#include "platform/engine/object.h"
#include "platform/engine/storage.h"
#include "services/save_system.h"
#include "support/files.h"
#include "support/harness.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using pinpick::test::Harness;
using pinpick::test::ReadFile;
using pinpick::test::WriteFile;

Bytes AGoodSave() {
  SaveSystem::SaveData d;
  d.contractAccept = true;
  d.version = 1;
  d.rubys = 1234;
  d.chestBought[0] = true;
  return SaveSystem::Encode(d);
}

class SaveSafetyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = pinpick::test::MakeTempDir("pinpick-safety");
    engine::Notices::Clear();
  }
  void TearDown() override {
    engine::storage_faults::Clear();
    engine::Notices::Clear();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  Harness::Options At(int scene = 1) {
    Harness::Options o;
    o.dataDir = dir_;
    o.scene = scene;
    return o;
  }
  static bool NoticeShown(const Harness& h) {
    const engine::GameObject* card = h.Find("notice");
    return card != nullptr && card->activeInHierarchy();
  }
  static std::string NoticeText(const Harness& h) { return h.State("NoticeBox")["text"]; }
  // The files of a folder that belong to the save (the games service keeps a database of its
  // own beside it, which is no concern here).
  std::vector<std::string> Names(const std::string& folder) const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) {
      const std::string name = e.path().filename();
      if (name.rfind("games.sqlite", 0) != 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string dir_;
};

// A save the game may not read, or that is no regular file, is not damaged: it stays as it is,
// the game plays a new record that is never saved over it, and the player reads why.
TEST_F(SaveSafetyTest, ASaveThatCannotBeReadStaysAndIsNeverSavedOver) {
  struct Case {
    const char* what;
    void (*make)(const std::string& path);
    const char* said;
  };
  const Case cases[] = {
      {"a file the game may not read",
       [](const std::string& p) {
         WriteFile(p, AGoodSave());
         engine::storage_faults::FailReads("/save.state", EACCES);
       },
       "Permission denied"},
      {"a FIFO, which would hang a blocking open",
       [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "a FIFO"},
      {"a folder", [](const std::string& p) { fs::create_directories(p + "/inside"); }, "a folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();  // a folder of its own
    const std::string path = dir_ + "/save.state";
    c.make(path);
    struct stat before {};
    ASSERT_EQ(::lstat(path.c_str(), &before), 0);
    const Bytes bytes = fs::is_regular_file(path) ? ReadFile(path) : Bytes{};
    Harness h(At());
    h.Frames(2);
    EXPECT_EQ(h.gm()->rubys, 0);  // a new game (version 1 gains no coin)
    h.gm()->SaveGame();           // a save point
    engine::storage_faults::Clear();
    h.gm()->SaveGame();  // the whole run: even once the file could be read
    struct stat after {};
    ASSERT_EQ(::lstat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    if (!bytes.empty()) {
      EXPECT_EQ(ReadFile(path), bytes);
    }
    EXPECT_EQ(Names(dir_), std::vector<std::string>{"save.state"});  // nothing moved aside

    ASSERT_TRUE(NoticeShown(h));
    EXPECT_NE(NoticeText(h).find(c.said), std::string::npos) << NoticeText(h);
    EXPECT_NE(NoticeText(h).find("will not be saved"), std::string::npos) << NoticeText(h);
    ASSERT_TRUE(h.Click("notice"));
    EXPECT_FALSE(NoticeShown(h));
    h.Frames(2);  // and the game plays on
    EXPECT_EQ(h.scene(), 1);
  }
}

// A link to a damaged file: the file is moved aside beside itself, the link stays, and the next
// save creates the file the link names.
TEST_F(SaveSafetyTest, ALinkToADamagedSaveKeepsPointingWhereItDid) {
  fs::create_directory(dir_ + "/elsewhere");
  const std::string real = dir_ + "/elsewhere/real.state";
  WriteFile(real, Bytes{'n', 'o', 'p', 'e'});
  fs::create_symlink(real, dir_ + "/save.state");
  Harness h(At());
  h.Frames(2);
  auto aside = Names(dir_ + "/elsewhere");
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_TRUE(aside[0].starts_with("real.state.corrupt-")) << aside[0];
  EXPECT_EQ(ReadFile(dir_ + "/elsewhere/" + aside[0]), (Bytes{'n', 'o', 'p', 'e'}));
  EXPECT_TRUE(fs::is_symlink(dir_ + "/save.state"));
  ASSERT_TRUE(NoticeShown(h));
  EXPECT_NE(NoticeText(h).find("kept as " + dir_ + "/elsewhere/" + aside[0]), std::string::npos)
      << NoticeText(h);

  h.gm()->SaveGame();
  EXPECT_TRUE(fs::is_symlink(dir_ + "/save.state"));
  EXPECT_TRUE(SaveSystem::Decode(ReadFile(real)));
}

// A win that cannot be saved (full disk) is told, and the game goes on.
TEST_F(SaveSafetyTest, ASaveThatFailsIsTold) {
  Harness h(At());
  h.Frames(2);
  EXPECT_FALSE(NoticeShown(h));
  engine::storage_faults::FailWrites("/save.state", ENOSPC);
  h.gm()->SaveGame();
  h.Frames(1);
  ASSERT_TRUE(NoticeShown(h));
  EXPECT_NE(NoticeText(h).find("could not be saved"), std::string::npos) << NoticeText(h);
  EXPECT_NE(NoticeText(h).find("No space left on device"), std::string::npos) << NoticeText(h);
  EXPECT_FALSE(fs::exists(dir_ + "/save.state"));
  // The disk has room again: the next save point saves.
  engine::storage_faults::Clear();
  h.gm()->SaveGame();
  EXPECT_TRUE(SaveSystem::Decode(ReadFile(dir_ + "/save.state")));
}

// Back to the menu (the game scene loads again) after saves that failed: the run goes on with
// what it won, not with the older file, nor with a new game for a save it may not read.
TEST_F(SaveSafetyTest, BackToTheMenuKeepsWhatARunCouldNotSave) {
  struct Case {
    const char* what;
    void (*fault)();
  };
  const Case cases[] = {
      {"a full disk", [] { engine::storage_faults::FailWrites("/save.state", ENOSPC); }},
      {"a save the game may not read",
       [] { engine::storage_faults::FailReads("/save.state", EACCES); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    WriteFile(dir_ + "/save.state", AGoodSave());
    c.fault();
    Harness h(At());
    h.Frames(2);
    GameManager* first = h.gm();
    first->rubys = 4321;
    first->GameOver();  // a save point, then the fade back to the menu
    for (int i = 0; i < 600 && h.gm() == first; ++i) h.Frames(1);
    ASSERT_NE(h.gm(), first) << "the game scene never loaded again";
    h.Frames(2);
    EXPECT_EQ(h.gm()->rubys, 4321);
  }
  // The disk has room again: what was kept reaches the file with the next save point.
  engine::storage_faults::Clear();
  TearDown();
  SetUp();
  WriteFile(dir_ + "/save.state", AGoodSave());
  engine::storage_faults::FailWrites("/save.state", ENOSPC);
  Harness h(At());
  h.Frames(2);
  h.gm()->rubys = 99;
  h.gm()->SaveGame();
  engine::storage_faults::Clear();
  h.gm()->SaveGame();
  auto saved = SaveSystem::Decode(ReadFile(dir_ + "/save.state"));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->rubys, 99);
}

// The folder deleted and made again under a running game: its lock is gone, so is its right to
// save there (another copy may be writing it now).
TEST_F(SaveSafetyTest, AFolderMadeAnewIsNoLongerSavedTo) {
  Harness h(At());
  ASSERT_EQ(engine::Storage::LockDataFolder(), engine::Storage::LockResult::Held);
  h.Frames(2);
  fs::remove_all(dir_);
  fs::create_directory(dir_);
  h.gm()->SaveGame();
  EXPECT_FALSE(fs::exists(dir_ + "/save.state"));
  h.Frames(1);
  ASSERT_TRUE(NoticeShown(h));
  EXPECT_NE(NoticeText(h).find("no longer saved"), std::string::npos) << NoticeText(h);
  engine::Storage::UnlockDataFolder();
}

// A window whose data folder cannot be locked (here a folder stands where the lock file would
// be, so a save would still get through) plays on, says so, and saves nothing: another copy may
// be writing the folder.
TEST_F(SaveSafetyTest, AWindowThatCannotLockItsFolderPlaysOnAndSavesNothing) {
  fs::create_directory(dir_ + "/pinpick.lock");
  ASSERT_TRUE(pinpick::TakeWindowDataFolder(dir_));
  EXPECT_FALSE(engine::Storage::DataFolderLocked());
  Harness h(At());
  h.Frames(2);
  ASSERT_TRUE(NoticeShown(h));
  EXPECT_NE(NoticeText(h).find("will not be saved"), std::string::npos) << NoticeText(h);
  h.gm()->rubys = 9;
  h.gm()->SaveGame();
  EXPECT_FALSE(fs::exists(dir_ + "/save.state"));
}

// The folder deleted and not made again: the player reads that, not that another copy took it.
TEST_F(SaveSafetyTest, AFolderDeletedIsToldAsDeleted) {
  Harness h(At());
  ASSERT_EQ(engine::Storage::LockDataFolder(), engine::Storage::LockResult::Held);
  h.Frames(2);
  fs::remove_all(dir_);
  h.gm()->SaveGame();
  EXPECT_FALSE(fs::exists(dir_));
  h.Frames(1);
  ASSERT_TRUE(NoticeShown(h));
  EXPECT_EQ(NoticeText(h),
            "The data folder " + dir_ + " was deleted. This game is no longer saved.");
  engine::Storage::UnlockDataFolder();
}

// A notice raised before the game scene is shown in the loading scene, and again in the game
// scene, until dismissed (here with Escape).
TEST_F(SaveSafetyTest, ANoticeOutlivesTheLoadingSceneUntilDismissed) {
  engine::Notices::Raise("Something to say.");
  Harness h(At(0));
  h.Frames(1);
  EXPECT_EQ(h.scene(), 0);
  ASSERT_TRUE(NoticeShown(h));
  ASSERT_TRUE(h.PassLoadingScreen());  // a new player: consent first
  h.Frames(1);
  ASSERT_TRUE(NoticeShown(h));
  EXPECT_EQ(NoticeText(h), "Something to say.");
  engine::Input::FeedBack();
  h.Frames(1);
  EXPECT_FALSE(NoticeShown(h));
  EXPECT_EQ(engine::Notices::Count(), 0u);
}

}  // namespace
