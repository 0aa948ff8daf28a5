#include "app/service_backends.h"

#include "app/games_backend.h"
#include "platform/ads.h"
#include "platform/analytics.h"
#include "platform/backend/local/house_videos.h"
#include "platform/backend/local/local_analytics.h"
#include "scenes/scenes.h"
#include "services/run_store.h"

namespace pinpick {

ServiceBackends::ServiceBackends(const ServiceOptions& options)
    : analytics_(std::make_unique<backend::LocalAnalytics>(PINPICK_VERSION)),
      games_(std::make_unique<GamesBackend>(options.folder, options.player,
                                            options.answerDelaySeconds)),
      // After the games service: its kinds of failure are listed first.
      adverts_(std::make_unique<backend::local::HouseVideos>(MakeHouseSpot)) {
  platform::Analytics::Set(analytics_.get());
  platform::Ads::Set(adverts_.get());
  if (!options.runsFolder.empty()) {
    runs_ = std::make_unique<RunStore>(options.runsFolder);
    RunStore::Use(runs_.get());
  }
}

ServiceBackends::~ServiceBackends() {
  if (runs_) RunStore::Use(nullptr);
  platform::Ads::Set(nullptr);
  platform::Analytics::Set(nullptr);
}

}  // namespace pinpick
