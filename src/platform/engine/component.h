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

// The engine's own kinds of component, which the drawer asks after for every component of every
// frame: a byte compared is far cheaper there than a dynamic_cast. Game components are Other.
enum class ComponentKind : std::uint8_t {
  Other,
  Canvas,
  Camera,
  Image,
  Text,
  CanvasGroup,
  Backdrop,
  Button,
  Slider
};

class Component {
 public:
  Component() = default;
  virtual ~Component() = default;

  ComponentKind kind() const { return kind_; }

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

 protected:
  explicit Component(ComponentKind kind) : kind_(kind) {}

 private:
  friend class GameObject;
  friend class Scene;
  GameObject* object_ = nullptr;
  bool awoken_ = false;
  bool started_ = false;
  bool enabled_called_ = false;  // OnEnable ran and OnDisable has not
  bool has_update_ = true;       // false when the class keeps the empty Update of this base
  std::uint32_t order_ = 0;      // creation order within the scene
  ComponentKind kind_ = ComponentKind::Other;
};

// The component as `T` (one of the engine's kinds above) when it is one, else null: what
// dynamic_cast would give, none of these classes having subclasses of another kind.
template <class T>
const T* As(const Component* c) {
  return c && c->kind() == T::kKind ? static_cast<const T*>(c) : nullptr;
}

}  // namespace engine
