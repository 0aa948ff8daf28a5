#include "app/window_game.h"

#include <cstdio>

#include "app/games_backend.h"
#include "app/service_backends.h"
#include "platform/backend/local/local_games_service.h"
#include "platform/engine/audio.h"
#include "platform/engine/runner.h"
#include "platform/engine/scene.h"
#include "platform/engine/settings.h"
#include "platform/engine/storage.h"
#include "scenes/scenes.h"

namespace pinpick {

WindowGame::WindowGame(const backend::WindowOptions& options, std::string player,
                       std::string gamesServer)
    : options_(options),
      player_(std::move(player)),
      gamesServer_(std::move(gamesServer)),
      window_(std::make_unique<backend::WindowApp>(options)) {}

WindowGame::~WindowGame() {
  const bool opened = services_ != nullptr;
  window_.reset();  // keeps the window's place in the settings, then closes SDL
  if (!opened) return;
  engine::Runner::Reset();
  services_.reset();
  engine::SceneManager::ClearRegistry();
  engine::Audio::Close();
}

bool WindowGame::Open() {
  // The window opens at the size and place it had, full screen if it was, and with the sound
  // as the player left it.
  engine::Settings::Load();
  if (!window_->Open()) {
    // Standard error without iostreams, which a browser's download would carry for nothing.
    std::fprintf(stderr, "pinpick: %s\n", window_->error().c_str());
    return false;
  }
  // Before the scene is built, so its audio sources find the device.
  engine::Audio::Open();
  // Answers take about as long as a phone's service.
  constexpr double kServiceAnswerSeconds = 0.3;
  ServiceOptions services{engine::Storage::persistentDataPath(),
                          player_,
                          kServiceAnswerSeconds,
                          engine::Storage::persistentDataPath(),
                          {}};
  std::string fault;
  if (!ChooseGamesServer(gamesServer_, engine::Settings::gamesServer(), &services.gamesServer,
                         &fault))
    std::fprintf(stderr, "pinpick: %s\n", fault.c_str());  // the command line checked it before
  services_ = std::make_unique<ServiceBackends>(services);
  services_->games().SetDebugLog(
      [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
  RegisterScenes();
  SetAdvertTestMode(false);  // the window plays the full spot
  engine::SceneManager::LoadNow(0);
  return true;
}

bool WindowGame::Step() {
  return services_ && window_->Step();
}

int WindowGame::result() const {
  return window_->result();
}

int WindowGame::Run() {
  if (!Open()) return 1;
  while (Step()) window_->WaitForNextFrame();
  return result();
}

}  // namespace pinpick
