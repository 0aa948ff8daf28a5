#pragma once
// The advertising client: one rewarded-video placement. The game asks whether a video is
// ready, shows it, and hears later (through engine::Completions, on the main thread) whether it
// was watched to the end, which is what earns the reward.

#include <functional>
#include <string>

namespace platform {

enum class VideoResult { Finished, Skipped, Failed };

class Ads {
 public:
  virtual ~Ads() = default;

  // Starts the SDK with the game's identifier; `testMode` shows test videos only.
  virtual void Initialize(const std::string& gameId, bool testMode) = 0;
  virtual bool IsReady(const std::string& placement) const = 0;
  // Shows a video of `placement`; `done` hears how it ended.
  virtual void Show(const std::string& placement, std::function<void(VideoResult)> done) = 0;

  static Ads& Get();
  static void Set(Ads* client);  // not owned; null: the default again
};

}  // namespace platform
