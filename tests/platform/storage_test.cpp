#include "platform/engine/storage.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "peer/mono_peer.h"
#include "platform/engine/log.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

class StorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(tmp_.path(), "");
    engine::Log::SetEcho(false);
  }
  void TearDown() override {
    engine::storage_faults::Clear();
    engine::Log::SetEcho(true);
  }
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

namespace {

// What is at a path decides what a read gives: a file that cannot be read is never "missing"
// (a new game would then save over it), and nothing but a regular file is ever opened.
TEST_F(StorageTest, ReadTellsMissingFromUnreadableFromNotAFile) {
  using engine::file::ReadStatus;
  const std::string d = tmp_.path();
  std::ofstream(d + "/plain") << "abc";
  fs::create_directory(d + "/folder");
  ASSERT_EQ(::mkfifo((d + "/fifo").c_str(), 0600), 0);  // would hang a blocking open
  fs::create_symlink("plain", d + "/link");
  fs::create_symlink("nowhere", d + "/dangling");
  std::ofstream(d + "/denied") << "abc";
  engine::storage_faults::FailReads("/denied", EACCES);
  std::ofstream(d + "/mode000") << "abc";
  fs::permissions(d + "/mode000", fs::perms::none);  // kept as it is, even by root
  struct Case {
    std::string path;
    ReadStatus status;
    std::string reason;
  };
  const Case cases[] = {
      {d + "/plain", ReadStatus::Ok, ""},
      {d + "/link", ReadStatus::Ok, ""},
      {d + "/missing", ReadStatus::Missing, ""},
      {d + "/dangling", ReadStatus::Missing, ""},
      {d + "/folder", ReadStatus::NotRegular, "a folder"},
      {d + "/fifo", ReadStatus::NotRegular, "a FIFO"},
      {"/dev/null", ReadStatus::NotRegular, "a device"},
      {d + "/denied", ReadStatus::Unreadable, std::strerror(EACCES)},
      {d + "/mode000", ReadStatus::Unreadable, ""},
      {d + "/plain/below", ReadStatus::Unreadable, std::strerror(ENOTDIR)},
  };
  for (const auto& c : cases) {
    auto r = engine::file::Read(c.path);
    EXPECT_EQ(r.status, c.status) << c.path;
    if (!c.reason.empty()) {
      EXPECT_EQ(r.reason, c.reason) << c.path;
    }
    if (c.status == ReadStatus::Ok) {
      EXPECT_EQ(r.bytes, (Bytes{'a', 'b', 'c'})) << c.path;
    }
  }
  engine::storage_faults::Clear();
  EXPECT_TRUE(engine::file::Read(d + "/denied"));
}

// The same on a machine that enforces it: a file of mode 000, read by a user who is not root.
TEST_F(StorageTest, ReadOfAFileThatMayNotBeReadIsUnreadable) {
  const std::string path = tmp_.path() + "/denied";
  std::ofstream(path) << "abc";
  fs::permissions(path, fs::perms::none);
  // The folder open to all: only the file's own mode keeps the reader out.
  fs::permissions(tmp_.path(),
                  fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  if (::geteuid() != 0) {
    EXPECT_EQ(engine::file::Read(path).status, engine::file::ReadStatus::Unreadable);
    return;
  }
  // As root the mode does not stop a read: a child drops to nobody first, when it can.
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(77);
    auto r = engine::file::Read(path);
    ::_exit(r.status == engine::file::ReadStatus::Unreadable && r.reason == std::strerror(EACCES)
                ? 0
                : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "cannot drop to an unprivileged user here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A write through a link replaces the file it names, and the link stays.
TEST_F(StorageTest, WritesGoThroughLinksAndNeverOverAnythingButAFile) {
  const std::string d = tmp_.path();
  fs::create_directory(d + "/real");
  fs::create_symlink("real/target", d + "/link");  // dangling: the target is created
  ASSERT_TRUE(engine::file::WriteAtomic(d + "/link", Bytes{1}));
  ASSERT_TRUE(engine::file::WriteAtomic(d + "/link", Bytes{2}));
  EXPECT_TRUE(fs::is_symlink(d + "/link"));
  EXPECT_EQ(engine::file::ReadAll(d + "/real/target"), Bytes{2});

  ASSERT_EQ(::mkfifo((d + "/fifo").c_str(), 0600), 0);
  fs::create_directory(d + "/empty");
  for (const char* name : {"/fifo", "/empty"}) {
    std::string why;
    EXPECT_FALSE(engine::file::WriteAtomic(d + name, Bytes{1}, &why)) << name;
    EXPECT_NE(why.find(name[1] == 'f' ? "a FIFO" : "a folder"), std::string::npos) << why;
  }
  EXPECT_TRUE(fs::is_fifo(d + "/fifo"));
  EXPECT_TRUE(fs::is_directory(d + "/empty"));
}

// A full disk: the write fails with its reason, the old content stays, no temporary is left.
TEST_F(StorageTest, AFailedWriteKeepsTheOldFile) {
  const std::string path = tmp_.path() + "/f";
  ASSERT_TRUE(engine::file::WriteAtomic(path, Bytes{1, 2}));
  engine::storage_faults::FailWrites("/f", ENOSPC);
  std::string why;
  EXPECT_FALSE(engine::file::WriteAtomic(path, Bytes{3}, &why));
  engine::storage_faults::Clear();
  EXPECT_EQ(why, std::strerror(ENOSPC));
  EXPECT_EQ(engine::file::ReadAll(path), (Bytes{1, 2}));
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp_.path()), fs::directory_iterator{}), 1);
}

// One writer per folder: a second lock is refused while the first lives (within a process as
// between processes), a lock whose folder was made anew is no longer ours, and taking the data
// folder's lock clears what killed writers left.
TEST_F(StorageTest, FolderLock) {
  const std::string d = tmp_.path() + "/data";
  fs::create_directory(d);
  {
    engine::FolderLock first, second;
    ASSERT_EQ(first.Take(d), engine::FolderLock::Status::Held);
    EXPECT_EQ(second.Take(d), engine::FolderLock::Status::InUse);
    EXPECT_TRUE(first.StillOurs());
    first.Release();
    EXPECT_EQ(second.Take(d), engine::FolderLock::Status::Held);
  }
  const std::string stale = d + "/save.state.tmp-" + std::to_string(pinpick::test::DeadPid());
  std::ofstream(stale) << "half";
  const std::string previous = engine::Storage::persistentDataPath();
  engine::Storage::SetPersistentDataPath(d);
  ASSERT_EQ(engine::Storage::LockDataFolder(), engine::Storage::LockResult::Held);
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_FALSE(engine::Storage::DataFolderLockLost());
  fs::remove_all(d);
  fs::create_directory(d);
  EXPECT_TRUE(engine::Storage::DataFolderLockLost());
  engine::Storage::UnlockDataFolder();
  EXPECT_FALSE(engine::Storage::DataFolderLockLost());
  engine::Storage::SetPersistentDataPath(previous);
}

// Taking the data folder's lock removes what a killed write of the game's own files left: those
// exact names, beside the file a link names too, and only of a writer that is dead. Anything
// else that merely looks like a temporary file is the player's.
TEST_F(StorageTest, OnlyTheGamesOwnLeftoversOfDeadWritersAreRemoved) {
  const std::string d = tmp_.path() + "/data", elsewhere = tmp_.path() + "/elsewhere";
  fs::create_directories(d);
  fs::create_directories(elsewhere);
  fs::create_symlink("../elsewhere/slot.state", d + "/save.state");
  const std::string dead = std::to_string(pinpick::test::DeadPid());
  const std::string live = std::to_string(::getpid());
  struct Case {
    std::string path;
    bool removed;
  };
  const Case cases[] = {
      {d + "/settings.json.tmp-" + dead, true},
      {d + "/analytics.jsonl.tmp-" + dead, true},
      {elsewhere + "/slot.state.tmp-" + dead, true},  // the save's, beside the file it names
      {d + "/settings.json.tmp-" + live, false},      // a live writer's
      {d + "/settings.json.tmp-1", false},
      {d + "/thesis.tex.tmp-3", false},
      {d + "/report.tmp-20240101", false},
      {d + "/notes.tmp-" + dead, false},
      {d + "/save.state.tmp-" + dead, false},  // the save is the file its link names
      {d + "/settings.json.tmp-0" + dead, false},
      {d + "/settings.json.tmp-" + dead + "x", false},
      {d + "/settings.json.tmp--" + dead, false},
      {d + "/settings.json.tmp-99999999999999999999", false},
      {d + "/xsettings.json.tmp-" + dead, false},
      {elsewhere + "/other.tmp-" + dead, false},
  };
  for (const Case& c : cases) std::ofstream(c.path) << "the player's";
  fs::create_directory(d + "/analytics.jsonl.tmp-" + dead + "0");  // a folder is never removed

  const std::string previous = engine::Storage::persistentDataPath();
  engine::Storage::SetPersistentDataPath(d);
  ASSERT_EQ(engine::Storage::LockDataFolder(), engine::Storage::LockResult::Held);
  engine::Storage::UnlockDataFolder();
  engine::Storage::SetPersistentDataPath(previous);
  for (const Case& c : cases) EXPECT_EQ(fs::exists(c.path), !c.removed) << c.path;
  EXPECT_TRUE(fs::is_directory(d + "/analytics.jsonl.tmp-" + dead + "0"));
  EXPECT_TRUE(fs::is_symlink(d + "/save.state"));
}

// An output file (a screenshot, a frame log) is only ever a regular file outside the data folder
// in use: the game's own files are refused however they are named (a link, a second name, a
// link to the folder), and a FIFO or a device is refused without waiting on it.
TEST_F(StorageTest, OutputFilesAreRegularFilesOutsideTheDataFolder) {
  using Status = engine::file::OutputFile::Status;
  const std::string t = tmp_.path(), d = t + "/data", out = t + "/out";
  fs::create_directories(d);
  fs::create_directories(out);
  const Bytes save = {'s', 'a', 'v', 'e'};
  pinpick::test::WriteFile(d + "/save.state", save);
  pinpick::test::WriteFile(d + "/games.sqlite", save);
  fs::create_symlink(d + "/save.state", out + "/save-link");
  fs::create_symlink(d, out + "/data-link");
  fs::create_hard_link(d + "/games.sqlite", out + "/second-name");
  ASSERT_EQ(::mkfifo((out + "/fifo").c_str(), 0600), 0);
  pinpick::test::WriteFile(out + "/old.png", Bytes(100, 1));
  fs::create_symlink("elsewhere.png", out + "/dangling");
  struct Case {
    std::string path;
    Status status;
    std::string why;
  };
  const Case cases[] = {
      {out + "/new.png", Status::Opened, ""},
      {out + "/old.png", Status::Opened, ""},
      {out + "/dangling", Status::Opened, ""},  // makes the file the link names
      {d + "/save.state", Status::Refused, "in the data folder in use"},
      {d + "/games.sqlite", Status::Refused, "in the data folder in use"},
      {d + "/new.png", Status::Refused, "in the data folder in use"},
      {d + "/./save.state", Status::Refused, "in the data folder in use"},
      {out + "/data-link/save.state", Status::Refused, "in the data folder in use"},
      {out + "/save-link", Status::Refused, "in the data folder in use"},
      {out + "/second-name", Status::Refused, "one of the game's own files"},
      {out + "/fifo", Status::Refused, "a FIFO"},
      {"/dev/full", Status::Refused, "a device"},
      {"/dev/null", Status::Refused, "a device"},
      {out, Status::Refused, "a folder"},
      {"/proc/version", Status::Refused, "a file of the kernel's"},
      {"/proc/sysrq-trigger", Status::Refused, "a file of the kernel's"},
      {out + "/no/such/folder.png", Status::Failed, std::strerror(ENOENT)},
      {"", Status::Refused, "no file name"},
  };
  const std::string previous = engine::Storage::persistentDataPath();
  engine::Storage::SetPersistentDataPath(d);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string why;
    engine::file::OutputFile file;
    ASSERT_EQ(file.Open(c.path, &why), c.status) << why;
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
    EXPECT_EQ(file.is_open(), c.status == Status::Opened);
    if (file.is_open()) {
      EXPECT_TRUE(file.Write(Bytes{7}, &why)) << why;
      EXPECT_TRUE(file.Close(&why)) << why;
    }
  }
  engine::Storage::SetPersistentDataPath(previous);
  EXPECT_EQ(pinpick::test::ReadFile(out + "/old.png"), Bytes{7}) << "emptied, then written";
  EXPECT_EQ(pinpick::test::ReadFile(out + "/elsewhere.png"), Bytes{7});
  EXPECT_TRUE(fs::is_symlink(out + "/dangling"));
  EXPECT_EQ(pinpick::test::ReadFile(d + "/save.state"), save);
  EXPECT_EQ(pinpick::test::ReadFile(d + "/games.sqlite"), save);
  EXPECT_FALSE(fs::exists(d + "/new.png"));
  EXPECT_TRUE(fs::is_fifo(out + "/fifo"));

  // Checking leaves a file that is there as it was.
  EXPECT_EQ(engine::file::OutputFile::Check(out + "/old.png"), Status::Opened);
  EXPECT_EQ(pinpick::test::ReadFile(out + "/old.png"), Bytes{7});

  // A write that fails (a full disk) says so, with its reason.
  engine::file::OutputFile file;
  ASSERT_EQ(file.Open(out + "/full.log"), Status::Opened);
  engine::storage_faults::FailWrites("/full.log", ENOSPC);
  std::string why;
  EXPECT_FALSE(file.Write(Bytes{1}, &why));
  EXPECT_EQ(why, std::strerror(ENOSPC));
}

// In a folder others can write (as /tmp is), a link or file that another user put there could
// send an output file anywhere: the README's own `--frame-log /tmp/f.log`, planted as a link to
// the player's notes, emptied them (root's /etc/shadow, for a game run as root). Refused, as the
// kernel's protected_symlinks would refuse a link there; what is the player's, or the folder
// owner's, or lies in a folder only the player writes, is taken as before.
TEST_F(StorageTest, AnOutputFileThroughAnotherUsersLinkInASharedFolderIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to make files of another user";
  using Status = engine::file::OutputFile::Status;
  constexpr uid_t kNobody = 65534;
  const std::string t = tmp_.path(), shared = t + "/shared", mine = t + "/mine";
  fs::create_directories(shared);
  fs::create_directories(mine);
  fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
  const Bytes notes = {'n', 'o', 't', 'e', 's'};
  pinpick::test::WriteFile(mine + "/notes.txt", notes);
  auto theirs = [&](const std::string& path) {
    ASSERT_EQ(::lchown(path.c_str(), kNobody, kNobody), 0);
  };
  fs::create_symlink(mine + "/notes.txt", shared + "/their-link.png");
  theirs(shared + "/their-link.png");
  fs::create_symlink(shared + "/their-link.png", mine + "/via-theirs.png");
  pinpick::test::WriteFile(shared + "/their-file.log", Bytes{1});
  theirs(shared + "/their-file.log");
  fs::create_symlink(mine + "/out.png", shared + "/my-link.png");
  fs::create_symlink(mine + "/notes.txt", mine + "/their-link-at-home.png");
  theirs(mine + "/their-link-at-home.png");
  struct Case {
    std::string path;
    Status status;
  };
  const Case cases[] = {
      {shared + "/their-link.png", Status::Refused},
      {mine + "/via-theirs.png", Status::Refused},  // the player's link on to theirs
      {shared + "/their-file.log", Status::Refused},
      {shared + "/my-link.png", Status::Opened},
      {shared + "/new.png", Status::Opened},
      // A folder nobody else writes: whoever owns what is in it, the player put it there.
      {mine + "/their-link-at-home.png", Status::Opened},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    if (c.status == Status::Opened) pinpick::test::WriteFile(mine + "/notes.txt", notes);
    std::string why;
    engine::file::OutputFile file;
    ASSERT_EQ(file.Open(c.path, &why), c.status) << why;
    if (c.status == Status::Refused) {
      EXPECT_NE(why.find("of another user (nobody) in a folder that others can write"),
                std::string::npos)
          << why;
      EXPECT_EQ(pinpick::test::ReadFile(mine + "/notes.txt"), notes);
    }
  }
  EXPECT_EQ(pinpick::test::ReadFile(shared + "/their-file.log"), Bytes{1});
}

// Past its limit a log keeps its end: ReadTail gives the last bytes of a file of any length.
TEST_F(StorageTest, ReadTailGivesTheEndOfALongFile) {
  const std::string path = tmp_.path() + "/long";
  Bytes bytes(10000);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i % 251);
  pinpick::test::WriteFile(path, bytes);
  auto whole = engine::file::ReadTail(path, 10000);
  ASSERT_TRUE(whole);
  EXPECT_FALSE(whole.tail);
  EXPECT_EQ(whole.bytes, bytes);
  auto end = engine::file::ReadTail(path, 3000);
  ASSERT_TRUE(end);
  EXPECT_TRUE(end.tail);
  EXPECT_EQ(end.bytes, Bytes(bytes.end() - 3000, bytes.end()));
}

}  // namespace
