#include "platform/engine/physics.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/object.h"
#include "platform/engine/scene.h"

namespace engine {
namespace {

constexpr float kDt = PhysicsWorld::kFixedDeltaTime;

// Writes down every collision-enter it hears, with what the world looked like at that moment.
struct HitRecorder : Component {
  std::vector<Collision2D> hits;
  std::vector<Vec3> own_positions;
  std::vector<std::thread::id> threads;
  bool deactivate_on_hit = false;
  void OnCollisionEnter2D(const Collision2D& c) override {
    hits.push_back(c);
    own_positions.push_back(transform().position());
    threads.push_back(std::this_thread::get_id());
    if (deactivate_on_hit) gameObject()->SetActive(false);
  }
};

class PhysicsTest : public ::testing::Test {
 protected:
  Scene scene{1};

  Rigidbody2D* Body(const std::string& name, Vec2 at, GameObject* parent = nullptr) {
    GameObject* o = scene.CreateObject(name, parent);
    o->transform.SetPosition({at.x, at.y, 0});
    return o->AddComponent<Rigidbody2D>();
  }
  RadialField2D* Field(Vec2 at, float magnitude) {
    GameObject* o = scene.CreateObject("field");
    o->transform.SetPosition({at.x, at.y, 0});
    auto* f = o->AddComponent<RadialField2D>();
    f->forceMagnitude = magnitude;
    return f;
  }
  void Run() {
    scene.Activate();
    scene.RunStarts();
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) scene.physics().Step();
  }
  static Vec2 Pos(const Component* c) {
    Vec3 p = c->transform().position();
    return {p.x, p.y};
  }
};

// A force added once acts over one fixed step: dv = F/m*dt (damped by the drag), never F/m.
TEST_F(PhysicsTest, ForceAddedOnceActsOverOneStep) {
  struct Case {
    float mass, drag;
  };
  for (Case c : {Case{1, 0}, Case{2.5f, 0}, Case{1, 5}}) {
    SCOPED_TRACE(testing::Message() << "mass " << c.mass << " drag " << c.drag);
    Scene local{1};
    GameObject* o = local.CreateObject("token");
    auto* rb = o->AddComponent<Rigidbody2D>();
    rb->mass = c.mass;
    rb->linearDrag = c.drag;
    local.Activate();
    const float f = 400;
    rb->AddForce({f, 0});
    local.physics().Step();
    float expected = f / c.mass * kDt / (1 + kDt * c.drag);
    EXPECT_NEAR(rb->velocity().x, expected, 1e-3f * expected);
    EXPECT_NEAR(o->transform.position().x, expected * kDt, 1e-4f);
    // Nothing more is pushed on the next steps.
    local.physics().Step();
    local.physics().Step();
    EXPECT_LE(rb->velocity().x, expected * 1.0001f);
    EXPECT_LT(o->transform.position().x, 3 * expected * kDt + 1e-3f);
    EXPECT_EQ(rb->velocity().y, 0);
  }
}

// The pull is constant in magnitude, follows forceMagnitude at run time, and reaches only the
// bodies its mask selects, within its radius.
TEST_F(PhysicsTest, RadialFieldPullFollowsMagnitudeMaskAndRadius) {
  auto* token = Body("token", {0, 0});
  token->mass = 2;
  token->categoryBits = 0x0002;
  RadialField2D* field = Field({0, 500}, 1000);
  Run();

  Steps(1);
  float dv = 1000 / 2.0f * kDt;
  EXPECT_NEAR(token->velocity().y, dv, 1e-3f);
  EXPECT_NEAR(token->velocity().x, 0, 1e-5f);

  field->forceMagnitude = 3000;  // the game scales the pull during a payout
  Steps(1);
  EXPECT_NEAR(token->velocity().y, dv + 3 * dv, 1e-3f);

  field->forceMagnitude = -1000;  // negative pushes away
  Steps(1);
  EXPECT_NEAR(token->velocity().y, 4 * dv - dv, 1e-3f);

  struct Case {
    const char* what;
    std::uint16_t mask;
    float radius;
  };
  for (Case c : {Case{"other mask", 0x0001, 1e9f}, Case{"out of range", 0xFFFF, 100}}) {
    SCOPED_TRACE(c.what);
    field->forceMagnitude = 1000;
    field->maskBits = c.mask;
    field->radius = c.radius;
    Vec2 v = token->velocity();
    Steps(1);
    EXPECT_EQ(token->velocity(), v);
  }
}

// A token switched off stays put under a field, whichever way it was switched off, and comes back
// at rest where the code put it.
TEST_F(PhysicsTest, SwitchedOffBodyIsNotSimulatedAndReturnsAtRest) {
  enum class Way { Simulated, Object, Parent };
  for (Way way : {Way::Simulated, Way::Object, Way::Parent}) {
    SCOPED_TRACE(static_cast<int>(way));
    Scene local{1};
    GameObject* pool = local.CreateObject("pool");
    GameObject* o = local.CreateObject("token", pool);
    auto* rb = o->AddComponent<Rigidbody2D>();
    GameObject* f = local.CreateObject("field");
    f->transform.SetPosition({0, 1000, 0});
    f->AddComponent<RadialField2D>()->forceMagnitude = 2000;
    local.Activate();
    auto switch_on = [&](bool on) {
      if (way == Way::Simulated) rb->SetSimulated(on);
      if (way == Way::Object) o->SetActive(on);
      if (way == Way::Parent) pool->SetActive(on);
    };
    for (int i = 0; i < 10; ++i) local.physics().Step();
    ASSERT_GT(rb->velocity().y, 100);

    switch_on(false);
    o->transform.SetPosition({0, 0, 0});
    for (int i = 0; i < 10; ++i) local.physics().Step();
    EXPECT_EQ(o->transform.position(), Vec3(0, 0, 0));

    // Back on: the last flight is forgotten, the spawn place is where the code put it.
    o->transform.SetPosition({0, -200, 0});
    switch_on(true);
    EXPECT_EQ(rb->velocity(), Vec2(0, 0));
    rb->AddForce({-1000, 0});
    local.physics().Step();
    EXPECT_NEAR(rb->velocity().x, -1000 * kDt, 1e-3f);
    EXPECT_NEAR(rb->velocity().y, 2000 * kDt, 1e-3f);
    EXPECT_NEAR(o->transform.position().x, -1000 * kDt * kDt, 1e-3f);
    EXPECT_NEAR(o->transform.position().y, -200 + 2000 * kDt * kDt, 1e-3f);
  }
}

// A body never woken with a disabled component is not simulated either.
TEST_F(PhysicsTest, DisabledComponentIsNotSimulated) {
  auto* token = Body("token", {0, 0});
  token->enabled = false;
  Field({0, 100}, 1000);
  Run();
  Steps(5);
  EXPECT_EQ(Pos(token), Vec2(0, 0));
  EXPECT_TRUE(token->InWorld());
}

// After each step the transform holds the body's world position; a transform moved by code
// teleports the body and keeps its velocity.
TEST_F(PhysicsTest, TransformFollowsBodyAndCodeTeleportsIt) {
  GameObject* parent = scene.CreateObject("parent");
  parent->transform.localPosition = {300, 0, 5};
  auto* token = Body("token", {0, 0}, parent);
  token->transform().localPosition = {0, 0, 0};
  Run();
  token->SetVelocity({100, 0});
  Steps(10);
  EXPECT_NEAR(Pos(token).x, 320, 1e-3f);
  EXPECT_NEAR(token->transform().localPosition.x, 20, 1e-3f);
  EXPECT_EQ(token->transform().position().z, 5);  // depth is the scene's, not the body's

  token->transform().SetPosition({500, 500, 5});
  Steps(1);
  EXPECT_NEAR(Pos(token).x, 502, 1e-3f);
  EXPECT_NEAR(Pos(token).y, 500, 1e-3f);
  EXPECT_NEAR(token->velocity().x, 100, 1e-3f);

  // Moving the parent moves the body with it.
  parent->transform.localPosition.x += 1000;
  Steps(1);
  EXPECT_NEAR(Pos(token).x, 1504, 1e-2f);
}

// Contact begins are delivered after the step, on the caller's thread, to every component of both
// objects, each told about the other; a second step of lasting contact says nothing new.
TEST_F(PhysicsTest, CollisionEnterReachesEveryComponentOfBothObjects) {
  auto* token = Body("token", {0, 0});
  auto* target = Body("target", {100, 0});
  target->bodyType = Rigidbody2D::BodyType::Static;
  auto* r1 = token->gameObject()->AddComponent<HitRecorder>();
  auto* r2 = token->gameObject()->AddComponent<HitRecorder>();
  auto* r3 = target->gameObject()->AddComponent<HitRecorder>();
  Run();
  token->SetVelocity({700, 0});
  for (int i = 0; i < 30 && r1->hits.empty(); ++i) Steps(1);
  Vec2 after_hit_step = Pos(token);
  Steps(10);  // lasting contact begins nothing new

  for (HitRecorder* r : {r1, r2, r3}) {
    ASSERT_EQ(r->hits.size(), 1u);
    EXPECT_EQ(r->threads[0], std::this_thread::get_id());
    EXPECT_NEAR(r->hits[0].point.x, 80, 5);
    EXPECT_NEAR(r->hits[0].point.y, 0, 1e-3f);
  }
  EXPECT_EQ(r1->hits[0].gameObject, target->gameObject());
  EXPECT_EQ(r2->hits[0].gameObject, target->gameObject());
  EXPECT_EQ(r3->hits[0].gameObject, token->gameObject());
  // Delivered after the step: the transform already shows where the step left the body.
  EXPECT_EQ(r1->own_positions[0].x, after_hit_step.x);
  EXPECT_LT(Pos(token).x, 65);  // stopped by the target, not through it
}

TEST_F(PhysicsTest, CollectedTokenHearsNoMoreOfTheStep) {
  auto* token = Body("token", {0, 0});
  auto* target = Body("target", {100, 0});
  target->bodyType = Rigidbody2D::BodyType::Static;
  auto* first = token->gameObject()->AddComponent<HitRecorder>();
  first->deactivate_on_hit = true;
  auto* second = token->gameObject()->AddComponent<HitRecorder>();
  auto* other = target->gameObject()->AddComponent<HitRecorder>();
  Run();
  token->SetVelocity({500, 0});
  Steps(30);
  EXPECT_EQ(first->hits.size(), 1u);
  EXPECT_TRUE(second->hits.empty());
  EXPECT_EQ(other->hits.size(), 1u);  // the target still counts the token
  EXPECT_FALSE(token->gameObject()->activeInHierarchy());
}

// A trigger neither stops a body nor reports collision-enter; masks keep pairs apart as well.
TEST_F(PhysicsTest, TriggersAndMaskedPairsDoNotCollide) {
  struct Case {
    const char* what;
    bool trigger;
    std::uint16_t mask;
  };
  for (Case c : {Case{"trigger", true, 0xFFFF}, Case{"masked", false, 0xFFFE}}) {
    SCOPED_TRACE(c.what);
    Scene local{1};
    GameObject* a = local.CreateObject("token");
    auto* token = a->AddComponent<Rigidbody2D>();
    auto* heard = a->AddComponent<HitRecorder>();
    GameObject* b = local.CreateObject("gate");
    b->transform.localPosition = {100, 0, 0};
    auto* gate = b->AddComponent<Rigidbody2D>();
    gate->bodyType = Rigidbody2D::BodyType::Static;
    gate->isTrigger = c.trigger;
    gate->maskBits = c.mask;
    local.Activate();
    token->SetVelocity({500, 0});
    for (int i = 0; i < 30; ++i) local.physics().Step();
    EXPECT_TRUE(heard->hits.empty());
    EXPECT_GT(a->transform.position().x, 200);
  }
}

// A token launched sideways with drag is pulled by the field and lands in the target at its centre.
TEST_F(PhysicsTest, LaunchedTokenEndsInTheTarget) {
  auto* token = Body("token", {0, 0});
  token->linearDrag = 2;  // without drag a sideways launch orbits the target for ever
  auto* heard = token->gameObject()->AddComponent<HitRecorder>();
  auto* target = Body("counter", {0, 993});
  target->bodyType = Rigidbody2D::BodyType::Static;
  target->radius = 50;
  target->gameObject()->AddComponent<RadialField2D>()->forceMagnitude = 3000;
  Run();
  token->AddForce({20000, 0});
  for (int frame = 0; frame < 180 && heard->hits.empty(); ++frame)
    scene.physics().Simulate(1.0f / 60.0f);
  ASSERT_EQ(heard->hits.size(), 1u);
  EXPECT_EQ(heard->hits[0].gameObject, target->gameObject());
  Vec2 to = Vec2{0, 993} - Pos(token);
  EXPECT_LT(to.Length(), 50 + 20 + 10);
}

// Fixed steps from an accumulator: the remainder carries over, a long frame is capped.
TEST_F(PhysicsTest, SimulateRunsFixedStepsAndCapsLongFrames) {
  GameObject* o = scene.CreateObject("lid");
  o->AddComponent<Rigidbody>()->velocity = {100, 0, 50};  // 2 units x, 1 unit z per step
  Run();
  PhysicsWorld& world = scene.physics();
  struct Case {
    float frame;
    int steps;
  };
  float x = 0;
  for (Case c : {Case{0.05f, 2}, Case{0.01f, 1}, Case{1.0f / 60, 0}, Case{1.0f / 60, 1},
                 Case{1.0f / 3, 17}, Case{10.0f, PhysicsWorld::kMaxStepsPerFrame}, Case{-1, 0}}) {
    SCOPED_TRACE(c.frame);
    world.Simulate(c.frame);
    x += 2.0f * static_cast<float>(c.steps);
    EXPECT_NEAR(o->transform.position().x, x, 1e-3f);
    EXPECT_NEAR(o->transform.position().z, x / 2, 1e-3f);
  }
  EXPECT_GE(PhysicsWorld::kMaxStepsPerFrame, 17);  // a frame capped at 1/3 s is never cut short

  o->SetActive(false);
  world.Simulate(0.1f);
  EXPECT_NEAR(o->transform.position().x, x, 1e-3f);
}

// The scene destroys its objects before its world; objects that survive a scene outlive its world.
TEST_F(PhysicsTest, BodiesAndWorldTearDownInEitherOrder) {
  auto old = std::make_unique<Scene>(1);
  GameObject* keep = old->CreateObject("keep");
  keep->dontDestroyOnLoad = true;
  auto* kept = keep->AddComponent<Rigidbody2D>();
  keep->AddComponent<RadialField2D>();
  keep->AddComponent<Rigidbody>();
  GameObject* gone = old->CreateObject("gone");
  gone->AddComponent<Rigidbody2D>();
  gone->AddComponent<RadialField2D>();
  old->Activate();
  EXPECT_EQ(old->physics().bodyCount(), 2u);
  old->physics().Step();

  auto survivors = old->ReleaseSurvivors();
  old.reset();  // "gone" first, then the world, while "keep" still holds a body in it
  EXPECT_FALSE(kept->InWorld());
  kept->AddForce({1, 0});
  kept->SetSimulated(false);
  EXPECT_EQ(kept->velocity(), Vec2(0, 0));
  survivors.clear();
}

}  // namespace
}  // namespace engine
