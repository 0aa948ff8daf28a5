#pragma once
// Behaviour components. The engine calls, per component:
//   Awake      once, when its object is first active in hierarchy (for the objects of a new scene:
//              every Awake of the scene runs before any Start);
//   OnEnable   each time its object becomes active in hierarchy (right after Awake the first time);
//   Start      once, before its first Update;
//   Update     once per frame, in creation order, while its object is active in hierarchy;
//   OnDisable  each time its object stops being active in hierarchy;
//   OnCollisionEnter2D  on the main thread, after a physics step, for bodies of its object.

#include <cstdint>
#include <string_view>

#include "platform/engine/coroutine.h"
#include "platform/engine/fields.h"

namespace engine {

class GameObject;
class Transform;
class Task;
struct Collision2D;

class Component {
 public:
  virtual ~Component() = default;

  GameObject* gameObject() const { return object_; }
  Transform& transform() const;
  bool enabled = true;

  // The type name used by `state COMPONENT` and by lookups by name.
  virtual std::string_view TypeName() const { return "Component"; }
  // Lists the component's fields by their code names (see fields.h).
  virtual void VisitFields(FieldVisitor&) const {}

  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void OnDisable() {}
  virtual void OnCollisionEnter2D(const Collision2D&) {}

  // Runs the task's first segment now; it then resumes once per frame, after the frame steps,
  // until it ends or the scene of this object goes away.
  void StartCoroutine(Task task);

  bool awoken() const { return awoken_; }
  bool started() const { return started_; }
  std::uint32_t order() const { return order_; }  // creation order within its scene

 private:
  friend class GameObject;
  friend class Scene;
  GameObject* object_ = nullptr;
  bool awoken_ = false;
  bool started_ = false;
  bool enabled_called_ = false;  // OnEnable ran and OnDisable has not
  bool has_update_ = true;       // false when the class keeps the empty Update of this base
  std::uint32_t order_ = 0;      // creation order within the scene
};

}  // namespace engine
