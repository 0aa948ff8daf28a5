#include "platform/engine/physics.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "platform/engine/log.h"
#include "platform/engine/object.h"
#include "platform/engine/scene.h"

namespace engine {
namespace {
constexpr float kU = PhysicsWorld::kUnitsPerMetre;
constexpr int kVelocityIterations = 8;
constexpr int kPositionIterations = 3;
// Accumulated frame times are sums of floats: a step that is due up to this much early still runs,
// so a 0.02 s frame is always exactly one step.
constexpr float kStepSlack = 1e-5f;
// Room for every token of the pools and the scene's own bodies, so that waking a pooled token in
// play does not grow the lists.
constexpr std::size_t kReservedBodies = 512;
constexpr std::size_t kReservedContacts = 256;

b2Vec2 ToMetres(Vec2 v) {
  return {v.x / kU, v.y / kU};
}
Vec2 ToUnits(b2Vec2 v) {
  return {v.x * kU, v.y * kU};
}

b2BodyType ToB2(Rigidbody2D::BodyType t) {
  switch (t) {
    case Rigidbody2D::BodyType::Kinematic:
      return b2_kinematicBody;
    case Rigidbody2D::BodyType::Static:
      return b2_staticBody;
    case Rigidbody2D::BodyType::Dynamic:
      break;
  }
  return b2_dynamicBody;
}

// A zero radius would make a degenerate shape; keep a tiny circle instead.
float ShapeRadius(float radius_units) {
  return std::max(radius_units, 0.01f) / kU;
}

float Density(float mass, float shape_radius) {
  float area = std::numbers::pi_v<float> * shape_radius * shape_radius;
  return mass > 0 ? mass / area : 0.0f;
}

bool ActiveAndEnabled(const Component* c) {
  return c->enabled && c->gameObject() && c->gameObject()->activeInHierarchy();
}
}  // namespace

// --- state ---------------------------------------------------------------------

struct Rigidbody2D::Impl {
  PhysicsWorld* world = nullptr;
  b2Body* body = nullptr;
  b2Fixture* fixture = nullptr;
  bool on = false;  // the Box2D body is enabled
  Vec2 force;       // scene units, for the next step
  Vec2 velocity;    // scene units per second, until the body exists
  Vec3 synced;      // the transform's world position when body and transform last agreed

  // The set-up as last given to Box2D.
  BodyType type = BodyType::Dynamic;
  float mass = 0, drag = 0, gravity = 0, radius = 0;
  bool trigger = false;
  std::uint16_t category = 0, mask = 0;
};

struct PhysicsWorld::Impl final : b2ContactListener {
  struct Contact {
    Rigidbody2D* a;
    Rigidbody2D* b;
    Vec2 point;
  };

  b2World world{b2Vec2(0.0f, 0.0f)};
  std::vector<Rigidbody2D*> bodies;
  std::vector<RadialField2D*> fields;
  std::vector<Rigidbody*> bodies3d;
  std::vector<Contact> begun;       // filled by Box2D during the step
  std::vector<Contact> delivering;  // the step's contacts while their callbacks run
  bool in_step = false;

  Impl() {
    world.SetContactListener(this);
    bodies.reserve(kReservedBodies);
    fields.reserve(16);
    bodies3d.reserve(16);
    begun.reserve(kReservedContacts);
    delivering.reserve(kReservedContacts);
    GrowOnce();
  }

  // Box2D grows its proxy tree, its move and pair buffers, its block allocator and its island
  // stack the first time that many bodies and contacts exist: a first payout would pay for that
  // with mallocs in the middle of its frames. Grown once here instead, by as many bodies as the
  // scene reserves, packed so that each touches its neighbours, stepped once and removed; Box2D
  // keeps what it grew.
  void GrowOnce() {
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(kReservedBodies))));
    constexpr float kRadius = 0.5f, kSpacing = 0.9f;  // metres: neighbours overlap
    b2CircleShape shape;
    shape.m_radius = kRadius;
    b2FixtureDef fix;
    fix.shape = &shape;
    fix.density = 1;
    std::vector<b2Body*> made;
    made.reserve(static_cast<std::size_t>(side * side));
    for (int i = 0; i < side * side; ++i) {
      b2BodyDef def;
      def.type = b2_dynamicBody;
      def.position.Set(static_cast<float>(i % side) * kSpacing,
                       static_cast<float>(i / side) * kSpacing);
      b2Body* body = world.CreateBody(&def);
      body->CreateFixture(&fix);
      made.push_back(body);
    }
    world.Step(1.0f / 60.0f, 8, 3);
    for (b2Body* body : made) world.DestroyBody(body);
    begun.clear();
  }

  void BeginContact(b2Contact* contact) override {
    b2Fixture* fa = contact->GetFixtureA();
    b2Fixture* fb = contact->GetFixtureB();
    if (fa->IsSensor() || fb->IsSensor()) return;
    auto* a = reinterpret_cast<Rigidbody2D*>(fa->GetBody()->GetUserData().pointer);
    auto* b = reinterpret_cast<Rigidbody2D*>(fb->GetBody()->GetUserData().pointer);
    if (!a || !b) return;
    b2WorldManifold m;
    contact->GetWorldManifold(&m);
    b2Vec2 p = contact->GetManifold()->pointCount > 0
                   ? m.points[0]
                   : 0.5f * (fa->GetBody()->GetPosition() + fb->GetBody()->GetPosition());
    begun.push_back({a, b, ToUnits(p)});
  }

  // Simulated now: set up, enabled, awake in an active object, switched on.
  static bool Wanted(const Rigidbody2D* rb) {
    return rb->impl()->body && rb->simulated() && ActiveAndEnabled(rb);
  }

  static void Teleport(Rigidbody2D* rb) {
    auto& im = *rb->impl();
    Vec3 p = rb->transform().position();
    im.body->SetTransform(b2Vec2(p.x / kU, p.y / kU), im.body->GetAngle());
    im.synced = p;
  }

  void Refresh(Rigidbody2D* rb) {
    auto& im = *rb->impl();
    if (!im.body || world.IsLocked()) return;  // a locked world catches up before the next step
    bool want = Wanted(rb);
    if (want == im.on) return;
    im.on = want;
    if (!want) {
      // A body switched off forgets its flight: a pooled token must come back at rest.
      im.body->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
      im.body->SetAngularVelocity(0.0f);
      im.force = {};
    }
    im.body->SetEnabled(want);
    if (want) Teleport(rb);
  }

  void ApplySetup(Rigidbody2D* rb) {
    auto& im = *rb->impl();
    if (im.type != rb->bodyType) {
      im.type = rb->bodyType;
      im.body->SetType(ToB2(im.type));
      im.body->SetSleepingAllowed(im.type != Rigidbody2D::BodyType::Dynamic);
    }
    if (im.drag != rb->linearDrag) im.body->SetLinearDamping(im.drag = rb->linearDrag);
    if (im.gravity != rb->gravityScale) im.body->SetGravityScale(im.gravity = rb->gravityScale);
    if (im.radius != rb->radius || im.mass != rb->mass) {
      im.radius = rb->radius;
      im.mass = rb->mass;
      float r = ShapeRadius(im.radius);
      im.fixture->GetShape()->m_radius = r;
      im.fixture->SetDensity(Density(im.mass, r));
      im.body->ResetMassData();
      im.body->SetTransform(im.body->GetPosition(), im.body->GetAngle());  // refits the proxy
    }
    if (im.trigger != rb->isTrigger) im.fixture->SetSensor(im.trigger = rb->isTrigger);
    if (im.category != rb->categoryBits || im.mask != rb->maskBits) {
      im.category = rb->categoryBits;
      im.mask = rb->maskBits;
      b2Filter f = im.fixture->GetFilterData();
      f.categoryBits = im.category;
      f.maskBits = im.mask;
      im.fixture->SetFilterData(f);
    }
  }

  void CreateBody(PhysicsWorld* owner, Rigidbody2D* rb) {
    auto& im = *rb->impl();
    Vec3 p = rb->transform().position();
    b2BodyDef def;
    def.type = ToB2(rb->bodyType);
    def.position.Set(p.x / kU, p.y / kU);
    def.fixedRotation = true;  // circles: nothing of the game turns with its body
    def.allowSleep = rb->bodyType != Rigidbody2D::BodyType::Dynamic;  // a pulled token never sleeps
    def.linearDamping = rb->linearDrag;
    def.gravityScale = rb->gravityScale;
    def.linearVelocity = ToMetres(im.velocity);
    def.enabled = false;  // OnEnable switches it on
    def.userData.pointer = reinterpret_cast<std::uintptr_t>(rb);

    b2CircleShape shape;
    shape.m_radius = ShapeRadius(rb->radius);
    b2FixtureDef fix;
    fix.shape = &shape;
    fix.density = Density(rb->mass, shape.m_radius);
    fix.isSensor = rb->isTrigger;
    fix.filter.categoryBits = rb->categoryBits;
    fix.filter.maskBits = rb->maskBits;

    im.world = owner;
    im.body = world.CreateBody(&def);
    im.fixture = im.body->CreateFixture(&fix);
    im.on = false;
    im.synced = p;
    im.type = rb->bodyType;
    im.mass = rb->mass;
    im.drag = rb->linearDrag;
    im.gravity = rb->gravityScale;
    im.radius = rb->radius;
    im.trigger = rb->isTrigger;
    im.category = rb->categoryBits;
    im.mask = rb->maskBits;
    bodies.push_back(rb);
  }

  void DestroyBody(Rigidbody2D* rb) {
    auto& im = *rb->impl();
    bodies.erase(std::remove(bodies.begin(), bodies.end(), rb), bodies.end());
    // Contacts of this step that are still to be delivered must not reach a destroyed body.
    for (auto* list : {&begun, &delivering})
      for (auto& c : *list)
        if (c.a == rb || c.b == rb) c.a = c.b = nullptr;
    if (im.body && !world.IsLocked()) world.DestroyBody(im.body);
    im.body = nullptr;
    im.fixture = nullptr;
    im.world = nullptr;
    im.on = false;
  }

  // Before a step: settle simulation on/off, set-up changes, teleports by code and added forces.
  void SyncIn() {
    for (Rigidbody2D* rb : bodies) {
      Refresh(rb);
      auto& im = *rb->impl();
      ApplySetup(rb);
      if (!im.on) continue;
      if (rb->transform().position() != im.synced) Teleport(rb);
      if (im.force.x != 0 || im.force.y != 0) {
        im.body->ApplyForceToCenter(ToMetres(im.force), true);
        im.force = {};
      }
    }
  }

  void ApplyFields() {
    for (RadialField2D* field : fields) {
      if (!ActiveAndEnabled(field)) continue;
      Vec3 c3 = field->transform().position();
      Vec2 centre{c3.x, c3.y};
      float pull = field->forceMagnitude / kU;
      for (Rigidbody2D* rb : bodies) {
        auto& im = *rb->impl();
        if (!im.on || im.type != Rigidbody2D::BodyType::Dynamic) continue;
        if ((rb->categoryBits & field->maskBits) == 0) continue;
        Vec2 to = centre - ToUnits(im.body->GetPosition());
        float d = to.Length();
        if (d > field->radius || d < 1e-4f) continue;
        im.body->ApplyForceToCenter(b2Vec2(to.x / d * pull, to.y / d * pull), true);
      }
    }
  }

  void SyncOut(float dt) {
    for (Rigidbody* rb : bodies3d) {
      if (!ActiveAndEnabled(rb)) continue;
      Transform& t = rb->transform();
      t.SetPosition(t.position() + rb->velocity * dt);
    }
    for (Rigidbody2D* rb : bodies) {
      auto& im = *rb->impl();
      if (!im.on || im.type != Rigidbody2D::BodyType::Dynamic) continue;
      Transform& t = rb->transform();
      Vec2 p = ToUnits(im.body->GetPosition());
      t.SetPosition({p.x, p.y, t.position().z});
      im.synced = t.position();
    }
  }

  static void DeliverTo(Rigidbody2D* self, Rigidbody2D* other, Vec2 point) {
    GameObject* o = self->gameObject();
    Collision2D hit{other->gameObject(), point};
    const auto& comps = o->components();
    for (std::size_t i = 0; i < comps.size(); ++i) {
      // A callback may switch this body off (a collected token): it hears nothing more.
      if (!Wanted(self)) return;
      comps[i]->OnCollisionEnter2D(hit);
    }
  }

  void Deliver() {
    delivering.swap(begun);  // both keep their capacity
    for (std::size_t i = 0; i < delivering.size(); ++i) {
      Contact c = delivering[i];
      if (c.a && c.b) DeliverTo(c.a, c.b, c.point);
      c = delivering[i];  // the first callbacks may have destroyed a body
      if (c.a && c.b) DeliverTo(c.b, c.a, c.point);
    }
    delivering.clear();
  }
};

// --- Rigidbody2D ------------------------------------------------------------------

Rigidbody2D::Rigidbody2D() : impl_(std::make_unique<Impl>()) {}

Rigidbody2D::~Rigidbody2D() {
  if (impl_->world) impl_->world->impl().DestroyBody(this);
}

void Rigidbody2D::Awake() {
  if (impl_->world) return;
  Scene* scene = gameObject() ? gameObject()->scene() : nullptr;
  if (!scene) {
    Log::Write("Rigidbody2D: object has no scene, body not created");
    return;
  }
  PhysicsWorld& world = scene->physics();
  world.impl().CreateBody(&world, this);
}

void Rigidbody2D::OnEnable() {
  if (impl_->world) impl_->world->impl().Refresh(this);
}

void Rigidbody2D::OnDisable() {
  if (impl_->world) impl_->world->impl().Refresh(this);
}

void Rigidbody2D::SetSimulated(bool on) {
  simulated_ = on;
  if (impl_->world) impl_->world->impl().Refresh(this);
}

void Rigidbody2D::AddForce(Vec2 force) {
  impl_->force = impl_->force + force;
}

Vec2 Rigidbody2D::velocity() const {
  return impl_->body ? ToUnits(impl_->body->GetLinearVelocity()) : impl_->velocity;
}

void Rigidbody2D::SetVelocity(Vec2 v) {
  if (impl_->body)
    impl_->body->SetLinearVelocity(ToMetres(v));
  else
    impl_->velocity = v;
}

bool Rigidbody2D::InWorld() const {
  return impl_->body != nullptr;
}

// --- RadialField2D, Rigidbody -------------------------------------------------------

namespace {
PhysicsWorld* WorldOf(const Component* c) {
  Scene* scene = c->gameObject() ? c->gameObject()->scene() : nullptr;
  return scene ? &scene->physics() : nullptr;
}
}  // namespace

RadialField2D::~RadialField2D() {
  if (world_) world_->Remove(this);
}
void RadialField2D::OnEnable() {
  if (world_) return;
  if (PhysicsWorld* w = WorldOf(this)) w->Add(this);
}
void RadialField2D::OnDisable() {
  if (world_) world_->Remove(this);
}

Rigidbody::~Rigidbody() {
  if (world_) world_->Remove(this);
}
void Rigidbody::OnEnable() {
  if (world_) return;
  if (PhysicsWorld* w = WorldOf(this)) w->Add(this);
}
void Rigidbody::OnDisable() {
  if (world_) world_->Remove(this);
}

// --- PhysicsWorld -----------------------------------------------------------------

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>()) {}

PhysicsWorld::~PhysicsWorld() {
  // Whatever outlives the world lets go of it; Box2D frees the bodies with the world.
  for (Rigidbody2D* rb : impl_->bodies) {
    auto& im = *rb->impl();
    im.world = nullptr;
    im.body = nullptr;
    im.fixture = nullptr;
    im.on = false;
  }
  for (RadialField2D* f : impl_->fields) f->world_ = nullptr;
  for (Rigidbody* rb : impl_->bodies3d) rb->world_ = nullptr;
}

void PhysicsWorld::Add(RadialField2D* field) {
  impl_->fields.push_back(field);
  field->world_ = this;
}
void PhysicsWorld::Remove(RadialField2D* field) {
  auto& v = impl_->fields;
  v.erase(std::remove(v.begin(), v.end(), field), v.end());
  field->world_ = nullptr;
}
void PhysicsWorld::Add(Rigidbody* body) {
  impl_->bodies3d.push_back(body);
  body->world_ = this;
}
void PhysicsWorld::Remove(Rigidbody* body) {
  auto& v = impl_->bodies3d;
  v.erase(std::remove(v.begin(), v.end(), body), v.end());
  body->world_ = nullptr;
}

void PhysicsWorld::Simulate(float frame_dt) {
  if (!(frame_dt > 0)) return;  // also NaN
  accumulator_ += frame_dt;
  for (int steps = 0; accumulator_ >= kFixedDeltaTime - kStepSlack; ++steps) {
    if (steps == kMaxStepsPerFrame) {
      // Too far behind: drop the backlog rather than stall the next frames catching up.
      accumulator_ = std::fmod(accumulator_, kFixedDeltaTime);
      break;
    }
    Step();
    accumulator_ -= kFixedDeltaTime;
  }
}

void PhysicsWorld::Step() {
  Impl& im = *impl_;
  if (im.in_step) {
    Log::Write("PhysicsWorld: Step called from a collision callback, ignored");
    return;
  }
  im.in_step = true;
  im.SyncIn();
  im.ApplyFields();
  im.world.Step(kFixedDeltaTime, kVelocityIterations, kPositionIterations);
  im.SyncOut(kFixedDeltaTime);
  im.Deliver();
  im.in_step = false;
}

std::size_t PhysicsWorld::bodyCount() const {
  return impl_->bodies.size();
}

}  // namespace engine
