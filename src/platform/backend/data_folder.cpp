#include "platform/backend/data_folder.h"

#include <SDL.h>

#if defined(__unix__) && !defined(__EMSCRIPTEN__)
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#endif

#include "platform/engine/log.h"

namespace backend {

#if defined(__unix__) && !defined(__EMSCRIPTEN__)
namespace {

// An environment variable that names an absolute path; empty otherwise. The XDG base directory
// rules ignore an empty or a relative XDG_DATA_HOME, and a relative HOME is no better.
std::string AbsoluteFromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return {};
  return value;
}

}  // namespace

std::string DefaultDataFolder() {
  // $XDG_DATA_HOME/pinpick/pinpick, or ~/.local/share/pinpick/pinpick: where SDL's preference
  // path puts it, but with the base directory rules kept (SDL takes any XDG_DATA_HOME as it is).
  std::string base = AbsoluteFromEnvironment("XDG_DATA_HOME");
  if (base.empty()) {
    std::string home = AbsoluteFromEnvironment("HOME");
    if (home.empty())
      if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
        home = pw->pw_dir;
    if (home.empty()) {
      engine::Log::Write("No user data folder: neither XDG_DATA_HOME nor HOME names a folder");
      return {};
    }
    base = home + "/.local/share";
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  const std::string folder = (base == "/" ? "" : base) + "/pinpick/pinpick";
  // The folders made here are the player's alone, as the base directory rules ask.
  for (std::size_t at = folder.find('/', 1);; at = folder.find('/', at + 1)) {
    const std::string part = folder.substr(0, at);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      engine::Log::Write("No user data folder: cannot create " + part + ": " +
                         std::strerror(errno));
      return {};
    }
    if (at == std::string::npos) break;
  }
  return folder;
}

#else

std::string DefaultDataFolder() {
  char* path = SDL_GetPrefPath("pinpick", "pinpick");
  if (!path) {
    engine::Log::Write(std::string("No user data folder: ") + SDL_GetError());
    return {};
  }
  std::string folder(path);
  SDL_free(path);
  while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  return folder;
}

#endif

void ShowMessageBox(const std::string& title, const std::string& text) {
  engine::Log::Write(title + ": " + text);
  if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(), nullptr) != 0) {
    engine::Log::Write(std::string("No message box: ") + SDL_GetError());
  }
}

}  // namespace backend
