#include "platform/engine/storage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "peer/mono_peer.h"
#include "platform/engine/log.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

class StorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(tmp_.path(), "");
    engine::Log::SetEcho(false);
  }
  void TearDown() override { engine::Log::SetEcho(true); }
  peer::TempDir tmp_;
};

TEST_F(StorageTest, DataFolderIsCreatedWithItsParents) {
  const std::string previous = engine::Storage::persistentDataPath();
  engine::Storage::SetPersistentDataPath(tmp_.path() + "/a/b/c/");
  EXPECT_EQ(engine::Storage::persistentDataPath(), tmp_.path() + "/a/b/c");
  EXPECT_TRUE(fs::is_directory(tmp_.path() + "/a/b/c"));
  engine::Storage::SetPersistentDataPath(previous);
}

TEST_F(StorageTest, WriteReadRenameDelete) {
  const std::string path = tmp_.path() + "/f";
  const Bytes first = {1, 2, 3}, second(5000, 7);
  ASSERT_TRUE(engine::file::WriteAtomic(path, first));
  ASSERT_TRUE(engine::file::WriteAtomic(path, second));
  EXPECT_EQ(engine::file::ReadAll(path), second);
  EXPECT_EQ(engine::file::ReadAll(path, 5000), second);
  EXPECT_EQ(engine::file::ReadAll(path, 4999), std::nullopt);  // larger than allowed
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp_.path()), fs::directory_iterator{}), 1);

  ASSERT_TRUE(engine::file::Rename(path, path + ".old"));
  EXPECT_FALSE(engine::file::Exists(path));
  EXPECT_EQ(engine::file::ReadAll(path), std::nullopt);
  EXPECT_TRUE(engine::file::Delete(path + ".old"));
  EXPECT_TRUE(engine::file::Delete(path + ".old"));  // nothing left is what was asked
  EXPECT_FALSE(engine::file::Exists(path + ".old"));
}

TEST_F(StorageTest, FailuresAreValues) {
  const Bytes bytes = {1};
  EXPECT_FALSE(engine::file::WriteAtomic(tmp_.path() + "/missing/f", bytes));
  EXPECT_FALSE(engine::file::Rename(tmp_.path() + "/missing", tmp_.path() + "/x"));
  EXPECT_EQ(engine::file::ReadAll(tmp_.path()), std::nullopt);  // a folder
  // A folder in the way of the target: the old entry is kept, the temporary file removed.
  fs::create_directories(tmp_.path() + "/d/sub");
  EXPECT_FALSE(engine::file::WriteAtomic(tmp_.path() + "/d", bytes));
  EXPECT_TRUE(fs::is_directory(tmp_.path() + "/d/sub"));
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp_.path()), fs::directory_iterator{}), 1);
}

}  // namespace
