#pragma once
// The game in a window: the one object that owns a window run, its window and its service
// backends, and sets the engine up for it. A host steps it a frame at a time: the desktop loop
// (Run) paces the frames and waits while the window is hidden; a host that owns the loop (a
// browser) keeps the object alive and calls Step from its own frame callback.

#include <memory>
#include <string>

#include "platform/backend/sdl/window_app.h"

namespace pinpick {

class ServiceBackends;

class WindowGame {
 public:
  // The data folder is the engine's persistent data path, set (and locked) before. `player` is
  // who a silent sign-in signs in before anyone has signed in on the folder (the desktop
  // account; in a browser, which has none, "player"). `gamesServer`: the command line's games
  // server (checked before); empty: the settings' entry, else the local games service.
  WindowGame(const backend::WindowOptions& options, std::string player,
             std::string gamesServer = {});
  ~WindowGame();
  WindowGame(const WindowGame&) = delete;
  WindowGame& operator=(const WindowGame&) = delete;

  // The settings, the window, then the audio, the services and the loading scene. False when
  // the window cannot be opened (said on standard error); nothing else is set up then.
  bool Open();
  // One frame; false once the run should end.
  bool Step();
  // The window the steps draw in, for a host's own loop.
  backend::WindowApp& window() { return *window_; }
  // The services the run plays on (null before Open): for a host's own state hooks.
  ServiceBackends* services() { return services_.get(); }
  // 0 on a normal end; 1 when a requested screenshot could not be written.
  int result() const;

  // The desktop loop: Open, then steps until the window closes. The process exit status: 1 when
  // the window cannot be opened.
  int Run();

 private:
  backend::WindowOptions options_;
  std::string player_;
  std::string gamesServer_;
  std::unique_ptr<backend::WindowApp> window_;
  std::unique_ptr<ServiceBackends> services_;
};

}  // namespace pinpick
