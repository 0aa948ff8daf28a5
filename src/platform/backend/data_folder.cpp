#include "platform/backend/data_folder.h"

#include <SDL.h>

#include "platform/engine/log.h"

namespace backend {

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

}  // namespace backend
