/*
 * Jitters the object and its UI partner by one random offset a frame, then puts both back at local
 * zero, wherever they stood before.
 */
#include "core/camera_shake.h"

#include "platform/engine/random.h"
#include "platform/engine/time.h"

engine::Task CameraShake::Shake() {
  float elapsed = 0.0f;
  do {
    float rx = engine::Random::Range(-1.0f, 1.0f);
    float ry = engine::Random::Range(-1.0f, 1.0f);
    transform().localPosition = {rx / 20.0f, ry / 20.0f, 0.0f};
    // The same offset times 80: at most 0.05 for the object, 4 for the UI.
    ui->transform.localPosition = {rx / 20.0f * 80.0f, ry / 20.0f * 80.0f, 0.0f};
    elapsed += engine::Time::deltaTime();
    co_await engine::NextFrame{};
  } while (elapsed < 0.15f);
  transform().localPosition = {0, 0, 0};
  ui->transform.localPosition = {0, 0, 0};
}

void CameraShake::VisitFields(engine::FieldVisitor& v) const {
  v("ui", ui);
}
