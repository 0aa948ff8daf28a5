#include "platform/engine/storage.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <utility>

#if defined(__linux__) && __has_include(<linux/magic.h>)
#include <linux/magic.h>
#define PINPICK_KERNEL_FILE_SYSTEMS 1
#endif

#include "platform/engine/clock.h"
#include "platform/engine/log.h"
#include "platform/engine/private_folder.h"

namespace engine {
namespace {

std::string& DataPath() {
  static std::string path;
  return path;
}

FolderLock& DataLock() {
  static FolderLock lock;
  return lock;
}

void LogError(const std::string& what, const std::string& path, int err) {
  Log::Write("Storage: " + what + " " + path + ": " + std::strerror(err));
}

void SetWhy(std::string* why, std::string text) {
  if (why != nullptr) *why = std::move(text);
}

// Works on the text alone: "a/b.json" gives "a", "/b.json" gives "/", and "b.json" gives ".", so
// the result can be opened or joined without a special case for the empty string.
std::string Folder(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The kind of a non-regular file, in words.
std::string KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

struct Fault {
  std::string suffix;
  int err = 0;
};
struct Faults {
  std::mutex mutex;
  std::vector<Fault> reads, writes;
};
Faults& InjectedFaults() {
  static Faults f;
  return f;
}
// The injected error for the path, or 0.
int Injected(const std::vector<Fault>& list, const std::string& path) {
  std::lock_guard lock(InjectedFaults().mutex);
  // The first entry that matches wins, in the order the faults were added.
  for (const auto& f : list)
    if (path.ends_with(f.suffix)) return f.err;
  return 0;
}

// mkdir -p: each missing folder along the path, in order.
bool MakeFolders(const std::string& path) {
  // Starting at 1 keeps the leading slash from becoming a part of its own: "/a/b" makes "/a" at i
  // = 2 and "/a/b" at i = 4.
  for (std::size_t i = 1; i <= path.size(); ++i) {
    if (i != path.size() && path[i] != '/') continue;
    std::string part = path.substr(0, i);
    if (::mkdir(part.c_str(), 0777) == 0 || errno == EEXIST) continue;
    LogError("cannot create folder", part, errno);
    return false;
  }
  // mkdir also answers EEXIST when a plain file has the name, so only this check proves that the
  // path ends in a folder.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    Log::Write("Storage: not a folder: " + path);
    return false;
  }
  return true;
}

// write may take fewer bytes than it is offered, so the rest is offered again until nothing is
// left. On failure errno still holds the cause, and the caller has to read it before its next
// system call.
bool WriteFully(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// "YYYYmmdd-HHMMSS" of the local wall clock.
std::string Stamp() {
  using namespace std::chrono;
  // Ticks count from 0001-01-01. When they come to 719162 * 86400 + 3661 seconds, the day is
  // 1970-01-01 and 3661 seconds are left, which gives "19700101-010101".
  std::uint64_t ticks = Clock::NowTicks();
  std::uint64_t seconds = ticks / Clock::kTicksPerSecond;
  // 0001-01-01 is 719162 days before 1970-01-01.
  auto day = sys_days{} + days{static_cast<std::int64_t>(seconds / 86400) - 719162};
  year_month_day ymd{day};
  std::uint64_t s = seconds % 86400;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d%02u%02u-%02u%02u%02u", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<unsigned>(s / 3600), static_cast<unsigned>(s / 60 % 60),
                static_cast<unsigned>(s % 60));
  return buf;
}

bool SyncFolder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  // close may change errno, so the result of fsync is kept and put back for the caller to report.
  int err = errno;
  ::close(fd);
  errno = err;
  return ok;
}

// WriteAtomic appends this mark and its pid, and RemoveStaleTemporaries looks for exactly that
// form; change one and the other has to follow.
constexpr const char* kTemporaryMark = ".tmp-";

// The path with every link and dot resolved; empty when it does not lead anywhere.
std::string RealPath(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return {};
  std::string out(real);
  std::free(real);
  return out;
}

// Whether the file is one of the data folder's (one that a name in it leads to, through its links
// or as a second name of the same file).
bool IsDataFolderFile(const struct stat& file, const std::string& folder) {
  if (folder.empty()) return false;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return false;
  bool found = false;
  while (dirent* e = ::readdir(dir)) {
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (::stat((folder + "/" + std::string(name)).c_str(), &st) == 0 && st.st_dev == file.st_dev &&
        st.st_ino == file.st_ino) {
      found = true;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

// Whether the path lies in one of the kernel's own file systems, whose "regular files" are
// switches (/proc/sysrq-trigger, /sys/power/state): writing one is never a file's output.
bool OnKernelFileSystem(const std::string& path) {
#ifdef PINPICK_KERNEL_FILE_SYSTEMS
  struct statfs fs {};
  if (::statfs(path.c_str(), &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case PSTOREFS_MAGIC:
    case EFIVARFS_MAGIC:
    case BPF_FS_MAGIC:
      return true;
    default:
      return false;
  }
#else
  (void)path;
  return false;
#endif
}

}  // namespace

void Storage::SetPersistentDataPath(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  // The lock belongs to the old folder, so a new path gives it up and LockDataFolder has to be
  // called again. Setting the same folder, with or without trailing slashes, keeps it.
  if (p != DataPath()) DataLock().Release();
  DataPath() = p;
  if (!p.empty()) MakeFolders(p);
}

const std::string& Storage::persistentDataPath() {
  return DataPath();
}

Storage::LockResult Storage::LockDataFolder(std::string* why) {
  if (DataPath().empty()) {
    SetWhy(why, "no data folder");
    return LockResult::Failed;
  }
  FolderLock lock;
  switch (lock.Take(DataPath(), why)) {
    case FolderLock::Status::InUse:
      return LockResult::InUse;
    case FolderLock::Status::Failed:
      return LockResult::Failed;
    case FolderLock::Status::Held:
      break;
  }
  DataLock() = std::move(lock);
  for (const char* name : kAtomicFiles) file::RemoveStaleTemporaries(DataPath() + "/" + name);
  return LockResult::Held;
}

void Storage::UnlockDataFolder() {
  DataLock().Release();
}

bool Storage::DataFolderLocked() {
  return DataLock().held();
}

bool Storage::DataFolderLockLost() {
  // StillOurs is false for a lock that was never taken as well, so held() is needed to tell that
  // case from a lost one.
  return DataLock().held() && !DataLock().StillOurs();
}

FolderLock::~FolderLock() {
  Release();
}

FolderLock::FolderLock(FolderLock&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)) {
  // Without this the destructor of the moved-from object would close the descriptor now owned
  // here, and the lock would go with it.
  other.fd_ = -1;
}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    other.fd_ = -1;
  }
  return *this;
}

// There is no separate unlock call: closing the descriptor drops the flock. With fd_ back at -1 a
// second call does nothing.
void FolderLock::Release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  path_.clear();
}

FolderLock::Status FolderLock::Take(const std::string& folder, std::string* why) {
  Release();
  const std::string path = folder + "/" + kFileName;
  // O_NOFOLLOW and O_NONBLOCK: a link or a FIFO planted in the lock file's place is refused
  // rather than followed or waited on.
  // Read-only is enough for flock, and lets a lock file made by another user serve as well.
  int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    int err = errno;
    LogError("cannot open the lock file", path, err);
    SetWhy(why, std::strerror(err));
    return Status::Failed;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    Log::Write("Storage: the lock file " + path + " is not a regular file");
    SetWhy(why, "the lock file " + path + " is not a regular file");
    ::close(fd);
    return Status::Failed;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int err = errno;
    ::close(fd);
    // LOCK_NB makes flock return at once, and EWOULDBLOCK is its answer when the lock is held
    // elsewhere. Other errors say nothing about another holder and count as Failed.
    if (err == EWOULDBLOCK) {
      Log::Write("Storage: " + folder + " is in use by another process");
      SetWhy(why, "in use by another process");
      return Status::InUse;
    }
    LogError("cannot lock", path, err);
    SetWhy(why, std::strerror(err));
    return Status::Failed;
  }
  // The members are set only after every check has passed, so a Take that fails leaves the object
  // unlocked.
  fd_ = fd;
  path_ = path;
  return Status::Held;
}

bool FolderLock::StillOurs() const {
  if (fd_ < 0) return false;
  struct stat mine {
  }, there{};
  if (::fstat(fd_, &mine) != 0 || ::lstat(path_.c_str(), &there) != 0) return false;
  // Device and inode together identify a file. Our open descriptor keeps the old inode in use, so
  // a lock file made anew at the same path cannot have the same pair.
  return mine.st_dev == there.st_dev && mine.st_ino == there.st_ino;
}

namespace file {

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool Delete(const std::string& path) {
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return true;
  LogError("cannot delete", path, errno);
  return false;
}

namespace {

// Read and ReadTail: the whole of a regular file, or (tail) its last max_bytes bytes.
ReadResult ReadFile(const std::string& path, std::size_t max_bytes, bool tail) {
  ReadResult r;
  auto fail = [&](ReadStatus status, std::string reason) {
    r.status = status;
    r.reason = std::move(reason);
    r.bytes.clear();
    Log::Write("Storage: cannot read " + path + ": " + r.reason);
    return std::move(r);
  };
  // What is there, before anything is opened: opening a device can do things by itself.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    int err = errno;
    if (err == ENOENT) {
      r.status = ReadStatus::Missing;
      r.reason = std::strerror(err);
      return r;
    }
    return fail(ReadStatus::Unreadable, std::strerror(err));
  }
  if (!S_ISREG(st.st_mode)) return fail(ReadStatus::NotRegular, KindOf(st.st_mode));
  if (int err = Injected(InjectedFaults().reads, path)) {
    return fail(ReadStatus::Unreadable, std::strerror(err));
  }
  // Non-blocking: swapped for a FIFO between the stat and here, it still cannot hang us.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    int err = errno;
    return fail(err == ENOENT ? ReadStatus::Missing : ReadStatus::Unreadable, std::strerror(err));
  }
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail(ReadStatus::NotRegular, KindOf(st.st_mode));
  }
  // A mode that lets nobody read the file says to leave it be, to root as well (whom the kernel
  // lets open it anyway): the player's way of keeping a file as it is.
  if ((st.st_mode & (S_IRUSR | S_IRGRP | S_IROTH)) == 0) {
    ::close(fd);
    return fail(ReadStatus::Unreadable, "its mode lets nobody read it");
  }
  auto too_large = [&] {
    return fail(ReadStatus::TooLarge, "larger than " + std::to_string(max_bytes) + " bytes");
  };
  if (static_cast<std::uint64_t>(st.st_size) > max_bytes) {
    if (!tail) {
      ::close(fd);
      return too_large();
    }
    // The end of the file is what is wanted: a long one is not read through.
    if (::lseek(fd, st.st_size - static_cast<off_t>(max_bytes), SEEK_SET) < 0) {
      int err = errno;
      ::close(fd);
      return fail(ReadStatus::Unreadable, std::strerror(err));
    }
    r.tail = true;
    st.st_size = static_cast<off_t>(max_bytes);
  }
  std::vector<std::uint8_t>& bytes = r.bytes;
  bytes.resize(static_cast<std::size_t>(st.st_size));
  std::size_t got = 0;
  // One byte past the limit tells a file that grew since fstat from one that fits.
  for (;;) {
    if (got == bytes.size()) {
      if (bytes.size() > max_bytes) break;
      bytes.resize(bytes.size() + 1 + (bytes.size() < 4096 ? 4096 : bytes.size() / 2));
      if (bytes.size() > max_bytes + 1) bytes.resize(max_bytes + 1);
    }
    ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return fail(ReadStatus::Unreadable, std::strerror(err));
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (got > max_bytes) {
    if (!tail) return too_large();
    // Grown while it was read: its newest bytes are the last ones read.
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(got - max_bytes));
    got = max_bytes;
    r.tail = true;
  }
  bytes.resize(got);
  r.status = ReadStatus::Ok;
  return r;
}

}  // namespace

ReadResult Read(const std::string& path, std::size_t max_bytes) {
  return ReadFile(path, max_bytes, false);
}

ReadResult ReadTail(const std::string& path, std::size_t max_bytes) {
  return ReadFile(path, max_bytes, true);
}

std::optional<std::vector<std::uint8_t>> ReadAll(const std::string& path, std::size_t max_bytes) {
  ReadResult r = Read(path, max_bytes);
  if (!r) return std::nullopt;
  return std::move(r.bytes);
}

namespace {

// What the link at `at` names, as a path; nullopt when `at` is no link (or cannot be read).
std::optional<std::string> LinkTarget(const std::string& at) {
  struct stat st {};
  if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return std::nullopt;
  std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
  ssize_t n = ::readlink(at.c_str(), target.data(), target.size());
  if (n < 0 || static_cast<std::size_t>(n) >= target.size()) return std::nullopt;
  target.resize(static_cast<std::size_t>(n));
  return target.starts_with('/') ? target : Folder(at) + "/" + target;
}

// As many hops as the kernel allows; a loop ends there and the write then fails on it.
constexpr int kMaxHops = 40;

}  // namespace

std::string FollowLinks(const std::string& path) {
  std::string at = path;
  for (int hop = 0; hop < kMaxHops; ++hop) {
    auto next = LinkTarget(at);
    if (!next) return at;
    at = std::move(*next);
  }
  return at;
}

bool WriteAtomic(const std::string& path, std::span<const std::uint8_t> bytes, std::string* why,
                 bool privateMode) {
  // One writer at a time within the process; the pid keeps processes apart, and a temporary file
  // left by a process that died can be reused by the next one with the same pid.
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  // Renaming over a link would replace the link; the player's link stays and its file changes.
  const std::string target = FollowLinks(path);
  auto fail = [&](const std::string& what, const std::string& at, int err) {
    LogError(what, at, err);
    SetWhy(why, std::strerror(err));
    return false;
  };
  struct stat st {};
  if (::lstat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    Log::Write("Storage: not replacing " + target + ": it is " + KindOf(st.st_mode));
    SetWhy(why, target + " is " + KindOf(st.st_mode));
    return false;
  }
  const std::string tmp = target + kTemporaryMark + std::to_string(::getpid());

  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                  privateMode ? 0600 : 0666);
  if (fd < 0) return fail("cannot create", tmp, errno);
  // A temporary file left by a dead writer of the same pid keeps its old mode through O_TRUNC.
  if (privateMode && ::fchmod(fd, 0600) != 0) {
    int err = errno;
    ::close(fd);
    ::unlink(tmp.c_str());
    return fail("cannot restrict", tmp, err);
  }
  int injected = Injected(InjectedFaults().writes, target);
  if (injected != 0 || !WriteFully(fd, bytes.data(), bytes.size())) {
    int err = injected != 0 ? injected : errno;
    ::close(fd);
    ::unlink(tmp.c_str());
    return fail("cannot write", tmp, err);
  }
  if (::fsync(fd) != 0) {
    int err = errno;
    ::close(fd);
    ::unlink(tmp.c_str());
    return fail("cannot sync", tmp, err);
  }
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return fail("cannot close", tmp, err);
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return fail("cannot replace", target, err);
  }
  // Without this the rename itself may not survive a power loss.
  if (!SyncFolder(Folder(target))) return fail("cannot sync the folder of", target, errno);
  return true;
}

int RemoveStaleTemporaries(const std::string& path) {
  const std::string target = FollowLinks(path);
  const std::string folder = Folder(target);
  const auto slash = target.find_last_of('/');
  const std::string prefix =
      (slash == std::string::npos ? target : target.substr(slash + 1)) + kTemporaryMark;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return 0;
  int removed = 0;
  while (dirent* e = ::readdir(dir)) {
    std::string_view name = e->d_name;
    if (!name.starts_with(prefix)) continue;
    // The pid as WriteAtomic writes it: decimal, no sign, no leading zero.
    std::string_view digits = name.substr(prefix.size());
    pid_t pid = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    if (ec != std::errc() || end != digits.data() + digits.size() || pid <= 0 ||
        digits.front() == '0')
      continue;
    // A live writer's file is its own to finish or remove (one of another folder's game, when
    // the file is a link); the lock only says that no writer of this folder is alive.
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
    const std::string file = folder + "/" + std::string(name);
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (::unlink(file.c_str()) == 0) {
      Log::Write("Storage: removed the stale temporary file " + file);
      ++removed;
    } else {
      LogError("cannot remove the stale temporary file", file, errno);
    }
  }
  ::closedir(dir);
  return removed;
}

bool Rename(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) == 0) return true;
  Log::Write("Storage: cannot rename " + from + " to " + to + ": " + std::strerror(errno));
  return false;
}

std::optional<std::string> MoveAside(const std::string& path) {
  const std::string base = path + ".corrupt-" + Stamp();
  std::string target = base;
  // rename would silently replace an existing file, so a free name is looked for first. A second
  // file moved within the same second gets "-2", a third "-3".
  for (int n = 2; Exists(target); ++n) target = base + "-" + std::to_string(n);
  if (!Rename(path, target)) {
    Log::Write("Storage: could not move " + path + " aside; it stays where it is");
    return std::nullopt;
  }
  Log::Write("Storage: moved " + path + " aside to " + target);
  return target;
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

OutputFile::Status OutputFile::Open(const std::string& path, std::string* why) {
  return OpenFile(path, true, why);
}

OutputFile::Status OutputFile::Check(const std::string& path, std::string* why) {
  OutputFile file;
  return file.OpenFile(path, false, why);
}

OutputFile::Status OutputFile::OpenFile(const std::string& path, bool empty, std::string* why) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  path_.clear();
  auto refuse = [&](const std::string& what) {
    Log::Write("Storage: not writing " + path + ": " + what);
    SetWhy(why, what);
    return Status::Refused;
  };
  auto failed = [&](int err) {
    LogError("cannot write", path, err);
    SetWhy(why, std::strerror(err));
    return Status::Failed;
  };
  if (path.empty()) return refuse("no file name");
  // As every write of the game: through a link, the file it names. But a link or file that
  // another user put in a folder others can write (as /tmp is) could send the write anywhere,
  // over a file of the player's (of anyone's, for root): the README's own /tmp/f.log.
  std::string target = path;
  for (int hop = 0;; ++hop) {
    if (auto planted = PlantedByAnother(target)) return refuse(*planted);
    auto next = hop < kMaxHops ? LinkTarget(target) : std::nullopt;
    if (!next) break;
    target = std::move(*next);
  }
  struct stat st {};
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return failed(errno);
  // Looked at before anything is opened: opening a device can do things by itself.
  if (exists && !S_ISREG(st.st_mode)) return refuse("it is " + KindOf(st.st_mode));
  const std::string folder = RealPath(Folder(target));
  if (folder.empty()) return failed(errno);
  const std::string& data = Storage::persistentDataPath();
  if (!data.empty() && folder == RealPath(data))
    return refuse("it is in the data folder in use, " + data);
  if (exists && IsDataFolderFile(st, data))
    return refuse("it is one of the game's own files in " + data);
  if (OnKernelFileSystem(exists ? target : folder)) return refuse("it is a file of the kernel's");

  // Non-blocking, and not emptied before it is known to be a file: swapped for a FIFO or a
  // device since the look above, it still cannot hang us or lose anything.
  int fd = ::open(target.c_str(),
                  O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) {
    const int err = errno;
    if (err == ENXIO) return refuse("it is a FIFO");  // one that nobody reads
    return failed(err);
  }
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return refuse("it is " + KindOf(st.st_mode));
  }
  if (IsDataFolderFile(st, data)) {
    ::close(fd);
    return refuse("it is one of the game's own files in " + data);
  }
  if (empty && ::ftruncate(fd, 0) != 0) {
    const int err = errno;
    ::close(fd);
    return failed(err);
  }
  fd_ = fd;
  path_ = path;
  return Status::Opened;
}

bool OutputFile::Write(std::span<const std::uint8_t> bytes, std::string* why) {
  if (fd_ < 0) {
    SetWhy(why, "not open");
    return false;
  }
  const int injected = Injected(InjectedFaults().writes, path_);
  if (injected != 0 || !WriteFully(fd_, bytes.data(), bytes.size())) {
    const int err = injected != 0 ? injected : errno;
    LogError("cannot write", path_, err);
    SetWhy(why, std::strerror(err));
    return false;
  }
  return true;
}

bool OutputFile::Close(std::string* why) {
  if (fd_ < 0) return true;
  const int fd = std::exchange(fd_, -1);
  // Some file systems (NFS) report a failed write only here.
  if (::close(fd) != 0) {
    const int err = errno;
    LogError("cannot write", path_, err);
    SetWhy(why, std::strerror(err));
    return false;
  }
  return true;
}

}  // namespace file

namespace storage_faults {
void FailReads(const std::string& suffix, int err) {
  // Faults add up: a second one for the same suffix does not replace the first, whose error stays
  // in force until Clear.
  std::lock_guard lock(InjectedFaults().mutex);
  InjectedFaults().reads.push_back({suffix, err});
}
void FailWrites(const std::string& suffix, int err) {
  std::lock_guard lock(InjectedFaults().mutex);
  InjectedFaults().writes.push_back({suffix, err});
}
void Clear() {
  std::lock_guard lock(InjectedFaults().mutex);
  InjectedFaults().reads.clear();
  InjectedFaults().writes.clear();
}
}  // namespace storage_faults

}  // namespace engine
