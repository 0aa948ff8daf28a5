// The runs kept in the data folder: the last 50 and every run that set a board's best; a record
// that cannot be read is moved aside, one of another build is left alone; a write that fails is
// told and costs the save nothing.

#include "services/run_store.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>

#include "core/game_manager.h"
#include "platform/engine/log.h"
#include "platform/engine/notice.h"
#include "platform/engine/storage.h"
#include "services/run_record.h"
#include "services/save_system.h"
#include "support/files.h"
#include "support/harness.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> ARecord(int frames = 10) {
  runs::Record r;
  for (int i = 0; i < frames; ++i) r.AddFrame(1);
  return runs::Encode(r);
}

class RunStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Log::SetEcho(false);
    dir_ = pinpick::test::MakeTempDir("pinpick-store");
  }
  void TearDown() override {
    engine::storage_faults::Clear();
    engine::Notices::Clear();
    fs::remove_all(dir_);
  }
  std::string dir_;
};

TEST_F(RunStoreTest, KeepsTheLastFiftyAndEveryRunThatSetABest) {
  RunStore store(dir_);
  const std::string board = "pinpick.leaderboard.infinity_chest.3";
  // The first score on a board sets its best; a lower or equal one does not; a higher one does.
  EXPECT_NE(store.Keep(ARecord(), RunStore::Score{board, 20}).find("+" + board + "+20"),
            std::string::npos);
  EXPECT_EQ(store.Keep(ARecord(), RunStore::Score{board, 20}).find('+'), std::string::npos);
  EXPECT_EQ(store.Keep(ARecord(), RunStore::Score{board, 7}).find('+'), std::string::npos);
  EXPECT_NE(store.Keep(ARecord(), RunStore::Score{board, 21}).find("+21"), std::string::npos);
  for (int i = 0; i < 60; ++i) ASSERT_FALSE(store.Keep(ARecord(), std::nullopt).empty());

  const auto kept = store.List();
  ASSERT_EQ(kept.size(), RunStore::kKeepLast + 2);  // the last 50, and the two bests before them
  EXPECT_EQ(kept.front().serial, 64u);              // newest first
  EXPECT_EQ(kept[RunStore::kKeepLast - 1].serial, 15u);
  const auto bests = store.Bests();
  ASSERT_EQ(bests.size(), 1u);
  EXPECT_EQ(bests[0].best->score, 21);
  EXPECT_EQ(bests[0].serial, 4u);
  // The numbering goes on where the folder left it, in a later run of the game.
  RunStore later(dir_);
  EXPECT_NE(later.Keep(ARecord(), std::nullopt).find("run-000065.pprn"), std::string::npos);
}

TEST_F(RunStoreTest, ADamagedRecordIsMovedAsideAndOneOfAnotherBuildIsLeft) {
  RunStore store(dir_);
  const std::string good = store.Keep(ARecord(), std::nullopt);
  std::string why;
  EXPECT_TRUE(store.Read(good, &why)) << why;

  const std::string damaged = store.Keep(ARecord(), std::nullopt);
  auto bytes = pinpick::test::ReadFile(damaged);
  bytes.resize(bytes.size() - 1);
  pinpick::test::WriteFile(damaged, bytes);
  EXPECT_FALSE(store.Read(damaged, &why));
  EXPECT_NE(why.find("damaged"), std::string::npos) << why;
  EXPECT_FALSE(fs::exists(damaged));
  EXPECT_EQ(pinpick::test::NamesStartingWith(store.folder(),
                                             fs::path(damaged).filename().string() + ".corrupt-")
                .size(),
            1u);
  ASSERT_NE(engine::Notices::Current(), nullptr);
  EXPECT_NE(engine::Notices::Current()->find("kept as"), std::string::npos);

  const std::string other = store.Keep(ARecord(), std::nullopt);
  bytes = pinpick::test::ReadFile(other);
  bytes[5] ^= 0xFF;  // the build id
  pinpick::test::WriteFile(other, bytes);
  EXPECT_FALSE(store.Read(other, &why));
  EXPECT_NE(why.find("another version"), std::string::npos) << why;
  EXPECT_TRUE(fs::exists(other));
}

TEST_F(RunStoreTest, AFullDiskIsToldOnceAndCostsTheSaveNothing) {
  engine::storage_faults::FailWrites(RunStore::kExtension, ENOSPC);
  {
    pinpick::test::Harness::Options o;
    o.dataDir = dir_;
    pinpick::test::Harness h(o);
    h.Frames(40);
    const int opened = h.gm()->stat_chestsOpened;
    ASSERT_TRUE(h.Click("GoToChest"));
    h.Frames(40);
    ASSERT_TRUE(h.Click("startChestButton"));
    while (h.gm()->playing()) {
      ASSERT_TRUE(h.UntilInside());
      h.Tap();
    }
    h.Frames(2);
    // The win is saved as ever; the run is not kept, and the player hears of it.
    auto saved = SaveSystem::Decode(pinpick::test::ReadFile(h.savePath()));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->stat_chestsOpened, opened + 1);
    EXPECT_TRUE(pinpick::test::NamesStartingWith(dir_ + "/runs", "run-").empty());
    ASSERT_NE(engine::Notices::Current(), nullptr);
    EXPECT_NE(engine::Notices::Current()->find("could not be kept"), std::string::npos);
  }
  // Once: a second failure in the same run of the game is only logged.
  engine::Notices::Clear();
  RunStore store(dir_);
  EXPECT_TRUE(store.Keep(ARecord(), std::nullopt).empty());
  EXPECT_NE(engine::Notices::Current(), nullptr);
  engine::Notices::Clear();
  EXPECT_TRUE(store.Keep(ARecord(), std::nullopt).empty());
  EXPECT_EQ(engine::Notices::Current(), nullptr);
}

}  // namespace
