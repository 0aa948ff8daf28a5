/*
 * Turns a played lock into a record that can be replayed from the same random stream, frame steps
 * and inputs. BindRunRecorder wraps the controls' handlers, so the stream is read before a layout
 * or an entry draws from it and each press is noted ahead of its own click. A frame observer then
 * closes every recorded frame: it adds the tap, orders the frame's events, stores its ticks and
 * updates the tally. A win, a Back or the frame limit leads to Finish, which encodes the record,
 * offers it to the store and leaves it in finished_.
 */
#include "scenes/run_recorder.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "core/game_manager.h"
#include "platform/engine/input.h"
#include "platform/engine/log.h"
#include "platform/engine/object.h"
#include "platform/engine/random.h"
#include "platform/engine/runner.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/engine/ui.h"
#include "scenes/game_scene_parts.h"
#include "screens/menu_manager.h"
#include "services/run_store.h"

namespace scenes {
namespace {

bool g_paused = false;

runs::StreamState Stream() {
  const engine::Random::State s = engine::Random::GetState();
  return {s.state, s.inc};
}

// Runs `before` ahead of the button's own click, and `after` behind it.
void Wrap(engine::GameObject* object, std::function<void()> before,
          std::function<void()> after = nullptr) {
  // A missing object or one without a button is passed over, so a scene may lack any of these
  // controls.
  auto* button = object ? object->GetComponent<engine::Button>() : nullptr;
  if (!button) return;
  // The present handler moves into the new one, so wrapping must come after the control got its
  // own handler: one assigned later would drop the notes.
  button->onClick = [own = std::move(button->onClick), before = std::move(before),
                     after = std::move(after)] {
    if (before) before();
    if (own) own();
    if (after) after();
  };
}

}  // namespace

void RunRecorder::Pause(bool paused) {
  g_paused = paused;
}
bool RunRecorder::paused() {
  return g_paused;
}

RunRecorder::~RunRecorder() {
  // A lock still under way when its scene goes (the program closed) did not end: no record.
  if (recording_) engine::Log::Write("Run not kept: the lock was still under way");
  // The observer and the advert listener both point at this object, so they must be gone before it
  // is. Zero means that no observer was added.
  if (observer_) engine::Runner::RemoveFrameObserver(observer_);
  if (ads_) ads_->RemoveListener(this);
}

void RunRecorder::Start() {
  // The controller's start, right after this, lays out the saved chest from this stream.
  layout_ = Stream();
  // Pause and store are looked at once, here. A recorder that starts idle stays idle, because
  // Entering refuses to record without observer_.
  if (g_paused || !RunStore::Current()) return;
  ads_ = &platform::Ads::Get();
  ads_->AddListener(this);
  observer_ = engine::Runner::AddFrameObserver([this] { EndOfFrame(); });
}

void RunRecorder::LayoutDrawing() {
  layout_ = Stream();
}

void RunRecorder::Entering() {
  // Read before the button's own click, so whatever that click draws can be drawn again from this
  // state.
  entry_ = Stream();
  if (!observer_ || recording_ || !gameManager) return;
  record_ = runs::Record{};
  record_.layoutStream = layout_;
  record_.entryStream = entry_;
  record_.quantum = engine::Time::quantum();
  TakeStart(*gameManager, record_);
  // A step is stored as a count of quanta, so without a positive quantum the frame times could not
  // be rebuilt.
  if (record_.quantum <= 0) {
    engine::Log::Write("Run not recorded: frames of no fixed quantum");
    return;
  }
  // A layout drawn where no note was taken would replay as another lock: better none.
  if (!LaysOutAsRecorded(*gameManager, record_)) {
    engine::Log::Write("Run not recorded: the lock's layout does not come from its noted stream");
    return;
  }
  record_.steps.reserve(64);
  record_.events.reserve(256);
  // Set only after both checks, since every other note looks at this flag first.
  recording_ = true;
  ending_ = false;
  frameEvents_ = 0;
  score_.reset();
}

void RunRecorder::Entered() {
  if (!recording_) return;
  // The frame of the entry becomes frame 0: entered at frame count 500, a press at 503 is noted as
  // frame 3.
  firstFrame_ = engine::Time::frameCount();
  tally_.Begin(*gameManager);
}

std::uint32_t RunRecorder::FrameIndex() const {
  return static_cast<std::uint32_t>(engine::Time::frameCount() - firstFrame_);
}

void RunRecorder::Note(runs::Input input) {
  record_.events.push_back({FrameIndex(), input});
  ++frameEvents_;
}

void RunRecorder::Pressed(runs::Input input) {
  if (!recording_) return;
  Note(input);
  // The record stays open until EndOfFrame, so the frame in which Back was pressed still gets its
  // ticks and its tap.
  if (input == runs::Input::Back) ending_ = true;
}

void RunRecorder::OnAdFinished(const std::string&, platform::ShowResult result) {
  // The advert component, told after this, gives the bonus: a revive for bonus 1.
  if (recording_ && result == platform::ShowResult::Finished && gameManager &&
      gameManager->adBonusType == 1)
    Note(runs::Input::Revive);
}

void RunRecorder::EndOfFrame() {
  if (!recording_ || !gameManager) return;
  const std::uint32_t frame = FrameIndex();
  // The pointer as the dial saw it: a press a button took is no tap.
  if (engine::Input::GetPointerDown()) {
    record_.events.push_back({frame, runs::Input::Tap});
    ++frameEvents_;
  }
  // A frame's inputs in the order of their kinds, each kind once.
  const auto first = record_.events.end() - static_cast<std::ptrdiff_t>(frameEvents_);
  // Only the last frameEvents_ entries are sorted. Start, Tap, Start in one frame leaves one Start
  // and one Tap, and earlier frames keep their places, which the replay's single pass over the
  // events relies on.
  std::stable_sort(first, record_.events.end(),
                   [](const runs::Event& a, const runs::Event& b) { return a.input < b.input; });
  record_.events.erase(std::unique(first, record_.events.end()), record_.events.end());
  frameEvents_ = 0;
  record_.AddFrame(engine::Time::frameTicks());
  tally_.EndOfFrame(*gameManager, frame);
  // The closing frame is already in the record and the tally here, so the replay ends on the same
  // frame.
  if (tally_.won() || ending_ || record_.frames() >= runs::kMaxFrames) {
    score_ = tally_.Score(*gameManager);
    Finish();
  }
}

void RunRecorder::Finish() {
  recording_ = false;
  const std::vector<std::uint8_t> bytes = runs::Encode(record_);
  Finished done;
  if (RunStore* store = RunStore::Current()) {
    std::optional<RunStore::Score> score;
    if (score_) score = RunStore::Score{score_->board, score_->score};
    done.path = store->Keep(bytes, score);
  }
  done.end = tally_.end();
  done.pins = tally_.pins();
  done.heartsLost = tally_.heartsLost();
  done.digest = tally_.Digest();
  done.score = score_;
  engine::Log::Write("Run recorded: " + (done.path.empty() ? "not kept" : done.path) + " (" +
                     LockEndName(done.end) + ", " + std::to_string(done.pins) + " pins, " +
                     std::to_string(record_.frames()) + " frames, " + std::to_string(bytes.size()) +
                     " bytes, digest " + done.digest + ")");
  // Moved out last, because the encoding and the log line above still read record_.
  done.record = std::move(record_);
  record_ = runs::Record{};
  finished_ = std::move(done);
}

void RunRecorder::VisitFields(engine::FieldVisitor& v) const {
  v("recording", recording_)("frames", static_cast<int>(recording_ ? record_.frames() : 0))(
      "finished", finished_.has_value());
}

void BuildRunRecorder(GameSceneParts& p) {
  p.scene->CreateObject("runRecorder")->AddComponent<RunRecorder>();
}

void BindRunRecorder(GameSceneParts& p) {
  auto* rec = p.scene->FindComponentOfType<RunRecorder>();
  if (!rec) return;
  rec->gameManager = p.gm;
  engine::Scene& s = *p.scene;
  // The controls that lay the lock out again.
  if (engine::Slider* slider = p.gm->difficultySlider)
    slider->onValueChanged = [rec, own = std::move(slider->onValueChanged)](float value) {
      // Must run before the slider's own handler, whose layout moves the stream on.
      rec->LayoutDrawing();
      if (own) own(value);
    };
  Wrap(s.Find("SetChest"), [rec] { rec->LayoutDrawing(); });
  // The lock: entered, started, repeated, left.
  Wrap(
      s.Find("GoToChest"), [rec] { rec->Entering(); }, [rec] { rec->Entered(); });
  Wrap(p.gm->startChestButton, [rec] { rec->Pressed(runs::Input::Start); });
  Wrap(p.gm->repeatInfinit, [rec] { rec->Pressed(runs::Input::Repeat); });
  // Both this button and GameOver leave the lock, so both are noted as Back.
  Wrap(p.mm->leaveChestButton, [rec] { rec->Pressed(runs::Input::Back); });
  Wrap(s.Find("GameOver"), [rec] { rec->Pressed(runs::Input::Back); });
}

}  // namespace scenes
