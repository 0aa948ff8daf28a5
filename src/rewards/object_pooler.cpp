/*
 * Creates the tokens of each pool once, inactive, and lends them out in ring order. A spawn takes
 * the head, activates it and puts it straight back at the tail, so callers never return a token;
 * it becomes reusable when something deactivates it. Start must have filled the rings before a
 * spawn can yield anything but null.
 */
#include "rewards/object_pooler.h"

#include <algorithm>
#include <string>

#include "core/game_manager.h"
#include "rewards/collectible.h"

ObjectPooler* ObjectPooler::Instance = nullptr;

ObjectPooler::~ObjectPooler() {
  // Only the registered pooler clears the pointer, so destroying an older one leaves its successor
  // reachable.
  if (Instance == this) Instance = nullptr;
}

void ObjectPooler::Queue::Enqueue(engine::GameObject* o) {
  // A full ring must be straightened before it grows, or the new token would land in the middle of
  // the order: slots C, A, B with head 1 become A, B, C, and the push then goes last.
  if (count_ == items_.size()) {
    // Only while the pool is being filled: afterwards every take is followed by a put.
    std::rotate(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(head_), items_.end());
    head_ = 0;
    items_.push_back(o);
  } else {
    // The tail wraps: with three slots, head 2 and two tokens held, the free slot is (2 + 2) % 3 =
    // 1.
    items_[(head_ + count_) % items_.size()] = o;
  }
  ++count_;
}

engine::GameObject* ObjectPooler::Queue::Dequeue() {
  if (count_ == 0) return nullptr;
  engine::GameObject* o = items_[head_];
  head_ = (head_ + 1) % items_.size();
  --count_;
  return o;
}

void ObjectPooler::Awake() {
  Instance = this;
}

void ObjectPooler::Start() {
  poolDictionary.clear();
  engine::Scene* scene = gameObject()->scene();
  for (const Pool& pool : pools) {
    Queue queue;
    queue.Reserve(static_cast<std::size_t>(pool.size > 0 ? pool.size : 0));
    if (pool.index == 0)
      poolHolder = rubyHolder;
    else if (pool.index == 1)
      poolHolder = jewelHolder;
    else if (pool.index == 2)
      poolHolder = dropHolder;
    for (int i = 0; i < pool.size; ++i) {
      engine::GameObject* token = scene->Instantiate(pool.templateObject, nullptr);
      token->SetParent(poolHolder, true);
      token->transform.SetPosition({0, 0, 0});
      if (auto* c = token->GetComponent<Collectible>())
        c->resolutionFactor = GameManager::Instance->resolutionFactor;
      token->SetActive(false);
      queue.Enqueue(token);
    }
    poolDictionary[pool.index] = std::move(queue);
  }
}

engine::GameObject* ObjectPooler::SpawnFromPool(int index) {
  auto it = poolDictionary.find(index);
  // An unknown index or an empty pool gives null, which callers must allow for if they use the
  // result.
  if (it == poolDictionary.end() || it->second.Count() == 0) return nullptr;
  engine::GameObject* token = it->second.Dequeue();
  token->SetActive(true);  // a token still in flight is neither moved nor relaunched
  it->second.Enqueue(token);
  return token;
}

void ObjectPooler::SetPoolInactive(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= pools.size()) return;
  auto it = poolDictionary.find(index);
  if (it == poolDictionary.end()) return;
  // The size is found by list position but the ring by Pool::index, so the two must agree. One
  // full turn of the ring leaves its order unchanged.
  int n = pools[static_cast<std::size_t>(index)].size;
  for (int i = 0; i < n; ++i) {
    engine::GameObject* token = it->second.Dequeue();
    if (!token) break;
    token->SetActive(false);
    it->second.Enqueue(token);
  }
}

void ObjectPooler::VisitFields(engine::FieldVisitor& v) const {
  v("rubyHolder", rubyHolder)("jewelHolder", jewelHolder)("dropHolder", dropHolder);
  for (const auto& [index, queue] : poolDictionary) {
    int active = 0;
    for (std::size_t i = 0; i < queue.Count(); ++i) active += queue.At(i)->activeSelf() ? 1 : 0;
    std::string key = "pool" + std::to_string(index);
    v(key + "Size", static_cast<int>(queue.Count()))(key + "Active", active);
  }
}
