#pragma once
// The short jitter of a miss: the carrying object and a UI object shake together.

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/task.h"

class CameraShake : public engine::Component {
 public:
  std::string_view TypeName() const override { return "CameraShake"; }
  void VisitFields(engine::FieldVisitor& v) const override;

  engine::GameObject* ui = nullptr;

  // Runs over the following frames; the caller starts it on its own object.
  engine::Task Shake();
};
