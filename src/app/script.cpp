#include "app/script.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <exception>
#include <filesystem>
#include <istream>
#include <ostream>
#include <system_error>
#include <thread>
#include <utility>

#include "app/games_backend.h"
#include "app/save_command.h"
#include "app/service_backends.h"
#include "core/game_manager.h"
#include "platform/backend/headless/headless.h"
#include "platform/backend/net/net_games_service.h"
#include "platform/engine/animator.h"
#include "platform/engine/application.h"
#include "platform/engine/clock.h"
#include "platform/engine/completions.h"
#include "platform/engine/float_chars.h"
#include "platform/engine/input.h"
#include "platform/engine/log.h"
#include "platform/engine/notice.h"
#include "platform/engine/object.h"
#include "platform/engine/overlay.h"
#include "platform/engine/private_folder.h"
#include "platform/engine/random.h"
#include "platform/engine/runner.h"
#include "platform/engine/scene.h"
#include "platform/engine/settings.h"
#include "platform/engine/storage.h"
#include "platform/engine/text_field.h"
#include "platform/engine/time.h"
#include "platform/engine/ui.h"
#include "platform/service_faults.h"
#include "scenes/scenes.h"
#include "screens/loading_screen.h"
#include "screens/menu_manager.h"

namespace pinpick {
namespace {

// Appended piece by piece: GCC 12 warns (-Wrestrict, wrongly) on "'" + std::string(name).
// Escaped: a byte-order mark or a control byte must show in the error. Cut short only past
// the longest path.
std::string Quote(std::string_view name) {
  constexpr std::size_t kMaxShown = 4096;
  std::string quoted;
  quoted.append(1, '\'').append(ShownInError(name, kMaxShown)).append(1, '\'');
  return quoted;
}

// The widget of the object `name`, there, shown and interactable; the reason in words if not.
template <class W>
Outcome Usable(std::string_view name, W*& widget, const char* kind) {
  widget = nullptr;
  engine::GameObject* object = Session::Find(name);
  if (!object) return {"no object named " + Quote(name)};
  if (!object->activeInHierarchy()) return {Quote(name) + " is not active"};
  W* w = object->template GetComponent<W>();
  if (!w) return {Quote(name) + " has no " + kind};
  if (!w->interactable || !w->enabled) return {Quote(name) + " is not interactable"};
  widget = w;
  return {};
}

// The first Button or Slider from the topmost target up its parents: what covers a control.
const engine::GameObject* WidgetUnder(const engine::GameObject* top) {
  for (; top; top = top->parent())
    if (top->GetComponent<engine::Button>() || top->GetComponent<engine::Slider>()) return top;
  return nullptr;
}

// Runs frames until a press at point(widget) would reach the widget (engine::ControlUnder: shown,
// not covered, not leaving), at most kMaxWaitFrames;
// `at` is then that point. The object is looked up again every frame: it may move, or go.
template <class W, class Point>
Outcome WaitUsable(Session& session, std::string_view name, W*& widget, const char* kind,
                   Point point, engine::Vec2& at) {
  for (int waited = 0;; ++waited) {
    if (auto o = Usable(name, widget, kind); !o) return o;
    at = point(*widget);
    engine::Scene* scene = engine::SceneManager::active();
    if (scene && engine::ControlUnder(*scene, at) == widget->gameObject()) return {};
    if (waited == Session::kMaxWaitFrames) {
      const engine::GameObject* top = scene ? engine::TopPointerTarget(*scene, at) : nullptr;
      std::string frames = std::to_string(Session::kMaxWaitFrames) + " frames";
      if (!top) return {Quote(name) + " stayed faded out or out of reach for " + frames};
      if (WidgetUnder(top) == widget->gameObject())
        return {Quote(name) + " stayed on a screen that is leaving for " + frames};
      return {Quote(name) + " stayed covered by " + Quote(top->name()) + " for " + frames};
    }
    session.Frame();
  }
}

// Shortest text that reads back as the same float: 9 rather than 9.0, 0.8 rather than 0.800000011.
std::string Number(float v) {
  return engine::ShortestText(v);
}

}  // namespace

Session::Session(const ScriptOptions& options)
    : options_(options), clock_(options.dt, options.now) {
  engine::Log::SetEcho(false);
  engine::Audio::DisableDevice();
  if (!options_.dataDir.empty()) engine::Storage::SetPersistentDataPath(options_.dataDir);
  engine::Application::SetDeveloper(options_.developer);
  // The host's network must not change what a run prints.
  engine::Network::SetOverride(true, engine::NetworkReachability::NotReachable);
  // Nothing opens headless; the URLs are kept for `urls`.
  engine::Browser::SetOpener([this](const std::string& url) {
    engine::Log::Write("OpenURL " + url);
    opened_urls_.push_back(url);
    return true;
  });
  engine::Runner::Reset();
  // The script's clock from here on: nothing of the run may see the real one.
  clock_.Pin();
  platform::ServiceFaults::Clear();
  // Every lock played is kept in the data folder's runs/, as in the window.
  ServiceOptions services{
      engine::Storage::persistentDataPath(), options_.player, 0, options_.dataDir, {}};
  std::string fault;
  if (!ChooseGamesServer(options_.gamesServer, engine::Settings::PeekGamesServer(),
                         &services.gamesServer, &fault))
    engine::Log::Write(fault);  // the command line checked it before: only a test gets here
  services_ = std::make_unique<ServiceBackends>(services);
  // Only what this run writes and plays is reported.
  engine::Log::TakeNew();
  engine::Audio::TakePlayed();
  RegisterScenes();
  Begin(options_.firstScene);
}

Session::~Session() {
  engine::Notices::Clear();
  engine::Runner::Reset();
  services_.reset();
  platform::ServiceFaults::Clear();
  engine::SceneManager::ClearRegistry();
  engine::Network::SetOverride(false);
  engine::Application::ResetQuit();
  engine::Application::SetDeveloper(false);
  engine::Settings::Reset();
  engine::Browser::SetOpener(nullptr);
}

GamesBackend& Session::games() {
  return services_->games();
}

std::vector<std::string> Session::TakeOpenedUrls() {
  std::vector<std::string> out;
  out.swap(opened_urls_);
  return out;
}

void Session::Begin(int scene) {
  // Before anything reads the clock: a damaged settings file is named after it when moved aside,
  // and a run must print the same names every time.
  clock_.Pin();
  // Read at every start, as the program does: only what is on disk carries over.
  engine::Settings::Load();
  engine::Random::Seed(options_.seed);
  engine::Application::ResetQuit();
  engine::SceneManager::LoadNow(scene);
}

void Session::Restart(int scene) {
  engine::Notices::Clear();
  clock_.CarryOn();
  engine::Runner::Reset();
  games().FinishPending();
  Begin(scene);
}

std::uint64_t Session::now() const {
  return clock_.now();
}
void Session::SetNow(std::uint64_t ticks) {
  clock_.SetNow(ticks);
}
void Session::AdvanceClock(double seconds) {
  clock_.Advance(seconds);
}
void Session::Frame() {
  clock_.Frame();
}

void Session::Frames(std::int64_t n) {
  for (std::int64_t i = 0; i < n; ++i) Frame();
}

bool Session::Settle(double seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    if (games().Settled() && engine::Completions::pending() == 0) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    // The local service's answers, and the networked one's once its worker has posted them,
    // need a frame to be delivered; a worker still waiting on the network needs none.
    if (games().WorkerIdle())
      Frame();
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void Session::Type(std::string_view text) {
  engine::Input::FeedText(text);
  Frame();
}

void Session::Tap() {
  pointer_.Tap();
  Frame();
}

Outcome Session::Click(std::string_view name) {
  engine::Button* button = nullptr;
  engine::Vec2 p;
  auto centre = [](const engine::Button& b) {
    engine::Vec3 at = b.transform().position();
    return engine::Vec2{at.x, at.y};
  };
  if (auto o = WaitUsable(*this, name, button, "button", centre, p); !o) return o;
  pointer_.Press(p);
  Frame();
  // The press frame may have replaced the scene: look again rather than keep the pointer.
  engine::GameObject* object = Find(name);
  auto* now_button = object ? object->GetComponent<engine::Button>() : nullptr;
  bool reached = now_button && now_button->pressed;
  pointer_.Release();
  Frame();
  if (!reached) return {"the press on " + Quote(name) + " did not reach its button (covered?)"};
  return {};
}

Outcome Session::Key(std::string_view name) {
  // Down in the first frame, up in the second, as the window delivers a key. Only the down
  // stroke acts: the game reads no key's release.
  using K = engine::Input::Key;
  if (name == "escape" || name == "back") {
    engine::Input::FeedKey(K::Escape);
  } else if (name == "backspace") {
    engine::Input::FeedKey(K::Backspace);
  } else if (name == "return") {
    engine::Input::FeedKey(K::Return);
  } else if (name == "space") {
    engine::Input::FeedTapOnly();
  } else if (name == "f11") {
    // No window here: the stored setting flips, as the window's F11 does.
    engine::Settings::SetFullscreen(!engine::Settings::fullscreen());
  } else {
    return {"key: unknown key " + Quote(name) + " (escape, back, space, f11, backspace, return)"};
  }
  Frame();
  Frame();
  return {};
}

Outcome Session::Slide(std::string_view name, float value) {
  engine::Slider* slider = nullptr;
  if (auto o = Usable(name, slider, "slider"); !o) return o;
  float lo = std::min(slider->minValue, slider->maxValue);
  float hi = std::max(slider->minValue, slider->maxValue);
  if (!(value >= lo && value <= hi))
    return {Quote(name) + ": " + Number(value) + " is outside [" + Number(lo) + ", " + Number(hi) +
            "]"};
  // The point of `value` along the track, in the slider's own space.
  auto along = [value](const engine::Slider& s) {
    float span = s.maxValue - s.minValue;
    float t = span != 0 ? (value - s.minValue) / span : 0;
    const engine::Transform& tr = s.transform();
    return tr.LocalToWorld({-tr.size.x / 2 + t * tr.size.x, 0});
  };
  engine::Vec2 p;
  if (auto o = WaitUsable(*this, name, slider, "slider", along, p); !o) return o;
  pointer_.Press(p);
  Frame();
  pointer_.Release();
  Frame();
  return {};
}

Outcome Session::UntilInside(std::int64_t max_frames) {
  for (std::int64_t i = 0;; ++i) {
    const GameManager* manager = gm();
    if (!manager) return {"no GameManager in the scene"};
    if (manager->NeedleInsideFirstZone()) return {};
    if (i == max_frames) break;
    Frame();
  }
  return {"the needle was not inside the zone within " + std::to_string(max_frames) + " frames"};
}

Outcome Session::State(std::string_view component, Json& out) const {
  engine::Component* c = FindComponent(component);
  if (!c) return {"no component " + Quote(component) + " in the scene"};
  out = Json::object();
  out["scene"] = engine::SceneManager::activeBuildIndex();
  Json fields = ComponentState(*c);
  for (auto& [key, value] : fields.items()) out[key] = std::move(value);
  if (auto* menu = dynamic_cast<const MenuManager*>(c); menu && menu->treeHolder)
    if (auto* tree = menu->treeHolder->GetComponent<engine::Animator>()) {
      // The tree controller's parameters, by name.
      Json params = Json::object();
      if (tree->HasParameter("target_Tree"))
        params["target_Tree"] = tree->GetInteger("target_Tree");
      if (tree->HasParameter("Grow")) params["Grow"] = tree->IsTriggerSet("Grow");
      out["treeAnimator"] = std::move(params);
    }
  // The service's side of the games service: who is signed in, what they unlocked, the boards.
  if (component == "GooglePlayManager") {
    Json service = services_->games().State();
    for (auto& [key, value] : service.items()) out[key] = std::move(value);
  }
  if (auto* screen = dynamic_cast<const LoadingScreen*>(c)) {
    // Its controller by parameter, and the load by its progress (null before it starts).
    Json params = Json::object();
    if (auto* a = screen->gameObject()->GetComponent<engine::Animator>();
        a && a->HasParameter("FadeOut"))
      params["FadeOut"] = a->IsTriggerSet("FadeOut");
    out["animator"] = std::move(params);
    out["operation"] =
        screen->operation() ? FloatJson(screen->operation()->progress) : Json(nullptr);
  }
  return {};
}

engine::GameObject* Session::Find(std::string_view name) {
  for (engine::Scene* s :
       {engine::SceneManager::active(), engine::SceneManager::persistent(), engine::Overlay::get()})
    if (s)
      if (auto* o = s->Find(name)) return o;
  return nullptr;
}

engine::Component* Session::FindComponent(std::string_view type_name) {
  for (engine::Scene* s : {engine::SceneManager::active(), engine::SceneManager::persistent()})
    if (s)
      if (auto* c = s->FindComponent(type_name)) return c;
  return nullptr;
}

GameManager* Session::gm() {
  engine::Scene* s = engine::SceneManager::active();
  return s ? s->FindComponentOfType<GameManager>() : nullptr;
}

Json SoundsJson(const std::vector<engine::PlayedCue>& cues) {
  Json a = Json::array();
  for (const auto& c : cues) a.push_back(Json{{"cue", c.clip}, {"pitch", FloatJson(c.pitch)}});
  return a;
}

namespace {

// Splits a line into words; `#` starts a comment.
std::vector<std::string_view> Words(std::string_view line) {
  if (auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
  std::vector<std::string_view> words;
  constexpr std::string_view kSpace = " \t\r\v\f";
  for (std::size_t i = line.find_first_not_of(kSpace); i != std::string_view::npos;) {
    std::size_t end = line.find_first_of(kSpace, i);
    words.push_back(line.substr(i, end == std::string_view::npos ? end : end - i));
    i = end == std::string_view::npos ? end : line.find_first_not_of(kSpace, end);
  }
  return words;
}

bool ParseCount(std::string_view s, std::int64_t& out) {
  // More frames than any script needs; a typo must not run for days.
  constexpr std::int64_t kMaxFrames = 100'000'000;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size() && out >= 0 && out <= kMaxFrames;
}

bool ParseFloat(std::string_view s, float& out) {
  return engine::ParseDecimal(s, out) && std::isfinite(out);
}

// How a line went: status 0, or the exit status and the message for the line.
struct LineResult {
  int status = 0;
  std::string message;
};

LineResult Fault(std::string message) {
  return {2, std::move(message)};
}
LineResult From(const Outcome& o) {
  return o ? LineResult{} : Fault(o.error);
}

// The words of a command line: the command's name, then its arguments.
using CommandWords = std::vector<std::string_view>;

// The command's argument count, or the fault in it.
LineResult Arguments(const CommandWords& w, std::size_t min, std::size_t max) {
  std::string cmd(w[0]);
  if (w.size() - 1 < min) return Fault(cmd + ": missing argument");
  if (w.size() - 1 > max) return Fault(cmd + ": too many arguments");
  return {};
}

LineResult RunFrames(Session& session, const CommandWords& w, std::ostream&) {
  std::int64_t n = 0;
  if (!ParseCount(w[1], n)) return Fault("frames: bad frame count " + Quote(w[1]));
  session.Frames(n);
  return {};
}

LineResult RunTap(Session& session, const CommandWords&, std::ostream&) {
  session.Tap();
  return {};
}

LineResult RunKey(Session& session, const CommandWords& w, std::ostream&) {
  return From(session.Key(w[1]));
}

LineResult RunClick(Session& session, const CommandWords& w, std::ostream&) {
  return From(session.Click(w[1]));
}

LineResult RunSlide(Session& session, const CommandWords& w, std::ostream&) {
  float value = 0;
  if (!ParseFloat(w[2], value)) return Fault("slide: bad value " + Quote(w[2]));
  return From(session.Slide(w[1], value));
}

LineResult RunUntilInside(Session& session, const CommandWords& w, std::ostream&) {
  std::int64_t max = 1000;
  if (w.size() > 1 && !ParseCount(w[1], max))
    return Fault("until-inside: bad frame count " + Quote(w[1]));
  return From(session.UntilInside(max));
}

LineResult RunState(Session& session, const CommandWords& w, std::ostream& out) {
  Json state;
  if (auto o = session.State(w.size() > 1 ? w[1] : "GameManager", state); !o) return Fault(o.error);
  out << Dump(state) << '\n';
  return {};
}

LineResult RunLog(Session&, const CommandWords&, std::ostream& out) {
  out << Dump(Json(engine::Log::TakeNew())) << '\n';
  return {};
}

LineResult RunUrls(Session& session, const CommandWords&, std::ostream& out) {
  out << Dump(Json(session.TakeOpenedUrls())) << '\n';
  return {};
}

LineResult RunSounds(Session&, const CommandWords&, std::ostream& out) {
  out << Dump(SoundsJson(engine::Audio::TakePlayed())) << '\n';
  return {};
}

LineResult RunClock(Session& session, const CommandWords& w, std::ostream& out) {
  if (w.size() == 1) {
    out << Dump(Json{{"ticks", session.now()}}) << '\n';
    return {};
  }
  double seconds = 0;
  if (!engine::ParseDecimal(w[1], seconds) || !std::isfinite(seconds))
    return Fault("clock: bad number of seconds " + Quote(w[1]));
  // More than the whole calendar either way is out of range before it is rounded.
  const double delta = seconds * static_cast<double>(engine::Clock::kTicksPerSecond);
  constexpr double kCalendarTicks = 3.2e18;
  const auto now = static_cast<std::int64_t>(session.now());
  const std::int64_t target = std::fabs(delta) < kCalendarTicks ? now + std::llround(delta) : -1;
  if (target < 0 || !engine::WallClockInRange(static_cast<std::uint64_t>(target)))
    return Fault("clock: " + std::string(w[1]) + " s would leave the years 1 to 9999");
  session.SetNow(static_cast<std::uint64_t>(target));
  return {};
}

LineResult RunNetwork(Session&, const CommandWords& w, std::ostream&) {
  if (w[1] != "on" && w[1] != "off") return Fault("network: say on or off, not " + Quote(w[1]));
  engine::Network::SetOverride(true, w[1] == "on"
                                         ? engine::NetworkReachability::ReachableViaLocalAreaNetwork
                                         : engine::NetworkReachability::NotReachable);
  return {};
}

LineResult RunFail(Session&, const CommandWords& w, std::ostream&) {
  if (!platform::ServiceFaults::IsDeclared(w[1])) {
    std::string known;
    for (const std::string& k : platform::ServiceFaults::Declared())
      if (k != "ad") known += (known.empty() ? "" : ", ") + k;
    // Last, whichever backend declared its kinds first.
    if (platform::ServiceFaults::IsDeclared("ad"))
      known.append(known.empty() ? "" : ", ").append("ad");
    return Fault("fail: no request kind " + Quote(w[1]) + " (known: " + known + ")");
  }
  platform::ServiceFaults::Arm(w[1]);
  return {};
}

LineResult RunSettle(Session& session, const CommandWords& w, std::ostream&) {
  double seconds = 10;
  if (w.size() > 1) {
    if (!engine::ParseDecimal(w[1], seconds) || !(seconds > 0) || seconds > 3600)
      return Fault("settle: bad number of seconds " + Quote(w[1]) + " (more than 0, at most 3600)");
  }
  if (!session.Settle(seconds))
    return {1, "settle: the games service was still busy after " +
                   std::string(w.size() > 1 ? w[1] : "10") + " s"};
  return {};
}

LineResult RunType(Session& session, const CommandWords& w, std::ostream&) {
  if (!engine::TextField::Focused()) return Fault("type: no text field has the focus");
  // Everything after the command word, as typed (a name may hold spaces).
  std::string_view first = w[1], last = w.back();
  std::string_view text(first.data(),
                        static_cast<std::size_t>(last.data() + last.size() - first.data()));
  session.Type(text);
  return {};
}

LineResult RunScreenshot(Session&, const CommandWords& w, std::ostream&) {
  engine::Scene* scene = engine::SceneManager::active();
  if (!scene) return Fault("screenshot: no scene is running");
  std::string file(w[1]);
  // Never over the game's own files or what is no file: that is a bad argument, not a failure.
  std::string why;
  switch (engine::file::OutputFile::Check(file, &why)) {
    case engine::file::OutputFile::Status::Opened:
      break;
    case engine::file::OutputFile::Status::Refused:
      return Fault("screenshot: not writing " + Quote(file) + ": " + why);
    case engine::file::OutputFile::Status::Failed:
      return {1, "screenshot: cannot write " + Quote(file) + ": " + why};
  }
  if (!backend::WriteScreenshot(*scene, file))
    return {1, "screenshot: cannot write " + Quote(file)};
  return {};
}

// A script command: its name, how many arguments it takes, and what it does once they are there.
struct Command {
  std::string_view name;
  std::size_t minArgs;
  std::size_t maxArgs;
  LineResult (*run)(Session&, const CommandWords&, std::ostream&);
};

// `type` takes the rest of the line, however many words that is.
constexpr std::size_t kRestOfLine = static_cast<std::size_t>(-1);

constexpr Command kCommands[] = {
    {"frames", 1, 1, RunFrames},
    {"tap", 0, 0, RunTap},
    {"key", 1, 1, RunKey},
    {"click", 1, 1, RunClick},
    {"slide", 2, 2, RunSlide},
    {"until-inside", 0, 1, RunUntilInside},
    {"state", 0, 1, RunState},
    {"log", 0, 0, RunLog},
    {"urls", 0, 0, RunUrls},
    {"sounds", 0, 0, RunSounds},
    {"clock", 0, 1, RunClock},
    {"network", 1, 1, RunNetwork},
    {"fail", 1, 1, RunFail},
    {"settle", 0, 1, RunSettle},
    {"type", 1, kRestOfLine, RunType},
    {"screenshot", 1, 1, RunScreenshot},
};

LineResult RunCommand(Session& session, const CommandWords& w, std::ostream& out) {
  for (const Command& command : kCommands) {
    if (command.name != w[0]) continue;
    if (auto r = Arguments(w, command.minArgs, command.maxArgs); r.status) return r;
    return command.run(session, w, out);
  }
  return Fault("unknown command " + Quote(w[0]));
}

// One line into `line`, without its newline; false at the end of the input. A line longer than
// max_bytes stops there with too_long set, so that a runaway line cannot fill memory.
bool ReadLine(std::istream& in, std::string& line, std::size_t max_bytes, bool& too_long) {
  line.clear();
  too_long = false;
  std::streambuf* buf = in.rdbuf();
  if (buf == nullptr || !in.good()) return false;
  for (;;) {
    int c = 0;
    // A file's buffer throws on a read error (/proc/self/mem, a disk that fails): the script
    // ends there, told as a script that could not be read.
    try {
      c = buf->sbumpc();
    } catch (const std::exception&) {
      in.setstate(std::ios::badbit);
      return false;
    }
    if (c == std::char_traits<char>::eof()) {
      in.setstate(std::ios::eofbit);
      return !line.empty();
    }
    if (c == '\n') return true;
    if (line.size() == max_bytes) {
      too_long = true;
      return true;
    }
    line.push_back(static_cast<char>(c));
  }
}

}  // namespace

int RunScript(std::istream& in, std::ostream& out, std::ostream& err,
              const ScriptOptions& options) {
  if (!(options.dt > 0 && options.dt <= 1)) {
    err << "the frame time must be in (0, 1] seconds\n";
    return 2;
  }
  if (!options.dataDir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(options.dataDir, ec);
    if (ec || !std::filesystem::is_directory(options.dataDir)) {
      err << "cannot create the data folder " << Quote(options.dataDir) << ": "
          << (ec ? ec.message() : "not a folder") << '\n';
      return 1;
    }
  }
  // One writer per data folder: a window or another script on it would lose this run's saves
  // or have its own lost.
  struct FolderLock {
    ~FolderLock() {
      if (held) engine::Storage::UnlockDataFolder();
    }
    bool held = false;
  } lock;
  if (!options.dataDir.empty()) {
    if (auto fault = engine::WhyOthersCanWrite(options.dataDir)) {
      err << engine::DataFolderRefusal(options.dataDir, *fault) << '\n';
      return 2;
    }
    engine::Storage::SetPersistentDataPath(options.dataDir);
    std::string why;
    switch (engine::Storage::LockDataFolder(&why)) {
      case engine::Storage::LockResult::Held:
        lock.held = true;
        break;
      case engine::Storage::LockResult::InUse:
        err << "the data folder " << Quote(options.dataDir)
            << " is in use by another copy of pinpick\n";
        return 2;
      case engine::Storage::LockResult::Failed:
        err << "cannot lock the data folder " << Quote(options.dataDir) << ": " << why << '\n';
        return 1;
    }
  }
  Session session(options);
  std::string line;
  bool too_long = false;
  for (std::uint64_t number = options.firstLine; ReadLine(in, line, kMaxLineBytes, too_long);
       ++number) {
    if (too_long) {
      err << "line " << number << ": longer than " << kMaxLineBytes << " bytes\n";
      return 2;
    }
    auto words = Words(line);
    if (words.empty()) continue;
    LineResult r = RunCommand(session, words, out);
    out.flush();
    if (r.status != 0) {
      err << "line " << number << ": " << r.message << '\n';
      return r.status;
    }
  }
  out.flush();
  if (in.bad()) {
    err << "the script could not be read to its end\n";
    return 2;
  }
  return 0;
}

}  // namespace pinpick
