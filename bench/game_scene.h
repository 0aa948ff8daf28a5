#pragma once
// The real game scene for the frame benchmarks: started headless on a fixed seed and clock with a
// save folder of its own, stepped at 60 frames a second, and the lock that the lock benchmarks
// keep in play.

#include <cstdint>
#include <string_view>

struct SDL_Renderer;
struct SDL_Surface;

namespace backend::local {
class HouseVideos;
}

namespace bench {

// The advertising backend of the benchmarks, as the window's: the house videos. Installed by
// StartGameScene.
backend::local::HouseVideos& Adverts();

// Loads the game scene and runs its first `frames` frames. The save folder is a fresh one under
// the system's temporary folder, named after `folder` and the process.
void StartGameScene(std::string_view folder, int frames = 5);
// Resets the engine and removes the save folder.
void StopGameScene();

// The game scene started as StartGameScene starts it, with SDL's software renderer drawing into
// a surface of its own of `width` x `height` (as the headless screenshots draw), for the drawing
// benchmarks; the renderer, the surface and the scene go at the end of its scope. renderer() is
// null when none could be made.
class DrawnGameScene {
 public:
  DrawnGameScene(std::string_view folder, int width, int height);
  ~DrawnGameScene();
  DrawnGameScene(const DrawnGameScene&) = delete;
  DrawnGameScene& operator=(const DrawnGameScene&) = delete;
  SDL_Surface* surface() const { return surface_; }
  SDL_Renderer* renderer() const { return renderer_; }

 private:
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
};

// Runs `frames` frames of 1/60 s, each followed by `afterFrame` when one is set (the drawing
// benchmarks draw the frames that lead to a view, as the window does).
void Settle(int frames);
void SetAfterSettleFrame(void (*afterFrame)());
// Runs one frame of 1/60 s and gives the heap allocations it made.
std::uint64_t AllocationsOfFrame();

// Chest `type`, owned and on the stand as a committed choice leaves it: its model is the one that
// opens and pours (a chest that is not owned or not shown pours nothing).
void ChooseOwnedChest(int type);

// The two-zone chest at the top difficulty, bought, chosen and started, 60 frames in.
void EnterTopLock();
// One frame of that lock: a tap on every 20th `frame` (hits and misses both), then the hearts and
// the clock topped up so the lock never ends.
void StepTopLock(std::uint64_t frame);

}  // namespace bench
