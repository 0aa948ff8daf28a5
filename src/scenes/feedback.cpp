#include "scenes/feedback.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/game_manager.h"
#include "platform/engine/time.h"

namespace feedback {
namespace {

constexpr float kTau = 2 * std::numbers::pi_v<float>;

float Progress(float t, float duration) {
  return duration > 0 ? std::clamp(t / duration, 0.0f, 1.0f) : 1.0f;
}
float EaseOut(float u) {
  return 1 - (1 - u) * (1 - u);
}

}  // namespace

void TapTally::Start() {
  if (gm) lostHearts = gm->stat_lostHearts;
}

void TapTally::Update() {
  if (gm) lostHearts = gm->stat_lostHearts;
}

bool TapTally::TakeMiss() {
  if (!gm) return false;
  bool miss = gm->stat_lostHearts != lostHearts;
  lostHearts = gm->stat_lostHearts;
  return miss;
}

void Punch::Kick() {
  t_ = 0;
  Apply();
}

void Punch::Update() {
  if (t_ >= duration) return;
  t_ += engine::Time::deltaTime();
  Apply();
}

void Punch::Apply() {
  float u = Progress(t_, duration);
  // Up fast, back with a small overshoot below.
  float s = u < 0.3f ? amount * EaseOut(u / 0.3f)
                     : amount * std::cos((u - 0.3f) / 0.7f * std::numbers::pi_v<float> * 0.5f) *
                           (1 - u) * 1.4f;
  gameObject()->transform.localScale = {1 + s, 1 + s};
}

void TapFeedback::OnEnable() {
  lastWasMiss = tally && tally->TakeMiss();
  // Showing a part plays it from its start.
  if (hit) hit->SetActive(false);
  if (miss) miss->SetActive(false);
  if (lastWasMiss) {
    if (miss) miss->SetActive(true);
  } else {
    if (hit) hit->SetActive(true);
    if (counter) counter->Kick();
  }
}

void Sparks::OnEnable() {
  t_ = 0;
  Apply();
}

void Sparks::Update() {
  if (t_ >= duration) return;
  t_ += engine::Time::deltaTime();
  Apply();
}

void Sparks::Apply() {
  float u = Progress(t_, duration);
  float out = EaseOut(u);
  for (std::size_t i = 0; i < parts.size() && i < directions.size(); ++i) {
    engine::GameObject* part = parts[i];
    part->transform.localPosition = {directions[i].x * out, directions[i].y * out, 0};
    float s = 1.0f - 0.6f * u;
    part->transform.localScale = {s, s};
    if (auto* image = part->GetComponent<engine::Image>()) image->color.a = 1 - u * u;
  }
}

void Flash::Add(engine::Image* image) {
  images_.push_back(image);
  alpha_.push_back(image->color.a);
}

void Flash::OnEnable() {
  t_ = 0;
  Apply();
}

void Flash::Update() {
  if (t_ >= duration) return;
  t_ += engine::Time::deltaTime();
  Apply();
}

void Flash::Apply() {
  float u = Progress(t_, duration);
  // Full at once, a second beat at a third of the way, then gone.
  float beat = u < 0.15f ? 1.0f : u < 0.3f ? 0.55f : u < 0.42f ? 0.95f : 0.95f * (1 - u) / 0.58f;
  for (std::size_t i = 0; i < images_.size(); ++i) images_[i]->color.a = alpha_[i] * beat;
  float s = 1.0f + 0.05f * EaseOut(u);
  gameObject()->transform.localScale = {s, s};
}

void PinWord::Refresh() {
  if (!own_) own_ = gameObject()->GetComponent<engine::Text>();
  if (!own_ || !count) return;
  const std::string& word = count->text == "1" ? one : many;
  if (own_->text != word) own_->SetText(word);
}

void Bob::Update() {
  float dt = engine::Time::deltaTime();
  bool on = !while_shown || while_shown->activeInHierarchy();
  weight_ = std::clamp(weight_ + (on ? dt * 2.5f : -dt * 5), 0.0f, 1.0f);
  phase_ = std::fmod(phase_ + dt / period, 1.0);
  // At rest it rests at +0: a -0 every other half period would tell the drawer that the world
  // moved, and it would draw the whole world again every 1.3 s (a 30 ms frame in a lock).
  float y = weight_ > 0 ? height * weight_ * std::sin(kTau * static_cast<float>(phase_)) : 0.0f;
  gameObject()->transform.localPosition.y = y;
}

void Breathe::Update() {
  phase_ = std::fmod(phase_ + engine::Time::deltaTime() / period, 1.0);
  float s = 1 + amount * 0.5f * (1 - std::cos(kTau * static_cast<float>(phase_)));
  gameObject()->transform.localScale = {s, s};
}

void Breathe::OnDisable() {
  phase_ = 0;
  gameObject()->transform.localScale = {1, 1};
}

void Twinkle::Follow() {
  if (!follow) return;
  gameObject()->transform.localPosition = follow->transform.position();
  gameObject()->transform.localScale = follow->transform.lossyScale();
}

void Twinkle::Start() {
  Follow();
  // The same sky every time: rates and phases from the star's place in the list.
  for (std::size_t i = 0; i < images.size(); ++i) {
    base_.push_back(images[i]->color.a);
    float f = static_cast<float>((i * 37) % 23) / 23.0f;
    rate_.push_back(0.35f + 0.6f * f);
    phase_.push_back(static_cast<float>((i * 53) % 17) / 17.0f);
  }
}

void Twinkle::Update() {
  const float dt = engine::Time::deltaTime();
  const bool on = !while_shown || while_shown->activeInHierarchy();
  // Once settled the stars are left alone: a sky that holds still is drawn once.
  if (!on && weight_ == 0) return;
  weight_ = std::clamp(weight_ + (on ? dt * 2.5f : -dt * 5.0f), 0.0f, 1.0f);
  time_ += dt;
  Follow();
  for (std::size_t i = 0; i < images.size(); ++i) {
    float w = std::sin(kTau * (static_cast<float>(time_) * rate_[i] + phase_[i]));
    // Mostly steady, with a quick bright glint near the top of each cycle.
    float glint = std::pow(std::max(w, 0.0f), 6.0f);
    float lit = std::clamp(base_[i] * (0.55f + 0.3f * w) + 0.45f * glint, 0.0f, 1.0f);
    images[i]->color.a = lit * weight_;
  }
}

void NewMark::Start() {
  t_ = 0;
  bool brought_by_last_win = gm && gm->stat_chestsOpened == opened;
  gameObject()->transform.localScale = {0, 0};
  if (!brought_by_last_win) gameObject()->SetActive(false);
}

void NewMark::Update() {
  t_ += engine::Time::deltaTime();
  float t = t_ - delay;
  float s = 0, a = 1;
  if (t > 0) {
    float u = Progress(t, pop);
    // Overshoots to 1.2 and settles.
    s = u < 0.6f ? 1.2f * EaseOut(u / 0.6f) : 1.2f - 0.2f * EaseOut((u - 0.6f) / 0.4f);
    // A little nod every second while it stays.
    if (t > pop) s += 0.06f * std::max(0.0f, std::sin(kTau * (t - pop)));
  }
  if (t > pop + hold) a = 1 - Progress(t - pop - hold, fade);
  gameObject()->transform.localScale = {s, s};
  if (auto* group = gameObject()->GetComponent<engine::CanvasGroup>()) group->alpha = a;
  if (t > pop + hold + fade) gameObject()->SetActive(false);
}

void CounterSparkle::Start() {
  if (gm) last_ = gm->rubysToDisplayTarget;
  age_.assign(parts.size(), duration);
  for (engine::GameObject* part : parts) part->SetActive(false);
}

void CounterSparkle::Update() {
  if (!gm || parts.empty()) return;
  float dt = engine::Time::deltaTime();
  if (gm->rubysToDisplayTarget > last_) {
    age_[next_] = 0;
    parts[next_]->SetActive(true);
    next_ = (next_ + 1) % parts.size();
  }
  last_ = gm->rubysToDisplayTarget;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (age_[i] >= duration) continue;
    age_[i] += dt;
    float u = Progress(age_[i], duration);
    float s = 0.3f + 0.9f * EaseOut(u);
    parts[i]->transform.localScale = {s, s};
    parts[i]->transform.localRotation = -90 * u;
    if (auto* image = parts[i]->GetComponent<engine::Image>()) image->color.a = 1 - u * u;
    if (age_[i] >= duration) parts[i]->SetActive(false);
  }
}

void CounterShown::Update() {
  if (gm && animator)
    animator->SetBool("CounterShown", gm->rubysToDisplay >= gm->rubysToDisplayTarget);
}

}  // namespace feedback

namespace feedback {

void PressLook::Start() {
  if (!button) button = gameObject()->GetComponent<engine::Button>();
}

void PressLook::Update() {
  Apply(button && button->pressed ? -sink : 0);
}

void PressLook::OnDisable() {
  Apply(0);
}

void PressLook::Apply(float offset) {
  if (offset == applied_) return;
  if (shade) shade->SetActive(offset != 0);
  // The face sinks onto its lip: every part but the lip, its shadow and a button of its own.
  // By the difference, so that whatever else places a part keeps its say.
  for (engine::GameObject* part : gameObject()->children()) {
    const std::string& name = part->name();
    const bool base = name.ends_with("/shadow") || name.ends_with("/lip");
    if (!base && !part->GetComponent<engine::Button>())
      part->transform.localPosition.y += offset - applied_;
  }
  applied_ = offset;
}

void SwitchLook::Refresh() {
  const int on = isOn && isOn() ? 1 : 0;
  if (on == shown_) return;
  shown_ = on;
  if (knob) knob->transform.localPosition.x = centre + (on ? travel : -travel);
  if (track) track->color = on ? onColor : offColor;
  if (state) state->SetText(on ? "On" : "Off");
}

}  // namespace feedback
