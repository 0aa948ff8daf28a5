#pragma once
// Every reward token is made once, before the first frame, and handed out again and again in
// ring order: nothing is created or destroyed during a payout.

#include <deque>
#include <map>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/scene.h"

struct Pool {
  int index = 0;
  engine::Prefab templateObject;  // `template` in the design; a C++ keyword
  int size = 0;
};

class ObjectPooler : public engine::Component {
 public:
  static ObjectPooler* Instance;
  // Coin tokens in the coin pool. A payout pours at most this many, so none is taken twice.
  static constexpr int kCoinTokens = 80;
  std::string_view TypeName() const override { return "ObjectPooler"; }
  void VisitFields(engine::FieldVisitor& v) const override;

  engine::GameObject* rubyHolder = nullptr;
  engine::GameObject* jewelHolder = nullptr;
  engine::GameObject* dropHolder = nullptr;
  std::vector<Pool> pools;

  // A fixed-capacity first-in-first-out ring: taking the head and appending it again never
  // allocates.
  class Queue {
   public:
    void Reserve(std::size_t n) { items_.reserve(n); }
    void Enqueue(engine::GameObject* o);
    engine::GameObject* Dequeue();
    std::size_t Count() const { return count_; }
    engine::GameObject* At(std::size_t i) const { return items_[(head_ + i) % items_.size()]; }

   private:
    std::vector<engine::GameObject*> items_;
    std::size_t head_ = 0;
    std::size_t count_ = 0;
  };
  std::map<int, Queue> poolDictionary;

  ~ObjectPooler() override;
  void Awake() override;
  void Start() override;
  engine::GameObject* SpawnFromPool(int index);
  void SetPoolInactive(int index);

 private:
  engine::GameObject* poolHolder = nullptr;
};
