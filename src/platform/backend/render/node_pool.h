#pragma once
// Maps, lists and strings whose nodes come from a pool that the drawer keeps, so that a steady
// frame takes nothing from the heap: a node freed serves the next one. The browser build's
// standard library (libc++ 13) has no pool resources: there these are the standard containers,
// and the pool is nothing.

#if __has_include(<memory_resource>)
#include <list>
#include <memory_resource>
#include <string>
#include <unordered_map>

namespace backend::pool {
using Resource = std::pmr::unsynchronized_pool_resource;
template <class Key, class Value>
using Map = std::pmr::unordered_map<Key, Value>;
template <class T>
using List = std::pmr::list<T>;
using String = std::pmr::string;
// A copy of `s` whose characters live in `pool`.
inline String CopyInto(const String& s, Resource* pool) {
  return String(s, pool);
}
}  // namespace backend::pool

#else
#include <list>
#include <string>
#include <unordered_map>

namespace backend::pool {
struct Resource {};
template <class Key, class Value>
struct Map : std::unordered_map<Key, Value> {
  explicit Map(Resource*) {}
};
template <class T>
struct List : std::list<T> {
  explicit List(Resource*) {}
};
using String = std::string;
inline String CopyInto(const String& s, Resource*) {
  return s;
}
}  // namespace backend::pool
#endif
