/*
 * Plays a run record through a real game scene and tells whether the lock still goes the same way.
 * Begin loads the scene, lets its menu appear and puts the starting state in; each Step then
 * queues one frame's inputs, runs that frame with its recorded length and updates the tally. The
 * inputs go through the engine's own queues and the buttons' own handlers, after a check that the
 * lock could take them. The first input that does not fit, or a lock that ends too early, marks
 * the result as diverged and stops the player. ReplayHeadless wraps all this in a quiet engine
 * setup and puts the former settings back.
 */
#include "scenes/run_replay.h"

#include <cmath>
#include <utility>

#include "core/game_manager.h"
#include "platform/engine/application.h"
#include "platform/engine/audio.h"
#include "platform/engine/clock.h"
#include "platform/engine/completions.h"
#include "platform/engine/input.h"
#include "platform/engine/log.h"
#include "platform/engine/notice.h"
#include "platform/engine/random.h"
#include "platform/engine/runner.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/engine/ui.h"
#include "platform/games_service.h"
#include "scenes/run_recorder.h"
#include "scenes/scenes.h"
#include "screens/menu_manager.h"
#include "services/save_system.h"

namespace scenes {
namespace {

// Frames the menu gets to take a press (its fade-in) before the lock is entered; a player cannot
// press PLAY sooner. The replay does not depend on it: it only makes a run watched again begin
// as the player saw it.
constexpr int kLeadInMaxFrames = 600;
constexpr float kLeadInSeconds = 1.0f / 60.0f;

engine::Button* ButtonOf(engine::GameObject* o) {
  return o ? o->GetComponent<engine::Button>() : nullptr;
}

// A press at the object's centre would reach its button.
bool Reachable(engine::GameObject* o) {
  engine::Scene* scene = engine::SceneManager::active();
  if (!o || !scene || !o->activeInHierarchy()) return false;
  const engine::Vec3 at = o->transform.position();
  // Climbs from the topmost thing under the point to the nearest button or slider. A label on the
  // button still leads to it, while another control lying over it gives false.
  for (engine::GameObject* top = engine::TopPointerTarget(*scene, {at.x, at.y}); top;
       top = top->parent())
    if (top->GetComponent<engine::Button>() || top->GetComponent<engine::Slider>()) return top == o;
  return false;
}

// The games service of a headless replay: always signed in, it answers every request at once
// and notes the last score reported.
class NotingGamesService : public platform::GamesService {
 public:
  // A later report replaces an earlier one. ReplayHeadless reads it once the run is over.
  std::optional<ReportedScore> reported;
  void Start() override {}
  void Authenticate(bool, Done done) override { Answer(std::move(done), true); }
  void SignOut() override {}
  bool IsSignedIn() const override { return true; }
  void ReportProgress(const std::string&, double, Done done) override {
    Answer(std::move(done), true);
  }
  void ReportScore(std::int64_t score, const std::string& board, Done done) override {
    reported = ReportedScore{board, static_cast<int>(score)};
    Answer(std::move(done), true);
  }
  void ShowAchievementsUI() override {}
  void ShowLeaderboardUI() override {}
  void LoadScores(const std::string&, platform::LeaderboardStart, int,
                  platform::LeaderboardCollection, platform::LeaderboardTimeSpan,
                  std::function<void(platform::ScorePage)> done) override {
    // An empty page, posted and not called from here, so the answer comes by the same road as the
    // other requests'.
    engine::Completions::Post([done = std::move(done)] { done(platform::ScorePage{}); });
  }
  void LoadUsers(const std::vector<std::string>&,
                 std::function<void(std::vector<platform::UserProfile>)> done) override {
    engine::Completions::Post([done = std::move(done)] { done({}); });
  }

 private:
  static void Answer(Done done, bool ok) {
    // The callback may be empty; then nothing is posted.
    if (done) engine::Completions::Post([done = std::move(done), ok] { done(ok); });
  }
};

}  // namespace

RunPlayer::RunPlayer(runs::Record record) : record_(std::move(record)) {
  result_.frames = record_.frames();
  result_.autoWin = record_.autoWin;
}

GameManager* RunPlayer::gm() const {
  // Looked up afresh at each call, because the active scene can change while frames run, and a
  // kept pointer would outlive its controller.
  engine::Scene* s = engine::SceneManager::active();
  return s ? s->FindComponentOfType<GameManager>() : nullptr;
}

void RunPlayer::Begin() {
  begun_ = true;
  // Set before the scene loads, so the lead-in frames are already measured in the record's
  // quantum.
  engine::Time::SetQuantum(record_.quantum);
  engine::SceneManager::LoadNow(1);
  // About a sixtieth of a second in whole quanta, at least one. A quantum of 0.01 gives 1.67,
  // rounded to 2 ticks; a quantum of 0.1 gives 0.17, which rounds to 0 and is raised to 1.
  const auto lead_ticks = static_cast<std::uint32_t>(
      std::max(1.0, std::round(static_cast<double>(kLeadInSeconds) / record_.quantum)));
  const float lead = record_.StepSeconds(lead_ticks);
  // Stops at the first frame in which the entry button can be reached. If that does not happen
  // within the limit, the replay goes on, and Enter decides whether the lock can be entered.
  for (int i = 0; i < kLeadInMaxFrames; ++i) {
    engine::Runner::RunFrame(lead);
    GameManager* g = gm();
    if (g && g->menuManager && Reachable(engine::SceneManager::active()->Find("GoToChest"))) break;
  }
  GameManager* g = gm();
  if (!g) {
    Diverge("the game scene did not start");
    return;
  }
  // Put in after the lead-in, over whatever those frames left in the controller.
  ApplyStart(*g, record_);
  if (record_.steps.empty() || result_.frames == 0) Diverge("the record has no frames");
}

float RunPlayer::progress() const {
  return result_.frames > 0 ? static_cast<float>(frame_) / static_cast<float>(result_.frames) : 1;
}

float RunPlayer::nextStepSeconds() const {
  if (run_ >= record_.steps.size()) return 0;
  return record_.StepSeconds(record_.steps[run_].ticks);
}

void RunPlayer::Diverge(std::string why) {
  // The first reason is the one kept; what goes wrong afterwards is only its consequence.
  if (result_.diverged) return;
  result_.diverged = true;
  result_.reason = "frame " + std::to_string(frame_) + ": " + std::move(why);
  done_ = true;
}

bool RunPlayer::Failed() const {
  const GameManager* g = gm();
  // The state in which Press accepts Repeat and Revive accepts the bonus. An endless run does not
  // count as failed here.
  return g && g->isDead && !g->endlessRun && g->life <= 0;
}

void RunPlayer::Enter() {
  GameManager* g = gm();
  engine::Button* play = ButtonOf(engine::SceneManager::active()->Find("GoToChest"));
  if (!g || !play || !play->onClick) return Diverge("the lock cannot be entered");
  // Set directly before the click, as the recorder read it directly before the click. Draws made
  // during the lead-in therefore do not matter.
  engine::Random::SetState({record_.entryStream.state, record_.entryStream.inc});
  play->onClick();
  tally_.Begin(*g);
}

void RunPlayer::Press(runs::Input input) {
  GameManager* g = gm();
  if (!g) return Diverge("the game scene went away");
  engine::GameObject* target = nullptr;
  const char* why = nullptr;
  switch (input) {
    case runs::Input::Start:
      target = g->startChestButton;
      if (!target || !target->activeInHierarchy() || g->playing())
        why = "the start button is not there";
      break;
    case runs::Input::Repeat:
      target = g->repeatInfinit;
      if (!Failed() || !target || !target->activeInHierarchy()) why = "no failed lock to repeat";
      break;
    case runs::Input::Back: {
      engine::GameObject* leave = g->menuManager ? g->menuManager->leaveChestButton : nullptr;
      // Back is taken on a failed lock, or while the leave button shows and the lock is not being
      // played.
      if (!Failed() && !(leave && leave->activeInHierarchy() && !g->playing()))
        why = "there is no way back to the menu now";
      break;
    }
    default:
      why = "not a button of the lock";
      break;
  }
  if (why) return Diverge(std::string(runs::InputName(input)) + " cannot be pressed: " + why);
  if (input == runs::Input::Back) {
    // The record ends here: what follows (the fade, the scene reload) is the menu's.
    left_ = true;
    return;
  }
  engine::Button* button = ButtonOf(target);
  // Being visible is not enough: a button that is switched off would not have taken the player's
  // press either.
  if (!button || !button->interactable || !button->enabled || !button->onClick)
    return Diverge(std::string(runs::InputName(input)) + " cannot be pressed: not interactable");
  button->onClick();
}

void RunPlayer::Revive() {
  GameManager* g = gm();
  if (!g || !Failed() || !g->getNewHeartsButton || !g->getNewHeartsButton->activeInHierarchy())
    return Diverge("revive cannot be taken: no failed lock that may be revived");
  // As the video's end gives it: the bonus of a revive.
  g->adBonusType = 1;
  g->AdBonus();
}

void RunPlayer::Step() {
  if (done_ || !begun_) return;
  if (run_ >= record_.steps.size()) {
    done_ = true;
    return;
  }
  const std::uint32_t frame = frame_;
  // Posted ahead of frame 0's own presses, since those need the lock to be entered.
  if (frame == 0) engine::Runner::PostUiEvent([this] { Enter(); });
  // One cursor moves through the whole list, so the events must be sorted by frame.
  for (; event_ < record_.events.size() && record_.events[event_].frame == frame; ++event_) {
    const runs::Input input = record_.events[event_].input;
    switch (input) {
      case runs::Input::Tap:
        engine::Input::FeedTapOnly();
        break;
      case runs::Input::Revive:
        // Where the video's notice arrives: the completions of the frame.
        engine::Completions::Post([this] { Revive(); });
        break;
      default:
        engine::Runner::PostUiEvent([this, input] { Press(input); });
        break;
    }
  }
  engine::Runner::RunFrame(record_.StepSeconds(record_.steps[run_].ticks));
  if (done_) return;  // diverged inside the frame
  GameManager* g = gm();
  if (!g) return Diverge("the game scene went away");
  // The tally gets the index of the frame just played, before frame_ moves on, to match what the
  // recorder gave it.
  tally_.EndOfFrame(*g, frame);
  result_.framesPlayed = ++frame_;
  // A step stands for a run of equal frames. With steps of 3 frames at 4 ticks and 1 frame at 5
  // ticks, frames 0 to 2 use the first and frame 3 the second.
  if (++inRun_ >= record_.steps[run_].frames) {
    ++run_;
    inRun_ = 0;
  }
  result_.end = tally_.end();
  result_.pins = tally_.pins();
  result_.heartsLost = tally_.heartsLost();
  result_.digest = tally_.Digest();
  const bool over = left_ || tally_.won();
  // Recording stops on the frame of a win or a Back, so frames left over mean another course. A
  // win after 850 of 900 frames is reported with 50 more to go.
  if (over && frame_ < result_.frames)
    return Diverge("the lock ended, but the record goes on for " +
                   std::to_string(result_.frames - frame_) + " more frames");
  if (over || frame_ >= result_.frames) done_ = true;
}

ReplayResult ReplayHeadless(const runs::Record& record) {
  // What the game around the replay had, put back afterwards.
  const bool saves_held = SaveSystem::savesHeld();
  const engine::Random::State stream = engine::Random::GetState();
  const float quantum = engine::Time::quantum();
  const bool was_paused = RunRecorder::paused();
  platform::GamesService& games = platform::GamesService::Get();

  engine::Runner::Reset();
  NotingGamesService noting;
  // This service lives on the stack, so the former one has to be set again before returning.
  platform::GamesService::Set(&noting);
  SaveSystem::HoldSaves(true);  // nothing read, nothing saved
  engine::Audio::DisableDevice();
  engine::Network::SetOverride(true, engine::NetworkReachability::NotReachable);
  engine::Clock::SetOverride(1);  // nothing of the machine's clock
  engine::Application::SetDeveloper(false);
  // Must come before Begin loads the scene, because the scene's recorder looks at the pause only
  // when it starts.
  RunRecorder::Pause(true);
  RegisterScenes();

  RunPlayer player(record);
  player.Begin();
  while (!player.done()) player.Step();
  ReplayResult result = player.result();
  // Copied while the service is still there, and only for a win.
  if (result.end == LockEnd::Won) result.score = noting.reported;

  engine::Runner::Reset();
  engine::SceneManager::ClearRegistry();
  engine::Notices::Clear();
  engine::Clock::SetOverride(0);
  engine::Network::SetOverride(false);
  RunRecorder::Pause(was_paused);
  SaveSystem::HoldSaves(saves_held);
  engine::Time::SetQuantum(quantum);
  engine::Random::SetState(stream);
  platform::GamesService::Set(&games);
  return result;
}

}  // namespace scenes
