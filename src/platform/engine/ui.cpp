/*
 * Tracks the main camera, maps world points to reference units and keeps slider values in step
 * with their handle and fill. Both slider setters end in Refresh, so the picture is current before
 * onValueChanged runs.
 */
#include "platform/engine/ui.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/object.h"

namespace engine {
namespace {
Camera* g_main_camera = nullptr;
}

Camera* Camera::main() {
  return g_main_camera;
}
void Camera::Awake() {
  g_main_camera = this;
}
void Camera::MakeMain() {
  g_main_camera = this;
}
Camera::~Camera() {
  // A newer camera may already have taken over; its pointer must survive this one.
  if (g_main_camera == this) g_main_camera = nullptr;
}

Vec2 Camera::WorldToScreen(Vec3 world) const {
  Vec3 cam = transform().position();
  float k = pixelsPerUnit * zoom;
  return {(world.x - cam.x) * k, (world.y - cam.y) * k};
}

void Button::Click() {
  if (onClick) onClick();
}

void Slider::SetValueWithoutNotify(float v) {
  // Ordering the bounds keeps std::clamp valid for a reversed slider (min 10, max 0).
  v = std::clamp(v, std::min(minValue, maxValue), std::max(minValue, maxValue));
  if (wholeNumbers) v = std::round(v);
  value_ = v;
  Refresh();
}

void Slider::SetValue(float v) {
  float old = value_;
  SetValueWithoutNotify(v);
  // Compared after clamping, so dragging past an end doesn't notify again.
  if (value_ != old && onValueChanged) onValueChanged(value_);
}

void Slider::Refresh() {
  if (!gameObject()) return;
  float w = transform().size.x;
  float span = maxValue - minValue;
  float t = span != 0 ? (value_ - minValue) / span : 0;
  if (handle) handle->transform.localPosition.x = -w / 2 + t * w;
  if (fillImage) {
    // With w 200 and t 0.25, the fill is 50 wide, centred at -75.
    auto& ft = fillImage->transform();
    ft.size.x = std::max(0.0f, t * w);
    ft.localPosition.x = -w / 2 + ft.size.x / 2;
  }
}

bool RectContains(const GameObject& object, Vec2 point) {
  Vec2 local = object.transform.WorldToLocal(point);
  Vec2 half = object.transform.size * 0.5f;
  return std::fabs(local.x) <= half.x && std::fabs(local.y) <= half.y;
}

}  // namespace engine
