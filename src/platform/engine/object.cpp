/*
 * Implements the object tree: transforms that resolve through their parents, activity that flows
 * down to children, and component lookup. World values are computed by climbing the parents on
 * each call, while activity is cached per object and must be refreshed whenever an own flag or a
 * parent changes. Changing either one first updates the flags of the subtree, then runs the enable
 * and disable callbacks, which happens only once the scene is activated.
 */
#include "platform/engine/object.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/engine/scene.h"

namespace engine {
namespace {
Vec2 Rotate(Vec2 p, float degrees) {
  float r = degrees * std::numbers::pi_v<float> / 180.0f;
  float c = std::cos(r), s = std::sin(r);
  return {p.x * c - p.y * s, p.x * s + p.y * c};
}
}  // namespace

Transform& Component::transform() const {
  return object_->transform;
}

// --- Transform ---------------------------------------------------------------

Vec2 Transform::LocalToWorld(Vec2 local) const {
  // Scale, then rotate, then move; WorldToLocal undoes these in reverse order. With scale 2,
  // rotation 90 and position {5, 0}, the point {1, 0} becomes {2, 0}, then {0, 2}, then {5, 2}.
  Vec2 scaled{local.x * localScale.x, local.y * localScale.y};
  Vec2 p = Rotate(scaled, localRotation) + Vec2{localPosition.x, localPosition.y};
  const GameObject* parent = owner_->parent();
  return parent ? parent->transform.LocalToWorld(p) : p;
}

Vec2 Transform::WorldToLocal(Vec2 world) const {
  const GameObject* parent = owner_->parent();
  Vec2 p = parent ? parent->transform.WorldToLocal(world) : world;
  p = Rotate(p - Vec2{localPosition.x, localPosition.y}, -localRotation);
  // An axis scaled to zero has no inverse, so it maps to 0 rather than dividing by zero.
  return {localScale.x != 0 ? p.x / localScale.x : 0, localScale.y != 0 ? p.y / localScale.y : 0};
}

Vec3 Transform::position() const {
  const GameObject* parent = owner_->parent();
  if (!parent) return localPosition;
  Vec2 p = parent->transform.LocalToWorld({localPosition.x, localPosition.y});
  return {p.x, p.y, parent->transform.position().z + localPosition.z};
}

void Transform::SetPosition(Vec3 world) {
  const GameObject* parent = owner_->parent();
  if (!parent) {
    localPosition = world;
    return;
  }
  Vec2 p = parent->transform.WorldToLocal({world.x, world.y});
  // Depth is only ever added along the parents, never scaled or rotated, so a subtraction inverts
  // it.
  localPosition = {p.x, p.y, world.z - parent->transform.position().z};
}

float Transform::rotation() const {
  const GameObject* parent = owner_->parent();
  return localRotation + (parent ? parent->transform.rotation() : 0.0f);
}

// Multiplies scales axis by axis and ignores rotation, so it is only approximate when a rotated
// child sits under an unevenly scaled parent.
Vec2 Transform::lossyScale() const {
  const GameObject* parent = owner_->parent();
  if (!parent) return localScale;
  Vec2 s = parent->transform.lossyScale();
  return {s.x * localScale.x, s.y * localScale.y};
}

// --- GameObject ---------------------------------------------------------------

GameObject::GameObject(Scene* scene, std::string name) : scene_(scene), name_(std::move(name)) {}

GameObject::~GameObject() = default;

void GameObject::RefreshHierarchy() {
  bool now = active_ && (!parent_ || parent_->in_hierarchy_);
  if (now == in_hierarchy_) return;  // the subtree below was right and stays right
  in_hierarchy_ = now;
  for (GameObject* child : children_) child->RefreshHierarchy();
}

void GameObject::SetActive(bool active) {
  if (active_ == active) return;
  bool was = in_hierarchy_;
  active_ = active;
  // The whole subtree's flags first, so every OnEnable and OnDisable below sees the new state.
  RefreshHierarchy();
  if (was != in_hierarchy_) PropagateActivation(in_hierarchy_);
}

void GameObject::PropagateActivation(bool now_active) {
  if (!scene_ || !scene_->activated()) return;
  if (now_active) {
    scene_->WakeIfNeeded(this);
  } else {
    for (auto& c : components_) {
      // Only components that were enabled hear OnDisable. The flag is cleared before the call, so
      // a nested deactivation cannot disable the same component twice.
      if (c->enabled_called_) {
        c->enabled_called_ = false;
        c->OnDisable();
      }
    }
  }
  // A child switched off by its own flag stays inactive whatever its parents do, so its subtree is
  // skipped.
  for (GameObject* child : children_)
    if (child->active_) child->PropagateActivation(now_active);
}

void GameObject::SetParent(GameObject* parent, bool keep_world) {
  if (parent == parent_) return;
  // World values must be read before the parent changes, as they are computed through it.
  Vec3 world = transform.position();
  float world_rot = transform.rotation();
  bool was = in_hierarchy_;
  if (parent_) {
    auto& sib = parent_->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
  }
  parent_ = parent;
  if (parent_) parent_->children_.push_back(this);
  if (keep_world) {
    transform.SetPosition(world);
    // A world rotation of 30 under a parent turned by 90 becomes a local -60. Scale is not
    // compensated, so the object's world scale may change.
    transform.localRotation = world_rot - (parent_ ? parent_->transform.rotation() : 0.0f);
  }
  RefreshHierarchy();
  if (was != in_hierarchy_) PropagateActivation(in_hierarchy_);
}

void GameObject::Attach(std::unique_ptr<Component> component) {
  Component* c = component.get();
  c->object_ = this;
  components_.push_back(std::move(component));
  if (scene_) {
    scene_->Register(c);
    // A component added to a live object is woken here, since no later activation would reach it.
    if (scene_->activated() && activeInHierarchy()) scene_->WakeIfNeeded(this);
  }
}

Component* GameObject::GetComponentByType(std::string_view type_name) const {
  for (auto& c : components_)
    if (c->TypeName() == type_name) return c.get();
  return nullptr;
}

GameObject* GameObject::FindInChildren(std::string_view name) {
  if (name_ == name) return this;
  for (auto* child : children_)
    if (auto* found = child->FindInChildren(name)) return found;
  return nullptr;
}

}  // namespace engine
