#pragma once
// 2D physics on Box2D, in the scene's units (reference units; 100 units are one metre inside the
// engine). Bodies follow their object's transform: a transform moved by code teleports the body,
// and after each step the body's position is written back to the transform.
//
// The world steps at a fixed rate; collision-enter callbacks are gathered during the step and
// delivered afterwards, on the main thread, to every component of each colliding object.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/math.h"

namespace engine {

class GameObject;
class PhysicsWorld;

struct Collision2D {
  GameObject* gameObject = nullptr;  // the other object
  Vec2 point;                        // world point of first contact
};

// A circle collider on a rigid body. Category/mask bits decide which pairs collide.
class Rigidbody2D : public Component {
 public:
  Rigidbody2D();
  ~Rigidbody2D() override;
  std::string_view TypeName() const override { return "Rigidbody2D"; }

  enum class BodyType { Dynamic, Kinematic, Static };

  // Set-up (before the object first wakes; later changes apply at the next step).
  BodyType bodyType = BodyType::Dynamic;
  float mass = 1.0f;
  float linearDrag = 0.0f;
  float gravityScale = 0.0f;
  float radius = 20.0f;  // circle collider radius, scene units
  bool isTrigger = false;
  std::uint16_t categoryBits = 0x0001;
  std::uint16_t maskBits = 0xFFFF;

  // Simulation on/off (a disabled component or inactive object is never simulated). A body that
  // stops being simulated drops its velocity and pending force, so a pooled token comes back at
  // rest; a velocity or force given while it is off applies once it is back on.
  bool simulated() const { return simulated_; }
  void SetSimulated(bool on);
  // Continuous force, in scene units: applied over the next physics step (not an impulse).
  void AddForce(Vec2 force);
  Vec2 velocity() const;
  void SetVelocity(Vec2 v);
  bool InWorld() const;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

  struct Impl;
  Impl* impl() const { return impl_.get(); }

 private:
  bool simulated_ = true;
  std::unique_ptr<Impl> impl_;
};

// A radial force field: pulls every simulated dynamic body whose mask matches towards the
// object's world position with a force of `forceMagnitude` (scene units), out to `radius`.
class RadialField2D : public Component {
 public:
  ~RadialField2D() override;
  std::string_view TypeName() const override { return "RadialField2D"; }
  float forceMagnitude = 1000.0f;
  float radius = 1e9f;
  std::uint16_t maskBits = 0xFFFF;
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class PhysicsWorld;
  PhysicsWorld* world_ = nullptr;  // while registered
};

// A 3D body with a velocity, moved by the world step (no gravity, no collisions).
class Rigidbody : public Component {
 public:
  ~Rigidbody() override;
  std::string_view TypeName() const override { return "Rigidbody"; }
  Vec3 velocity;
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class PhysicsWorld;
  PhysicsWorld* world_ = nullptr;  // while registered
};

class PhysicsWorld {
 public:
  static constexpr float kFixedDeltaTime = 0.02f;
  static constexpr float kUnitsPerMetre = 100.0f;

  PhysicsWorld();
  ~PhysicsWorld();
  // A frame never runs more steps than this; the time beyond is dropped. A frame capped at 1/3 s
  // needs 17.
  static constexpr int kMaxStepsPerFrame = 20;

  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;
  // Advances by the frame time in fixed steps (the remainder carries to the next frame).
  void Simulate(float frame_dt);
  // One fixed step, then the collision callbacks.
  void Step();
  std::size_t bodyCount() const;

  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  friend class RadialField2D;
  friend class Rigidbody;
  void Add(RadialField2D* field);
  void Remove(RadialField2D* field);
  void Add(Rigidbody* body);
  void Remove(Rigidbody* body);

  std::unique_ptr<Impl> impl_;
  float accumulator_ = 0;
};

}  // namespace engine
