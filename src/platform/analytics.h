#pragma once
// The analytics client: named events with no parameters, sent as they happen. Nothing comes
// back to the game.

#include <string>

namespace platform {

class Analytics {
 public:
  // The SDK's predefined event for a finished tutorial (the game logs it at every launch).
  static constexpr const char* kTutorialComplete = "tutorial_complete";

  virtual ~Analytics() = default;
  virtual void LogEvent(const std::string& name) = 0;

  // The client the game uses: the backend set at start, else one that drops every event.
  static Analytics& Get();
  static void Set(Analytics* client);  // not owned; null: the default again
};

}  // namespace platform
