#pragma once
// A reward token: launched from its holder, pulled into its counter by a radial field, counted
// on its first collision.

#include "platform/engine/component.h"
#include "platform/engine/physics.h"

class GameManager;

class Collectible : public engine::Component {
 public:
  std::string_view TypeName() const override { return "Collectible"; }
  void VisitFields(engine::FieldVisitor& v) const override;

  float resolutionFactor = 0;
  int type = 0;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnCollisionEnter2D(const engine::Collision2D& collision) override;

  float launchForce() const { return force; }

 private:
  GameManager* gameManager = nullptr;
  float f = 6000.0f;
  float force = 0;
  engine::Rigidbody2D* rigid = nullptr;
};

// A drifting decoration with a 3D body: starts with a random sideways velocity and eases towards
// its target.
class SpawnedObject : public engine::Component {
 public:
  std::string_view TypeName() const override { return "SpawnedObject"; }
  void VisitFields(engine::FieldVisitor& v) const override;
  float sideForce = 0;
  engine::Transform* target = nullptr;
  float minModifier = 0;
  float maxModifier = 0;
  void Start() override;
  void OnEnable() override;
  void Update() override;
};
