/*
 * Sets up and tears down the engine around one benchmark and drives the game through GameManager's
 * singleton. StartGameScene must run first, since the chest and lock helpers use the manager
 * without a null check; StopGameScene undoes it, and DrawnGameScene ties the pair to a scope.
 * Frames advance through Runner::Frame at a fixed step, so game time doesn't depend on how fast
 * the machine runs.
 */
#include "game_scene.h"

#include <SDL.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "alloc_counter.h"
#include "core/game_manager.h"
#include "platform/ads.h"
#include "platform/backend/local/house_videos.h"
#include "platform/engine/audio.h"
#include "platform/engine/clock.h"
#include "platform/engine/input.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "platform/engine/runner.h"
#include "platform/engine/scene.h"
#include "platform/engine/storage.h"
#include "scenes/scenes.h"
#include "screens/menu_manager.h"

namespace bench {
using namespace engine;

backend::local::HouseVideos& Adverts() {
  // Built on the first call and kept until exit, so the pointer given to Ads::Set outlives each
  // scene; its state carries over between benchmarks.
  static backend::local::HouseVideos house(MakeHouseSpot);
  return house;
}

void StartGameScene(std::string_view folder, int frames) {
  Log::SetEcho(false);
  Audio::DisableDevice();
  Runner::Reset();
  // Seed, clock and save path are set before LoadNow, so the scene already starts under them.
  Random::Seed(7);
  Clock::SetOverride(639000000000000000ULL);
  auto dir = std::filesystem::temp_directory_path() /
             (std::string(folder) + "-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  Storage::SetPersistentDataPath(dir.string());
  RegisterScenes();
  platform::Ads::Set(&Adverts());
  SceneManager::LoadNow(1);
  Settle(frames);
}

void StopGameScene() {
  Runner::Reset();
  SceneManager::ClearRegistry();
  // With an error code, a failed removal doesn't throw, which matters when the destructor calls
  // this.
  std::error_code ec;
  std::filesystem::remove_all(Storage::persistentDataPath(), ec);
}

DrawnGameScene::DrawnGameScene(std::string_view folder, int width, int height) {
  StartGameScene(folder);
  surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
  renderer_ = surface_ ? SDL_CreateSoftwareRenderer(surface_) : nullptr;
}

DrawnGameScene::~DrawnGameScene() {
  // The renderer draws into the surface, so it goes first.
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (surface_) SDL_FreeSurface(surface_);
  StopGameScene();
}

namespace {
// A plain function pointer can't capture, so callers reach their state through globals and must
// clear the hook before that state dies.
void (*after_settle_frame)() = nullptr;
}  // namespace

void SetAfterSettleFrame(void (*afterFrame)()) {
  after_settle_frame = afterFrame;
}

void Settle(int frames) {
  for (int i = 0; i < frames; ++i) {
    Runner::Frame(1 / 60.f);
    if (after_settle_frame) after_settle_frame();
  }
}

std::uint64_t AllocationsOfFrame() {
  // The counter is program-wide: allocations by other threads during the frame count too.
  const std::uint64_t before = AllocationCount();
  Runner::Frame(1 / 60.f);
  return AllocationCount() - before;
}

void ChooseOwnedChest(int type) {
  GameManager* gm = GameManager::Instance;
  gm->chestType = type;
  gm->chestBought[static_cast<std::size_t>(type)] = true;
  for (engine::GameObject* model : gm->menuManager->chestModel) model->SetActive(false);
  gm->menuManager->SetStarterChestActive(type, 0);
}

void EnterTopLock() {
  GameManager* gm = GameManager::Instance;
  gm->chestType = 5;
  gm->chestBought[5] = true;
  gm->difficultyLevel = 9;
  // A player who has come this far is long past the first locks, which show a hint.
  gm->stat_chestsTotal = 500;
  gm->stat_klickedPins = 20000;
  gm->CalculateChest();
  gm->GoToChest();
  gm->StartGame();
  Settle(60);
}

void StepTopLock(std::uint64_t frame) {
  // Frames 0, 20, 40 tap: three a second, each fed before the frame that handles it.
  if (frame % 20 == 0) Input::FeedTapOnly();
  Runner::Frame(1 / 60.f);
  GameManager* gm = GameManager::Instance;
  gm->life = 5;
  if (gm->timeForChest < 30) gm->timeForChest = 100;
  // Refilled only below the threshold: 4 becomes 40, while 5 stays and can still fall.
  if (gm->actualLockLife < 5) gm->actualLockLife = 40;
}

}  // namespace bench
