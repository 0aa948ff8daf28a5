/*
 * Wraps two SDL calls, one for the data path and one for an error box, and logs SDL's reason when
 * either fails.
 */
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
  // Copied so that SDL's buffer can be freed; the trim below stops at one character, keeping a
  // bare "/".
  std::string folder(path);
  SDL_free(path);
  while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  return folder;
}

void ShowMessageBox(const std::string& title, const std::string& text) {
  engine::Log::Write(title + ": " + text);
  if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(), nullptr) != 0) {
    engine::Log::Write(std::string("No message box: ") + SDL_GetError());
  }
}

}  // namespace backend
