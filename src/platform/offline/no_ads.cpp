#include "platform/offline/no_ads.h"

#include "platform/engine/completions.h"

namespace platform {

void NoAds::Show(const std::string&, std::function<void(VideoResult)> done) {
  if (done) engine::Completions::Post([done = std::move(done)] { done(VideoResult::Failed); });
}

}  // namespace platform
