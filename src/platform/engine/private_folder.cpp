#include "platform/engine/private_folder.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace engine {
namespace {

std::string UserName(uid_t uid) {
  if (const passwd* pw = ::getpwuid(uid); pw && pw->pw_name) return pw->pw_name;
  return "uid " + std::to_string(uid);
}

std::string Mode(mode_t mode) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04o", static_cast<unsigned>(mode & 07777));
  return buf;
}

// A group whose every member is the player: the player's own group (as a user private group
// is). A member is an account that has it as its primary group or is listed in it. A group with
// no member at all is not the player's either.
bool PlayersOwnGroup(gid_t gid, uid_t uid) {
  const group* gr = ::getgrgid(gid);
  if (gr == nullptr) return false;
  const std::string me = UserName(uid);
  int members = 0;
  for (char** m = gr->gr_mem; m && *m; ++m, ++members)
    if (me != *m) return false;
  ::setpwent();
  bool others = false;
  while (const passwd* pw = ::getpwent()) {
    if (pw->pw_gid != gid) continue;
    ++members;
    if (pw->pw_uid != uid) {
      others = true;
      break;
    }
  }
  ::endpwent();
  return !others && members > 0;
}

// The fault of one folder on the way, or nullopt. `above`: a folder above the data folder.
std::optional<std::string> FaultOf(const std::string& path, const struct stat& st, uid_t uid,
                                   bool above) {
  if (st.st_uid != uid && st.st_uid != 0)
    return path + " belongs to another user (" + UserName(st.st_uid) + ")";
  // In a sticky folder only an entry's owner may rename or remove it: the folder's own entry,
  // the data folder or one on its way, stays the player's.
  if (above && (st.st_mode & S_ISVTX) != 0) return std::nullopt;
  if ((st.st_mode & S_IWOTH) != 0)
    return path + " is writable by every user (mode " + Mode(st.st_mode) + ")";
  if ((st.st_mode & S_IWGRP) != 0 && !PlayersOwnGroup(st.st_gid, uid)) {
    const group* gr = ::getgrgid(st.st_gid);
    const std::string name = gr && gr->gr_name ? gr->gr_name : "gid " + std::to_string(st.st_gid);
    return path + " is writable by the group " + name + ", which is not yours alone (mode " +
           Mode(st.st_mode) + ")";
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> WhyOthersCanWrite(const std::string& folder) {
  char* real = ::realpath(folder.empty() ? "." : folder.c_str(), nullptr);
  if (real == nullptr) {
    const int err = errno;
    if (err == ENOENT || err == ENOTDIR) return std::nullopt;
    return folder + " cannot be checked: " + std::strerror(err);
  }
  std::string path(real);
  std::free(real);
  const uid_t uid = ::geteuid();
  for (bool above = false;; above = true) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
      return path + " cannot be checked: " + std::strerror(errno);
    if (auto fault = FaultOf(path, st, uid, above)) return fault;
    if (path == "/") return std::nullopt;
    const auto slash = path.find_last_of('/');
    path = slash == 0 ? "/" : path.substr(0, slash);
  }
}

std::optional<std::string> PlantedByAnother(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  const uid_t uid = ::geteuid();
  if (st.st_uid == uid) return std::nullopt;
  const auto slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : path.substr(0, slash);
  struct stat in {};
  if (::stat(folder.c_str(), &in) != 0 || in.st_uid == st.st_uid) return std::nullopt;
  const bool others = (in.st_mode & S_IWOTH) != 0 ||
                      ((in.st_mode & S_IWGRP) != 0 && !PlayersOwnGroup(in.st_gid, uid));
  if (!others) return std::nullopt;
  return path + " is " + (S_ISLNK(st.st_mode) ? "a link" : "a file") + " of another user (" +
         UserName(st.st_uid) + ") in a folder that others can write";
}

std::string DataFolderRefusal(const std::string& folder, const std::string& fault) {
  return "pinpick will not use the data folder " + folder + ": " + fault +
         ", so another user could steer what the game writes there. Make it writable by you "
         "alone, or choose another folder with --data-dir.";
}

}  // namespace engine
