#pragma once
// Scene objects: a name, an active flag, a parent and children, a transform and components.
// The scene owns its objects; every other reference is a plain non-owning pointer.

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/math.h"

namespace engine {

class Scene;

// Position, rotation about the screen normal (degrees, positive counter-clockwise), scale, and
// for UI objects a rectangle size. World values follow the parents.
class Transform {
 public:
  explicit Transform(GameObject* owner) : owner_(owner) {}

  Vec3 localPosition;
  float localRotation = 0;  // degrees about the screen normal
  Vec2 localScale{1, 1};
  Vec2 size{100, 100};  // the rectangle of a UI object, before scale

  Vec3 position() const;  // world position
  void SetPosition(Vec3 world);
  float rotation() const;  // world rotation
  Vec2 lossyScale() const;
  // Maps a point of this object's local space into the world.
  Vec2 LocalToWorld(Vec2 local) const;
  Vec2 WorldToLocal(Vec2 world) const;
  GameObject* gameObject() const { return owner_; }

 private:
  GameObject* owner_;
};

class GameObject {
 public:
  GameObject(Scene* scene, std::string name);
  ~GameObject();
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;

  const std::string& name() const { return name_; }
  Scene* scene() const { return scene_; }
  Transform transform{this};

  bool activeSelf() const { return active_; }
  // Kept as a flag, refreshed whenever an own flag or a parent changes: the frame reads it for
  // every component, and climbing the parents each time was most of a frame.
  bool activeInHierarchy() const { return in_hierarchy_; }
  // Runs enable/disable on the components of every object whose activity in hierarchy changes.
  void SetActive(bool active);

  GameObject* parent() const { return parent_; }
  const std::vector<GameObject*>& children() const { return children_; }
  // Re-parents; with keep_world the world position (and rotation) stays where it was.
  void SetParent(GameObject* parent, bool keep_world = true);
  // Objects marked so stay alive when another scene replaces this one.
  bool dontDestroyOnLoad = false;

  template <class T, class... Args>
  T* AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>);
    auto owned = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = owned.get();
    // A class that does not override Update is left out of the frame's update walk.
    raw->has_update_ = !std::is_same_v<decltype(&T::Update), void (Component::*)()>;
    Attach(std::move(owned));
    return raw;
  }
  template <class T>
  T* GetComponent() const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  template <class T>
  T* GetComponentInChildren() const {
    if (auto* t = GetComponent<T>()) return t;
    for (auto* child : children_)
      if (auto* t = child->GetComponentInChildren<T>()) return t;
    return nullptr;
  }
  Component* GetComponentByType(std::string_view type_name) const;
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
  // Depth-first search of this object's subtree (itself included) by name.
  GameObject* FindInChildren(std::string_view name);

 private:
  friend class Scene;
  void Attach(std::unique_ptr<Component> component);
  void PropagateActivation(bool now_active);
  // Recomputes the flag from the own flag and the parent's, down the subtree as far as it changes.
  void RefreshHierarchy();

  Scene* scene_;
  std::string name_;
  bool active_ = true;
  bool in_hierarchy_ = true;  // active_ and every parent's active_
  GameObject* parent_ = nullptr;
  std::vector<GameObject*> children_;
  std::vector<std::unique_ptr<Component>> components_;
};

}  // namespace engine
