/*
 * Builds one engine session for a gameplay test and steers it: the constructor settles the data
 * folder and the script options, and after that the methods mostly forward to the session. What
 * the session reports as an Outcome becomes a gtest failure plus a false or null result, so a test
 * can stop early or carry on. PressNow feeds the engine's input itself, and the scene index,
 * sounds and log lines are read straight from the engine's global state.
 */
#include "support/harness.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/engine/application.h"
#include "platform/engine/input.h"
#include "platform/engine/log.h"
#include "platform/engine/object.h"
#include "platform/engine/scene.h"

namespace pinpick::test {

std::string MakeTempDir(std::string_view prefix) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  // mkdtemp writes the chosen name over the X's in place, so the string itself becomes the result.
  // The failure does not end the test, and the caller gets an empty path.
  if (!::mkdtemp(pattern.data())) {
    ADD_FAILURE() << "cannot make a temporary folder from " << pattern;
    return {};
  }
  return pattern;
}

Harness::Harness() : Harness(Options{}) {}

Harness::Harness(Options options) : options_(std::move(options)) {
  data_dir_ = options_.dataDir;
  if (data_dir_.empty()) {
    data_dir_ = MakeTempDir();
    // Only a folder made here is marked for removal; one named in the options outlives the
    // harness, so a second harness can open the same save.
    own_dir_ = true;
  } else {
    std::error_code ec;
    std::filesystem::create_directories(data_dir_, ec);
  }
  // The tests run from build/*/tests, away from the pages the game ships beside its binary.
  engine::Browser::SetPages(
      engine::FindShippedPages(std::filesystem::path(PINPICK_BINARY).parent_path()));
  ScriptOptions so;
  so.dataDir = data_dir_;
  so.seed = options_.seed;
  so.dt = options_.dt;
  so.developer = options_.developer;
  so.now = options_.now;
  so.firstScene = options_.scene;
  so.gamesServer = options_.gamesServer;
  session_ = std::make_unique<Session>(so);
}

Harness::~Harness() {
  // The session goes first, while the folder it was given still exists.
  session_.reset();
  if (own_dir_ && !data_dir_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(data_dir_, ec);
  }
}

void Harness::Frames(std::int64_t n) {
  session_->Frames(n);
}
void Harness::Tap() {
  session_->Tap();
}

std::string Harness::TryClick(std::string_view name) {
  return session_->Click(name).error;
}

bool Harness::Click(std::string_view name) {
  Outcome o = session_->Click(name);
  if (!o) ADD_FAILURE() << "click " << name << ": " << o.error;
  return static_cast<bool>(o);
}

bool Harness::PressNow(std::string_view name) {
  engine::GameObject* object = Find(name);
  if (!object) {
    ADD_FAILURE() << "press " << name << ": no such object";
    return false;
  }
  // The position is read once, so the release lands where the press did even if the object moves
  // during the frame between.
  const engine::Vec3 at = object->transform.position();
  engine::Input::FeedPress({at.x, at.y});
  Frames(1);
  engine::Input::FeedRelease({at.x, at.y});
  Frames(1);
  return true;
}

bool Harness::Slide(std::string_view name, float value) {
  Outcome o = session_->Slide(name, value);
  if (!o) ADD_FAILURE() << "slide " << name << " " << value << ": " << o.error;
  return static_cast<bool>(o);
}

bool Harness::UntilInside(std::int64_t max_frames) {
  Outcome o = session_->UntilInside(max_frames);
  if (!o) ADD_FAILURE() << "until-inside: " << o.error;
  return static_cast<bool>(o);
}

bool Harness::PassLoadingScreen(std::int64_t max_frames) {
  // max_frames counts passes of this loop. A pass that clicks through the consent panel counts as
  // one, though the clicks run frames of their own.
  for (std::int64_t i = 0; i < max_frames && scene() != 1; ++i) {
    engine::GameObject* panel = scene() == 0 ? Find("datenschutz") : nullptr;
    if (panel && panel->activeInHierarchy()) {
      if (!Click("AcceptContract") || !Click("startGame")) return false;
      continue;
    }
    Frames(1);
  }
  // The scene is asked again because it may have changed in the very last pass.
  if (scene() != 1)
    ADD_FAILURE() << "the game scene did not run within " << max_frames << " frames";
  return scene() == 1;
}

GameManager* Harness::gm() const {
  return Session::gm();
}
engine::GameObject* Harness::Find(std::string_view name) const {
  return Session::Find(name);
}
engine::Component* Harness::FindComponent(std::string_view type_name) const {
  return Session::FindComponent(type_name);
}

Json Harness::State(std::string_view component) const {
  Json out;
  if (Outcome o = session_->State(component, out); !o) {
    ADD_FAILURE() << "state " << component << ": " << o.error;
    return nullptr;
  }
  return out;
}

int Harness::scene() const {
  return engine::SceneManager::activeBuildIndex();
}

std::vector<engine::PlayedCue> Harness::Sounds() {
  return engine::Audio::TakePlayed();
}
std::vector<std::string> Harness::LogLines() {
  return engine::Log::TakeNew();
}

void Harness::Reload() {
  // This is the scene from the options, whatever scene an earlier Reload(int) chose.
  Reload(options_.scene);
}
void Harness::Reload(int scene) {
  // The Session object is kept and restarted, so a reference from session() stays valid; pointers
  // to scene objects do not.
  session_->Restart(scene);
}

std::uint64_t Harness::now() const {
  return session_->now();
}
void Harness::SetNow(std::uint64_t ticks) {
  session_->SetNow(ticks);
}
void Harness::AdvanceClock(double seconds) {
  session_->AdvanceClock(seconds);
}

}  // namespace pinpick::test
