#include "platform/engine/storage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/engine/clock.h"
#include "platform/engine/log.h"

namespace engine {
namespace {

std::string& DataPath() {
  static std::string path;
  return path;
}

void LogError(const std::string& what, const std::string& path, int err) {
  Log::Write("Storage: " + what + " " + path + ": " + std::strerror(err));
}

std::string Folder(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// mkdir -p: each missing folder along the path, in order.
bool MakeFolders(const std::string& path) {
  for (std::size_t i = 1; i <= path.size(); ++i) {
    if (i != path.size() && path[i] != '/') continue;
    std::string part = path.substr(0, i);
    if (::mkdir(part.c_str(), 0777) == 0 || errno == EEXIST) continue;
    LogError("cannot create folder", part, errno);
    return false;
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    Log::Write("Storage: not a folder: " + path);
    return false;
  }
  return true;
}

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
  int err = errno;
  ::close(fd);
  errno = err;
  return ok;
}

}  // namespace

void Storage::SetPersistentDataPath(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  DataPath() = p;
  if (!p.empty()) MakeFolders(p);
}

const std::string& Storage::persistentDataPath() {
  return DataPath();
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

std::optional<std::vector<std::uint8_t>> ReadAll(const std::string& path, std::size_t max_bytes) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    LogError("cannot open", path, errno);
    return std::nullopt;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    Log::Write("Storage: not a regular file: " + path);
    ::close(fd);
    return std::nullopt;
  }
  if (static_cast<std::uint64_t>(st.st_size) > max_bytes) {
    Log::Write("Storage: " + path + " is larger than " + std::to_string(max_bytes) + " bytes");
    ::close(fd);
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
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
      LogError("cannot read", path, errno);
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (got > max_bytes) {
    Log::Write("Storage: " + path + " is larger than " + std::to_string(max_bytes) + " bytes");
    return std::nullopt;
  }
  bytes.resize(got);
  return bytes;
}

bool WriteAtomic(const std::string& path, std::span<const std::uint8_t> bytes) {
  // One writer at a time within the process; the pid keeps processes apart, and a temporary file
  // left by a process that died can be reused by the next one with the same pid.
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  const std::string tmp = path + ".tmp-" + std::to_string(::getpid());

  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    LogError("cannot create", tmp, errno);
    return false;
  }
  if (!WriteFully(fd, bytes.data(), bytes.size())) {
    LogError("cannot write", tmp, errno);
    ::close(fd);
    ::unlink(tmp.c_str());
    return false;
  }
  if (::fsync(fd) != 0) {
    LogError("cannot sync", tmp, errno);
    ::close(fd);
    ::unlink(tmp.c_str());
    return false;
  }
  if (::close(fd) != 0) {
    LogError("cannot close", tmp, errno);
    ::unlink(tmp.c_str());
    return false;
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    LogError("cannot replace", path, errno);
    ::unlink(tmp.c_str());
    return false;
  }
  // Without this the rename itself may not survive a power loss.
  if (!SyncFolder(Folder(path))) {
    LogError("cannot sync the folder of", path, errno);
    return false;
  }
  return true;
}

bool Rename(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) == 0) return true;
  Log::Write("Storage: cannot rename " + from + " to " + to + ": " + std::strerror(errno));
  return false;
}

std::optional<std::string> MoveAside(const std::string& path) {
  const std::string base = path + ".corrupt-" + Stamp();
  std::string target = base;
  for (int n = 2; Exists(target); ++n) target = base + "-" + std::to_string(n);
  if (!Rename(path, target)) {
    Log::Write("Storage: could not move " + path + " aside; it stays where it is");
    return std::nullopt;
  }
  Log::Write("Storage: moved " + path + " aside to " + target);
  return target;
}

}  // namespace file
}  // namespace engine
