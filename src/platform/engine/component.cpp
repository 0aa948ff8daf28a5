/*
 * Hands a component's task to its scene; without an object or scene, drops it.
 */
#include "platform/engine/component.h"

#include "platform/engine/object.h"
#include "platform/engine/scene.h"

namespace engine {

void Component::StartCoroutine(Task task) {
  if (!object_ || !object_->scene()) return;
  object_->scene()->StartTask(this, std::move(task));
}

}  // namespace engine
