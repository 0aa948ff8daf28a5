#pragma once
// The spot an advertising backend plays when the adverts are the game's own (the house videos):
// the game makes it, the backend builds it on the overlay and poses it frame by frame. Beside
// ads.h because the game provides it without knowing which backend, if any, plays it.

#include <functional>
#include <memory>

namespace engine {
class GameObject;
class Scene;
}  // namespace engine

namespace platform {

class HouseSpot {
 public:
  virtual ~HouseSpot() = default;
  // Builds the spot's objects under `root`, a full-screen canvas of the overlay; `close` is
  // what its close button calls. False when the spot cannot be built (it then never plays).
  virtual bool Build(engine::Scene& overlay, engine::GameObject* root,
                     std::function<void()> close) = 0;
  // The picture `t` seconds into a break of `length` seconds.
  virtual void Pose(float t, float length) = 0;
};

// How a backend gets a spot to build: the game's maker, handed over by whoever sets up the run.
using HouseSpotMaker = std::function<std::unique_ptr<HouseSpot>()>;

}  // namespace platform
