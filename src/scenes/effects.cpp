/*
 * Each enable restarts a clock that drives the scale and opacity of two optional objects until the
 * duration has passed.
 */
#include "scenes/effects.h"

#include <algorithm>

#include "platform/engine/time.h"
#include "platform/engine/ui.h"

void Burst::OnEnable() {
  t_ = 0;
  // Applied at once, so a replay does not begin with the transparent end state of the last one.
  Apply();
}

void Burst::Update() {
  // The update that crosses the duration still applies, clamped to u = 1, which leaves both images
  // at zero alpha.
  if (t_ >= duration) return;
  t_ += engine::Time::deltaTime();
  Apply();
}

void Burst::Apply() {
  float u = duration > 0 ? std::clamp(t_ / duration, 0.0f, 1.0f) : 1.0f;
  float out = 1 - (1 - u) * (1 - u);  // fast start, soft end
  if (spark) {
    spark->transform.localScale = {0.45f + 0.75f * out, 0.45f + 0.75f * out};
    // Squaring u holds the spark bright for longer: at half time its alpha is 0.75, the flash's
    // 0.4.
    if (auto* image = spark->GetComponent<engine::Image>()) image->color.a = 1 - u * u;
  }
  if (flash) {
    flash->transform.localScale = {0.4f + 1.1f * out, 0.4f + 1.1f * out};
    if (auto* image = flash->GetComponent<engine::Image>()) image->color.a = 0.8f * (1 - u);
  }
}
