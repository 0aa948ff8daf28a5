#pragma once
// The advertising client: rewarded-video placements. The game registers a listener, starts the
// client with its game id, asks whether a placement is ready, shows it, and hears later
// (through engine::Completions, on the main thread, never inside the call) how it ended: only a
// video watched to the end earns the reward.

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// How a shown advert ended.
enum class ShowResult { Failed, Skipped, Finished };

// What the client tells the game. Every notice arrives on the main thread in the frame's drain
// of the completion queue, and reaches the listeners registered at that moment.
class AdsListener {
 public:
  virtual ~AdsListener() = default;
  // A shown advert has ended.
  virtual void OnAdFinished(const std::string& placementId, ShowResult result) = 0;
  // The other notices: a placement became ready, something went wrong, an advert began.
  virtual void OnAdReady(const std::string& placementId) = 0;
  virtual void OnAdError(const std::string& message) = 0;
  virtual void OnAdStarted(const std::string& placementId) = 0;
};

class Ads {
 public:
  virtual ~Ads() = default;

  // Listeners are not owned; one that goes away must remove itself first.
  virtual void AddListener(AdsListener* listener) = 0;
  virtual void RemoveListener(AdsListener* listener) = 0;
  // Starts the client with the game's identifier; `testMode` asks for test adverts only.
  // Calling it again changes nothing.
  virtual void Initialize(const std::string& gameId, bool testMode) = 0;
  // True when an advert of the placement can be shown now.
  virtual bool IsReady(const std::string& placementId) const = 0;
  // Shows an advert of the placement full-screen; OnAdFinished follows, Failed when it cannot
  // play (not initialised, not ready, no advert).
  virtual void Show(const std::string& placementId) = 0;

  // The client the game uses: the backend set at start, else one that never has an advert.
  static Ads& Get();
  static void Set(Ads* client);  // not owned; null: the default again
};

// The listener list a backend keeps, and its notices posted to engine::Completions. A notice
// is handed to the listeners registered when it is delivered, so one removed in between (its
// scene unloaded) never hears it; a notice whose backend has gone is dropped. Notices are kept
// in slots that are reused, so that posting one allocates nothing once the game runs.
class AdsListeners {
 public:
  AdsListeners();
  ~AdsListeners();
  AdsListeners(const AdsListeners&) = delete;
  AdsListeners& operator=(const AdsListeners&) = delete;

  void Add(AdsListener* listener);
  void Remove(AdsListener* listener);
  std::size_t size() const { return listeners_.size(); }

  void PostFinished(const std::string& placementId, ShowResult result);
  void PostReady(const std::string& placementId);
  void PostError(const std::string& message);
  void PostStarted(const std::string& placementId);

 private:
  enum class Kind { Finished, Ready, Error, Started };
  struct Notice {
    Kind kind = Kind::Finished;
    ShowResult result = ShowResult::Failed;
    std::string text;
    bool pending = false;
  };
  void Post(Kind kind, const std::string& text, ShowResult result);
  void Deliver(std::uint32_t slot);

  std::vector<AdsListener*> listeners_;
  std::vector<AdsListener*> delivering_;  // a copy to walk while listeners come and go
  std::vector<Notice> notices_;
  std::string text_;  // of the notice being delivered (notices are delivered one at a time)
  std::uint32_t id_;  // tells this list from a later one at the same address
};

}  // namespace platform
