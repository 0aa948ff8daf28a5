#pragma once
// The persistent data folder and the few file operations the game needs.
// Failures come back as values (false / nullopt / a status) and are logged; nothing throws.
//
// The rules every file of the data folder follows:
//   - one writer per folder: a process that writes takes the folder's lock (FolderLock) first;
//   - a file that cannot be read is not a corrupt file: Read tells the two apart;
//   - regular files only: nothing opens a FIFO or a device, nothing is written over one;
//   - the player is told what went wrong (platform/engine/notice.h), not only the log.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace engine {

class FolderLock;

class Storage {
 public:
  // The folder (no trailing separator). Set once at start-up by the program: the platform's user
  // data folder, or --data-dir. The folder is created if it does not exist.
  static void SetPersistentDataPath(const std::string& path);
  static const std::string& persistentDataPath();

  enum class LockResult { Held, InUse, Failed };
  // The files of the data folder that are written with file::WriteAtomic, by name. Whoever adds
  // one adds it here, so that what a killed write of it leaves is cleared.
  static constexpr const char* kAtomicFiles[] = {"save.state", "settings.json", "analytics.jsonl",
                                                 "games-server.json"};

  // Takes the data folder's lock for the rest of the process (or until UnlockDataFolder), then
  // removes the temporary files that a killed write of one of kAtomicFiles left (see
  // file::RemoveStaleTemporaries). Failed (with the reason in why) when the lock file cannot be
  // made; InUse when another process holds it.
  static LockResult LockDataFolder(std::string* why = nullptr);
  static void UnlockDataFolder();
  // Whether a lock was taken and it is no longer ours: its file was removed or replaced (the
  // folder deleted and made again by another process). False when no lock was taken.
  static bool DataFolderLockLost();
  static bool DataFolderLocked();
};

// An advisory lock (flock) on a file in a folder, held while the object lives. A process that
// dies drops it with its descriptors, so a stale lock file never blocks anyone. The file itself
// stays: removing it would let two processes each lock a file of the same name.
class FolderLock {
 public:
  static constexpr const char* kFileName = "pinpick.lock";
  enum class Status { Held, InUse, Failed };

  FolderLock() = default;
  ~FolderLock();
  FolderLock(FolderLock&& other) noexcept;
  FolderLock& operator=(FolderLock&& other) noexcept;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // Opens (creating) folder/kFileName and locks it without waiting.
  Status Take(const std::string& folder, std::string* why = nullptr);
  bool held() const { return fd_ >= 0; }
  // The lock file at the path is still the one this lock holds.
  bool StillOurs() const;
  const std::string& path() const { return path_; }
  void Release();

 private:
  int fd_ = -1;
  std::string path_;
};

namespace file {

enum class ReadStatus {
  Ok,
  Missing,     // nothing at the path (a dangling link counts as nothing)
  NotRegular,  // a folder, a FIFO, a device, a socket: never opened for reading
  Unreadable,  // there, but the process may not read it (or its mode lets nobody), or the read
               // failed
  TooLarge,    // a regular file larger than allowed
};
struct ReadResult {
  ReadStatus status = ReadStatus::Missing;
  std::vector<std::uint8_t> bytes;  // the content when Ok
  std::string reason;               // in words when not Ok ("Permission denied", "a FIFO")
  bool tail = false;                // ReadTail only: the file was longer, these are its last bytes
  explicit operator bool() const { return status == ReadStatus::Ok; }
};

bool Exists(const std::string& path);
// Deletes the file if it exists; true when no file is left at the path.
bool Delete(const std::string& path);
// Reads the whole of a regular file, at most max_bytes. A symlink counts as the file it names.
// The open never blocks (a FIFO cannot hang the caller) and nothing but a regular file is read.
ReadResult Read(const std::string& path, std::size_t max_bytes = 1u << 20);
// As Read, but a file longer than max_bytes gives its last max_bytes bytes (and tail set) where
// Read gives TooLarge: what a log that keeps its newest lines needs, however long it grew.
ReadResult ReadTail(const std::string& path, std::size_t max_bytes);
// Read's bytes when it is Ok.
std::optional<std::vector<std::uint8_t>> ReadAll(const std::string& path,
                                                 std::size_t max_bytes = 1u << 20);
// The path with every symlink of its last part followed: the file a write to it should replace.
// A dangling link gives the path it names; a path that is no link gives itself.
std::string FollowLinks(const std::string& path);
// Creates or replaces the file and writes the bytes. The write is atomic: a temporary file
// beside the target is written, flushed and synced, then renamed over the target, and the folder
// is synced. A crash at any moment leaves either the old or the new content. A symlink stays: the
// file it names is written (created, when the link dangles). Something that is not a regular
// file is never replaced. The reason of a failure goes to why when given. `privateMode`: the
// file is readable by its owner only (0600) from its first byte on, whatever the umask, for what
// is no one else's to read (a token).
bool WriteAtomic(const std::string& path, std::span<const std::uint8_t> bytes,
                 std::string* why = nullptr, bool privateMode = false);
// Removes the temporary files that WriteAtomic(path) left when killed mid-write: exactly the
// names it makes, "<file>.tmp-PID" beside the file the path names (through its links), and only
// those of a process that is no longer alive. Any other file is left alone, whatever its name.
// The number removed.
int RemoveStaleTemporaries(const std::string& path);
// Renames a file within a folder; false on failure.
bool Rename(const std::string& from, const std::string& to);
// Moves a damaged file out of the way so that nothing is written over it: renames it to
// "<path>.corrupt-YYYYmmdd-HHMMSS" (local wall clock), adding "-2", "-3", ... when that name is
// taken, so an earlier one is never replaced. The new path, or nullopt when the rename failed.
// Both outcomes are logged.
std::optional<std::string> MoveAside(const std::string& path);
// A file written for the player outside the game's own files: a screenshot, a frame log. It is
// only ever a regular file, created or replaced in place: a FIFO, a device, a folder or a file
// of the kernel's (/proc, /sys) is refused, and so is a file of the data folder in use, which a
// screenshot would otherwise overwrite: compared by device and inode (a link or a second name
// of the save is the save) and the folder by its real path. Opening never blocks.
class OutputFile {
 public:
  enum class Status {
    Opened,
    Refused,  // not a file the player may be given as output (bad input)
    Failed,   // a file that could be, but cannot be opened now (its mode, a read-only disk)
  };

  OutputFile() = default;
  ~OutputFile();
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Opens the file for writing, emptied (created when missing). The reason goes to why.
  Status Open(const std::string& path, std::string* why = nullptr);
  // Whether Open would succeed, without emptying a file that is there (a missing one is made).
  static Status Check(const std::string& path, std::string* why = nullptr);
  bool is_open() const { return fd_ >= 0; }
  // All the bytes, or false with the reason (a full disk).
  bool Write(std::span<const std::uint8_t> bytes, std::string* why = nullptr);
  // Closes the file; false with the reason when the last of its writes failed there.
  bool Close(std::string* why = nullptr);

 private:
  Status OpenFile(const std::string& path, bool empty, std::string* why);
  int fd_ = -1;
  std::string path_;
};

}  // namespace file

// Fault injection for tests: what a machine does that a test cannot easily make it do (a file
// that root may still read, a disk that is not full). An injected fault acts as the real failure
// would, inside the operations above, and stays until cleared.
namespace storage_faults {
// Opening or reading a path that ends with `suffix` fails with err (e.g. EACCES).
void FailReads(const std::string& suffix, int err);
// Writing a file whose path ends with `suffix` fails with err (e.g. ENOSPC, EROFS).
void FailWrites(const std::string& suffix, int err);
void Clear();
}  // namespace storage_faults

}  // namespace engine
