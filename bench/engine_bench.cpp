// One headless frame of a busy scene: about 300 objects, 80 bodies flying towards a radial
// field, 5 running animators and 3 tasks.

#include <benchmark/benchmark.h>

#include <memory>

#include "alloc_counter.h"
#include "platform/engine/animator.h"
#include "platform/engine/log.h"
#include "platform/engine/physics.h"
#include "platform/engine/random.h"
#include "platform/engine/runner.h"
#include "platform/engine/scene.h"
#include "platform/engine/task.h"
#include "platform/engine/ui.h"

namespace {
using namespace engine;

// Sends a token back out to the edge whenever it reaches the field, so the flight never ends.
struct Orbiter : Component {
  // Looked up once in Awake and reused at each hit. BuildBusyScene adds the Rigidbody2D before the
  // Orbiter, so the lookup finds it.
  Rigidbody2D* body = nullptr;
  void Awake() override { body = gameObject()->GetComponent<Rigidbody2D>(); }
  // Moves the token to y 900 at a random x and replaces its velocity, so the speed gained on the
  // way in isn't carried into the next flight.
  void OnCollisionEnter2D(const Collision2D&) override {
    transform().SetPosition({Random::Range(-500.0f, 500.0f), 900.0f, 0});
    body->SetVelocity({Random::Range(-200.0f, 200.0f), 0});
  }
};

// Never finishes by itself. The sink must outlive the task, since it is written on every resume.
Task Forever(float* sink) {
  for (;;) {
    *sink += 1;
    // Hands control back until the next frame; without it the loop would hang the first frame.
    co_await NextFrame{};
  }
}

// Its three tasks share one counter, which therefore rises by 3 a frame.
struct TaskHost : Component {
  float counter = 0;
  void Start() override {
    for (int i = 0; i < 3; ++i) StartCoroutine(Forever(&counter));
  }
};

void BuildBusyScene(Scene& s) {
  auto* canvas = s.CreateObject("canvas");
  canvas->AddComponent<Canvas>();
  auto* target = s.CreateObject("target", canvas);
  target->transform.localPosition = {0, -600, 0};
  auto* field = target->AddComponent<RadialField2D>();
  field->forceMagnitude = 4000;
  auto* target_body = target->AddComponent<Rigidbody2D>();
  target_body->bodyType = Rigidbody2D::BodyType::Static;
  target_body->radius = 60;
  // The masks pair tokens (0x0004) with the target (0x0002) only: tokens pass through each other,
  // so every collision an Orbiter sees is with the field.
  target_body->categoryBits = 0x0002;
  target_body->maskBits = 0x0004;
  for (int i = 0; i < 80; ++i) {
    auto* token = s.CreateObject("token", canvas);
    // Spreads the tokens in a row from x = -480 (i = 0) to 468 (i = 79).
    token->transform.localPosition = {static_cast<float>(i * 12 - 480), 800, 0};
    token->AddComponent<Image>()->shape = Image::Shape::Coin;
    auto* body = token->AddComponent<Rigidbody2D>();
    body->radius = 18;
    body->linearDrag = 1.5f;
    body->categoryBits = 0x0004;
    body->maskBits = 0x0002;
    token->AddComponent<Orbiter>();
  }
  for (int a = 0; a < 5; ++a) {
    auto* panel = s.CreateObject("panel", canvas);
    auto* anim = panel->AddComponent<Animator>();
    auto clip = std::make_shared<AnimClip>();
    clip->length = 1.0f;
    clip->loop = true;
    // Both tracks end on the value they start with, so the looping clip wraps without a jump.
    clip->tracks.push_back(
        AnimTrack{panel, AnimProperty::PositionX, {{0, 0}, {0.5f, 100}, {1, 0}}, true});
    clip->tracks.push_back(
        AnimTrack{panel, AnimProperty::Scale, {{0, 1}, {0.5f, 1.2f}, {1, 1}}, true});
    anim->SetDefaultState(anim->AddState("Loop", clip));
    for (int c = 0; c < 20; ++c)
      s.CreateObject("label", panel)->AddComponent<Text>()->text = "label";
  }
  while (s.objects().size() < 300) s.CreateObject("filler", canvas)->AddComponent<Image>();
  // Added after the filler loop has stopped at 300, so it is one object more. Before the filler
  // there are 187: canvas, target, 80 tokens, 5 panels and 100 labels.
  s.CreateObject("tasks")->AddComponent<TaskHost>();
}

void BM_BusySceneFrame(benchmark::State& state) {
  Log::SetEcho(false);
  Runner::Reset();
  SceneManager::Register(90, BuildBusyScene);
  SceneManager::LoadNow(90);
  for (int i = 0; i < 120; ++i) Runner::Frame(1 / 60.f);  // warm up: every body in flight

  std::uint64_t frames = 0;
  // Read after the warm-up, so building the scene and the first frames stay out of
  // allocs_per_frame.
  std::uint64_t before = bench::AllocationCount();
  for (auto _ : state) {
    Runner::Frame(1 / 60.f);
    ++frames;
  }
  std::uint64_t allocations = bench::AllocationCount() - before;
  state.counters["allocs_per_frame"] =
      static_cast<double>(allocations) / static_cast<double>(frames);
  state.counters["objects"] = static_cast<double>(SceneManager::active()->objects().size());
  Runner::Reset();
  SceneManager::ClearRegistry();
}
BENCHMARK(BM_BusySceneFrame)->Unit(benchmark::kMicrosecond);
}  // namespace
