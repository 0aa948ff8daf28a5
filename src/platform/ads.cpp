#include "platform/ads.h"

#include <algorithm>
#include <utility>

#include "platform/engine/completions.h"
#include "platform/offline/house_videos.h"

namespace platform {
namespace {
Ads* g_client = nullptr;
}

Ads& Ads::Get() {
  static HouseVideos house;
  return g_client ? *g_client : house;
}

void Ads::Set(Ads* client) {
  g_client = client;
}

void AdsListeners::Add(AdsListener* listener) {
  if (listener && std::find(listeners_->begin(), listeners_->end(), listener) == listeners_->end())
    listeners_->push_back(listener);
}

void AdsListeners::Remove(AdsListener* listener) {
  std::erase(*listeners_, listener);
}

void AdsListeners::Post(void (*deliver)(AdsListener&, const std::string&, ShowResult),
                        std::string text, ShowResult result) {
  std::weak_ptr<std::vector<AdsListener*>> weak = listeners_;
  engine::Completions::Post([weak, deliver, text = std::move(text), result] {
    auto listeners = weak.lock();
    if (!listeners) return;
    // A listener may remove itself (or another) while it hears the notice.
    const std::vector<AdsListener*> now = *listeners;
    for (AdsListener* l : now)
      if (std::find(listeners->begin(), listeners->end(), l) != listeners->end())
        deliver(*l, text, result);
  });
}

void AdsListeners::PostFinished(const std::string& placementId, ShowResult result) {
  Post([](AdsListener& l, const std::string& id, ShowResult r) { l.OnAdFinished(id, r); },
       placementId, result);
}
void AdsListeners::PostReady(const std::string& placementId) {
  Post([](AdsListener& l, const std::string& id, ShowResult) { l.OnAdReady(id); }, placementId,
       ShowResult::Failed);
}
void AdsListeners::PostError(const std::string& message) {
  Post([](AdsListener& l, const std::string& text, ShowResult) { l.OnAdError(text); }, message,
       ShowResult::Failed);
}
void AdsListeners::PostStarted(const std::string& placementId) {
  Post([](AdsListener& l, const std::string& id, ShowResult) { l.OnAdStarted(id); }, placementId,
       ShowResult::Failed);
}

}  // namespace platform
