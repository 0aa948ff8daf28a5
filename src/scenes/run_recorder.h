#pragma once
// The game scene's run recorder: every lock played becomes a run record (services/run_record.h),
// kept in the data folder's runs/ (services/run_store.h). It only reads: the random stream's
// state, the frame's time in ticks, the pointer as the dial saw it, the lock's buttons as they
// are pressed. It records while a store is in use (the window, scripts) and not while a run is
// watched.
//
// It is the scene's first component, so its first frame comes before the controller's, whose
// start lays out the saved chest (CalculateChest): the stream it sees then is the one that
// layout draws from. A later layout (a difficulty slid, a chest chosen) is noted by the bindings
// of those controls (BindRunRecorder) before they run.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/ads.h"
#include "platform/engine/component.h"
#include "scenes/run_lock.h"
#include "services/run_record.h"

class GameManager;

namespace scenes {

struct GameSceneParts;

class RunRecorder : public engine::Component, public platform::AdsListener {
 public:
  std::string_view TypeName() const override { return "RunRecorder"; }
  void VisitFields(engine::FieldVisitor& v) const override;
  ~RunRecorder() override;
  void Start() override;

  GameManager* gameManager = nullptr;

  // --- the bindings' notes ---
  // A control is about to lay the lock out again.
  void LayoutDrawing();
  // The lock is being entered: before GoToChest, and after it.
  void Entering();
  void Entered();
  // A button of the lock's panels was pressed (Start, Repeat, Back).
  void Pressed(runs::Input input);

  // The last run this scene recorded to its end (a win offers to watch it again), with its
  // tally as it was played.
  struct Finished {
    runs::Record record;
    LockEnd end = LockEnd::Left;
    int pins = 0;
    int heartsLost = 0;
    std::string digest;
    std::optional<ReportedScore> score;
    std::string path;  // where it was kept; empty when it was not
  };
  const std::optional<Finished>& finished() const { return finished_; }
  bool recording() const { return recording_; }

  // While paused (a run watched), no scene records.
  static void Pause(bool paused);
  static bool paused();

  // AdsListener: a revive takes effect when its video was watched to the end.
  void OnAdFinished(const std::string& placementId, platform::ShowResult result) override;
  void OnAdReady(const std::string&) override {}
  void OnAdError(const std::string&) override {}
  void OnAdStarted(const std::string&) override {}

 private:
  void EndOfFrame();
  void Note(runs::Input input);
  void Finish();
  std::uint32_t FrameIndex() const;

  platform::Ads* ads_ = nullptr;
  std::uint64_t observer_ = 0;
  runs::StreamState layout_;  // as the last layout began to draw
  runs::StreamState entry_;
  bool recording_ = false;
  bool ending_ = false;  // left this frame: the record ends with it
  std::uint64_t firstFrame_ = 0;
  std::size_t frameEvents_ = 0;  // events of the current frame, at the end of the list
  runs::Record record_;
  LockTally tally_;
  std::optional<ReportedScore> score_;
  std::optional<Finished> finished_;
};

// Creates the recorder: the scene's first component.
void BuildRunRecorder(GameSceneParts& p);
// Wraps the bindings it takes notes from; after every control is built.
void BindRunRecorder(GameSceneParts& p);

}  // namespace scenes
