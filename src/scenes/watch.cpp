/*
 * Plays a recorded run back in the window by taking over the engine's frame driver. A request is
 * parked in g_pending and Drive picks it up on its next call, setting the game scene aside and
 * building the run's scene with the strip in it. From then on each window frame goes to the view,
 * which reads the viewer's input, spends the elapsed time on recorded steps and redraws the strip.
 * Closing resumes the old scene, and the view's destructor puts back the global state captured at
 * the start.
 */
#include "scenes/watch.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/audio_manager.h"
#include "core/game_manager.h"
#include "platform/engine/input.h"
#include "platform/engine/log.h"
#include "platform/engine/object.h"
#include "platform/engine/overlay.h"
#include "platform/engine/random.h"
#include "platform/engine/runner.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/engine/ui.h"
#include "platform/games_service.h"
#include "rewards/object_pooler.h"
#include "scenes/art.h"
#include "scenes/run_recorder.h"
#include "scenes/run_replay.h"
#include "services/save_system.h"

namespace scenes {
namespace {

using engine::GameObject;
namespace pal = art::palette;

// At most this many of the run's frames in one of the window's (twice as fast on a slow window).
constexpr int kMostFramesAWindowFrame = 8;
// The end of the run shows a moment: its panel comes up, then the picture holds.
constexpr int kFramesAfterTheEnd = 150;
// The strip along the bottom of the screen, clear of the lock's start button.
constexpr float kStripY = -880;
constexpr float kBarWidth = 560;

// What the game around a watched run had, given back when watching ends.
struct Saved {
  platform::GamesService* games = nullptr;
  float quantum = 0;
  engine::Random::State stream;
  bool overlayShown = false;
  bool savesHeld = false;
  bool recorderPaused = false;
  GameManager* gameManager = nullptr;
  AudioManager* audio = nullptr;
  ObjectPooler* pooler = nullptr;
};

class WatchView;
// Not owned: the view belongs to the scene it was added to, and its destructor clears this
// pointer. Non-null means a run is on screen.
WatchView* g_view = nullptr;
std::optional<runs::Record> g_pending;

// Whole seconds, rounded down, with negatives shown as zero: 65.9 gives "1:05". Minutes are not
// carried into hours, so 3600 gives "60:00".
std::string Clock(double seconds) {
  const auto s = static_cast<long long>(std::floor(std::max(0.0, seconds)));
  // Appended piece by piece: GCC 12 warns (-Wrestrict, wrongly) on a + chain here.
  std::string out = std::to_string(s / 60);
  out.append(1, ':');
  if (s % 60 < 10) out.append(1, '0');
  out.append(std::to_string(s % 60));
  return out;
}

void Drive(float measured);

// The strip over a watched run, and the run's pace: the scene's last component.
class WatchView : public engine::Component {
 public:
  std::string_view TypeName() const override { return "Watch"; }
  // The player is null between the strip being built and BeginWatching handing it over; until then
  // the view reports itself as ended, at full progress.
  void VisitFields(engine::FieldVisitor& v) const override {
    v("speed", speed)("progress", player ? player->progress() : 1.0f)(
        "framesPlayed", player ? static_cast<int>(player->result().framesPlayed) : 0)(
        "ended", player ? player->done() : true);
  }

  Saved saved;
  std::unique_ptr<RunPlayer> player;
  engine::Button* closeButton = nullptr;
  engine::Button* speedButton = nullptr;
  engine::Text* speedLabel = nullptr;
  engine::Text* caption = nullptr;
  GameObject* fill = nullptr;
  int speed = 1;
  // Only a request: Step acts on it once input handling has returned, so the scene is not dropped
  // from inside its own button's handler.
  bool closing = false;

  ~WatchView() override {
    // The scene set aside is the game's again.
    GameManager::Instance = saved.gameManager;
    AudioManager::instance = saved.audio;
    ObjectPooler::Instance = saved.pooler;
    platform::GamesService::Set(saved.games);
    engine::Time::SetQuantum(saved.quantum);
    engine::Random::SetState(saved.stream);
    engine::Overlay::Show(saved.overlayShown);
    SaveSystem::HoldSaves(saved.savesHeld);
    RunRecorder::Pause(saved.recorderPaused);
    if (g_view == this) g_view = nullptr;
  }

  // Both ways out call PutBack, matching the SetAside at the end of TakeViewersInput. A new early
  // return must do the same.
  void Step(float measured) {
    TakeViewersInput();
    if (closing) {
      engine::Input::PutBack();
      engine::Log::Write("Watching ends");
      // The driver goes first because Resume destroys this object; nothing after that call may
      // touch a member.
      engine::Runner::SetDriver(nullptr);
      engine::SceneManager::Resume();  // drops this scene, and this view with it
      return;
    }
    // Time is banked here and paid out in recorded steps. A frame of 0.02 s at double speed banks
    // 0.04; with steps of 0.016, two run and 0.008 stays for the next frame. The cap applies
    // before the speed factor.
    due_ += static_cast<double>(std::min(measured, engine::Time::kMaxDeltaTime)) * speed;
    for (int n = 0; n < kMostFramesAWindowFrame && !player->done(); ++n) {
      const float next = player->nextStepSeconds();
      if (due_ < next) break;
      due_ -= next;
      player->Step();
      // Counts the run's own time, so the caption's clock moves twice as fast at double speed.
      played_ += next;
    }
    if (player->done() && !player->result().diverged) ShowTheEnd();
    // Once the closing frames are used up nothing spends banked time any more, so it is dropped
    // while the last picture stays up.
    if (player->done() && after_ >= kFramesAfterTheEnd) due_ = 0;
    Show();
    engine::Input::PutBack();
  }

 private:
  // The viewer's presses reach the strip only; the run's frames see the run's inputs alone.
  void TakeViewersInput() {
    engine::Input::BeginFrame();
    if (engine::Input::GetKeyDown(engine::Input::Key::Escape)) closing = true;
    const engine::Vec2 p = engine::Input::pointerPosition();
    if (engine::Input::GetPointerDown() && !engine::Input::tapOnlyThisFrame()) {
      pressed_ = Under(p);
      if (pressed_) pressed_->pressed = true;
    }
    // A click needs press and release on the same button; sliding off before letting go cancels
    // it.
    if (engine::Input::GetPointerUp() && pressed_) {
      engine::Button* b = pressed_;
      pressed_ = nullptr;
      b->pressed = false;
      if (Under(p) == b && b->onClick) b->onClick();
    }
    engine::Input::SetAside();
  }

  // Climbs from the topmost object hit to the nearest button, so a hit on a button's child counts
  // as the button. The run's own buttons are in the same scene, and they yield null.
  engine::Button* Under(engine::Vec2 p) const {
    engine::Scene* s = engine::SceneManager::active();
    for (GameObject* o = s ? engine::TopPointerTarget(*s, p) : nullptr; o; o = o->parent())
      if (auto* b = o->GetComponent<engine::Button>())
        return b == closeButton || b == speedButton ? b : nullptr;
    return nullptr;
  }

  // Runs the closing frames from the same banked time, at the length of the last recorded step, or
  // of one tick if the record has no steps. The count carries over between calls: at 1/60 s a
  // step, 150 frames last 2.5 s at normal speed and 1.25 s at double.
  void ShowTheEnd() {
    GameManager* gm = player->gm();
    const runs::Record& r = player->record();
    const float step = r.StepSeconds(r.steps.empty() ? 1 : r.steps.back().ticks);
    for (int n = 0; n < kMostFramesAWindowFrame && after_ < kFramesAfterTheEnd; ++n) {
      // A lock still running would go on by itself: the picture holds at the run's end.
      if (!gm || gm->playing() || due_ < step || step <= 0) break;
      due_ -= step;
      engine::Runner::RunFrame(step);
      ++after_;
    }
  }

  void Show() {
    const float done = player->progress();
    fill->transform.size.x = std::max(1.0f, kBarWidth * done);
    // Positions are centres, so the fill shifts as it grows to keep its left edge at -280: half
    // way it is 280 wide, centred on -140.
    fill->transform.localPosition.x = -kBarWidth / 2 + fill->transform.size.x / 2;
    const double total = player->record().Seconds();
    std::string text;
    // Tested before done, since a diverged run can count as done too and must not be captioned as
    // a normal end.
    if (player->result().diverged) {
      text = "This run cannot be played on";
    } else if (player->done()) {
      text = "The end · " + Clock(total);
    } else {
      text = "Watching · " + Clock(played_) + " / " + Clock(total);
    }
    if (caption->text != text) caption->SetText(text);
    const char* label = speed == 1 ? "1x" : "2x";
    if (speedLabel->text != label) speedLabel->SetText(label);
  }

  engine::Button* pressed_ = nullptr;
  double due_ = 0;
  double played_ = 0;
  int after_ = 0;
};

// Adds the strip to the given scene, which then owns the view. The button handlers capture the raw
// view pointer, which works because the buttons hang under the same canvas.
WatchView* BuildStrip(engine::Scene& s) {
  GameObject* canvas = s.CreateObject("watchControls");
  canvas->AddComponent<engine::Canvas>();
  canvas->transform.size = {engine::kReferenceWidth, engine::kReferenceHeight};
  auto* view = canvas->AddComponent<WatchView>();
  art::Rounded(s, canvas, "watchControls/bg", {0, kStripY}, {1040, 140}, 46,
               {0.05f, 0.04f, 0.11f, 0.86f});
  view->caption = art::Label(s, canvas, "watchCaption", "", {0, kStripY + 26}, {kBarWidth, 50}, 34,
                             pal::kCream);
  art::Rounded(s, canvas, "watchBar", {0, kStripY - 26}, {kBarWidth, 22}, 11, {1, 1, 1, 0.14f});
  view->fill = art::Rounded(s, canvas, "watchBar/fill", {-kBarWidth / 2, kStripY - 26}, {1, 22}, 11,
                            pal::kGold)
                   ->gameObject();
  // The buttons span 313 to 503 on either side of the centre, clear of the bar's 280 and inside
  // the background's 520.
  art::BuiltButton close =
      art::MakeButton(s, canvas, "watchClose", {-408, kStripY}, {190, 104}, art::SlateButton(),
                      "Close", 40, [view] { view->closing = true; });
  view->closeButton = close.button;
  art::BuiltButton speed =
      art::MakeButton(s, canvas, "watchSpeed", {408, kStripY}, {190, 104}, art::VioletButton(),
                      "1x", 44, [view] { view->speed = view->speed == 1 ? 2 : 1; });
  view->speedButton = speed.button;
  view->speedLabel = speed.label;
  return view;
}

// Returns false if the game scene can't be set aside. Up to that point state has only been read,
// so there is nothing to undo.
bool BeginWatching(runs::Record record) {
  Saved saved;
  saved.games = &platform::GamesService::Get();
  saved.quantum = engine::Time::quantum();
  saved.stream = engine::Random::GetState();
  saved.overlayShown = engine::Overlay::isShown();
  saved.savesHeld = SaveSystem::savesHeld();
  saved.recorderPaused = RunRecorder::paused();
  saved.gameManager = GameManager::Instance;
  saved.audio = AudioManager::instance;
  saved.pooler = ObjectPooler::Instance;
  const int rubys = saved.gameManager ? saved.gameManager->rubys : 0;
  const int jewels = saved.gameManager ? saved.gameManager->jewels : 0;
  if (!engine::SceneManager::Suspend()) {
    engine::Log::Write("Watching not begun: the game scene cannot be set aside now");
    return false;
  }
  engine::Log::Write("Watching a run");
  // Nobody signed in: a watched win reports nothing, loads no rows, unlocks nothing.
  platform::GamesService::Set(nullptr);
  SaveSystem::HoldSaves(true);
  RunRecorder::Pause(true);
  engine::Overlay::Show(false);
  engine::Input::Reset();

  auto player = std::make_unique<RunPlayer>(std::move(record));
  // Begin comes before the strip, which is built into whichever scene is active afterwards.
  player->Begin();
  engine::Scene* scene = engine::SceneManager::active();
  WatchView* view = BuildStrip(*scene);
  // From here the view's destructor is what restores the game's state, so the snapshot must be in
  // place before the view can go.
  view->saved = saved;
  view->player = std::move(player);
  g_view = view;
  // The counters show the player's own balances, not a new game's.
  if (GameManager* gm = view->player->gm()) {
    gm->rubys = rubys;
    gm->jewels = jewels;
    gm->rubysToDisplay = gm->rubysToDisplayTarget = static_cast<float>(rubys);
    gm->jewelsToDisplay = static_cast<float>(jewels);
    if (gm->rubyDisplay) gm->rubyDisplay->SetText(std::to_string(rubys));
    if (gm->jewelDisplay) gm->jewelDisplay->SetText(std::to_string(jewels));
  }
  return true;
}

// A successful start uses up the whole window frame; the first step comes on the next call. A
// refused start falls through, removes the driver and runs an ordinary frame, so the game carries
// on without a gap.
void Drive(float measured) {
  if (!g_view && g_pending) {
    runs::Record record = std::move(*g_pending);
    // A moved-from optional still holds a value; without the reset the same request would look
    // pending again.
    g_pending.reset();
    if (BeginWatching(std::move(record))) return;
  }
  if (!g_view) {
    engine::Runner::SetDriver(nullptr);
    engine::Runner::RunFrame(measured);
    return;
  }
  g_view->Step(measured);
}

}  // namespace

void WatchRun(runs::Record record) {
  if (Watching()) return;
  g_pending = std::move(record);
  engine::Runner::SetDriver(Drive);
}

bool Watching() {
  // True from the request on, before any view exists, so a second request can't replace the first.
  // A pending record counts only while a driver is installed.
  return g_view != nullptr || (g_pending.has_value() && engine::Runner::driven());
}

}  // namespace scenes
