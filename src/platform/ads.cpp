#include "platform/ads.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/engine/completions.h"

namespace platform {
namespace {

// The client until a backend is set: no advert is ever ready, and a show that is asked for
// anyway fails.
class NoAds : public Ads {
 public:
  void AddListener(AdsListener* listener) override { listeners_.Add(listener); }
  void RemoveListener(AdsListener* listener) override { listeners_.Remove(listener); }
  void Initialize(const std::string&, bool) override {}
  bool IsReady(const std::string&) const override { return false; }
  void Show(const std::string& placementId) override {
    listeners_.PostError("no adverts in this build");
    listeners_.PostFinished(placementId, ShowResult::Failed);
  }

 private:
  AdsListeners listeners_;
};

Ads* g_client = nullptr;

}  // namespace

Ads& Ads::Get() {
  static NoAds none;
  return g_client ? *g_client : none;
}

void Ads::Set(Ads* client) {
  g_client = client;
}

namespace {
// The lists alive now, by their id: a notice still queued when its backend went finds its list
// gone. Touched on the main thread only, as the notices are.
struct LiveLists {
  std::vector<std::pair<const AdsListeners*, std::uint32_t>> lists;
  std::uint32_t next_id = 1;
};
LiveLists& Live() {
  static LiveLists live;
  return live;
}
}  // namespace

AdsListeners::AdsListeners() : id_(Live().next_id++) {
  Live().lists.emplace_back(this, id_);
  listeners_.reserve(4);
  delivering_.reserve(4);
  notices_.reserve(8);
  text_.reserve(64);
}

AdsListeners::~AdsListeners() {
  std::erase(Live().lists, std::pair<const AdsListeners*, std::uint32_t>{this, id_});
}

void AdsListeners::Add(AdsListener* listener) {
  if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
    listeners_.push_back(listener);
}

void AdsListeners::Remove(AdsListener* listener) {
  std::erase(listeners_, listener);
}

void AdsListeners::Post(Kind kind, const std::string& text, ShowResult result) {
  std::uint32_t slot = 0;
  while (slot < notices_.size() && notices_[slot].pending) ++slot;
  if (slot == notices_.size()) notices_.emplace_back();
  Notice& n = notices_[slot];
  n.kind = kind;
  n.result = result;
  n.text.assign(text);
  n.pending = true;
  // Small enough for std::function to keep without allocating.
  AdsListeners* self = this;
  const std::uint32_t id = id_;
  engine::Completions::Post([self, id, slot] {
    auto& lists = Live().lists;
    if (std::find(lists.begin(), lists.end(),
                  std::pair<const AdsListeners*, std::uint32_t>{self, id}) == lists.end())
      return;
    self->Deliver(slot);
  });
}

void AdsListeners::Deliver(std::uint32_t slot) {
  // Copied out and the slot freed first: a listener may post (and so reuse or move the slots)
  // or remove itself or another while it hears the notice.
  const Kind kind = notices_[slot].kind;
  const ShowResult result = notices_[slot].result;
  text_.assign(notices_[slot].text);
  notices_[slot].pending = false;
  delivering_.assign(listeners_.begin(), listeners_.end());
  for (AdsListener* l : delivering_) {
    if (std::find(listeners_.begin(), listeners_.end(), l) == listeners_.end()) continue;
    switch (kind) {
      case Kind::Finished:
        l->OnAdFinished(text_, result);
        break;
      case Kind::Ready:
        l->OnAdReady(text_);
        break;
      case Kind::Error:
        l->OnAdError(text_);
        break;
      case Kind::Started:
        l->OnAdStarted(text_);
        break;
    }
  }
}

void AdsListeners::PostFinished(const std::string& placementId, ShowResult result) {
  Post(Kind::Finished, placementId, result);
}
void AdsListeners::PostReady(const std::string& placementId) {
  Post(Kind::Ready, placementId, ShowResult::Failed);
}
void AdsListeners::PostError(const std::string& message) {
  Post(Kind::Error, message, ShowResult::Failed);
}
void AdsListeners::PostStarted(const std::string& placementId) {
  Post(Kind::Started, placementId, ShowResult::Failed);
}

}  // namespace platform
