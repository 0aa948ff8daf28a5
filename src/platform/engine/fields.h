/*
 * Sends named field values to the typed Visit overloads that a concrete visitor implements. A
 * component passes each field to operator(), which picks the overload at compile time from the
 * field's static type. It returns the visitor, so chained calls visit fields in the order they are
 * written.
 */
#pragma once
// Components list their fields once, next to their declaration, through a FieldVisitor. The
// script driver turns the visit into JSON; tests read fields by name the same way.

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace engine {

// Declarations only: component.h includes this header, so including it back would make a cycle.
class Component;
class GameObject;
class Text;
class Slider;
class Transform;

class FieldVisitor {
 public:
  virtual ~FieldVisitor() = default;
  virtual void Visit(std::string_view name, int value) = 0;
  virtual void Visit(std::string_view name, float value) = 0;
  virtual void Visit(std::string_view name, bool value) = 0;
  virtual void Visit(std::string_view name, std::uint64_t value) = 0;
  virtual void Visit(std::string_view name, const std::string& value) = 0;
  virtual void Visit(std::string_view name, const std::vector<int>& value) = 0;
  virtual void Visit(std::string_view name, const std::vector<float>& value) = 0;
  virtual void Visit(std::string_view name, const std::vector<bool>& value) = 0;
  virtual void Visit(std::string_view name, const GameObject* object) = 0;
  virtual void Visit(std::string_view name, const std::vector<GameObject*>& objects) = 0;
  virtual void Visit(std::string_view name, const Text* label) = 0;
  virtual void Visit(std::string_view name, const Slider* slider) = 0;
  virtual void Visit(std::string_view name, const Transform* transform) = 0;
  // Any other component reference: shown as its object.
  virtual void Visit(std::string_view name, const Component* component) = 0;
  virtual void Visit(std::string_view name, const std::vector<const Text*>& labels) = 0;
  virtual void Visit(std::string_view name, const std::vector<const Component*>& components) = 0;

  // Chained form: v("rubys", rubys)("jewels", jewels);
  template <class T>
  FieldVisitor& operator()(std::string_view name, const T& value) {
    // Pointers outside this list are cast to the component base. The cast needs the complete class
    // at the call site: without it, a pointer to a merely declared class would convert silently to
    // bool. A const Text* is not in the list either, so it is visited as a plain component.
    if constexpr (std::is_pointer_v<T> && !std::is_same_v<T, GameObject*> &&
                  !std::is_same_v<T, Text*> && !std::is_same_v<T, Slider*> &&
                  !std::is_same_v<T, const GameObject*> && !std::is_same_v<T, Transform*>) {
      Visit(name, static_cast<const Component*>(value));
    } else {
      Visit(name, value);
    }
    return *this;
  }
  // More specialised than the template above, so vectors of pointers land here. Except for
  // GameObject, the pointers are copied into a temporary vector that dies after the call; null
  // entries keep their positions.
  template <class T>
  FieldVisitor& operator()(std::string_view name, const std::vector<T*>& values) {
    if constexpr (std::is_same_v<T, GameObject>) {
      Visit(name, values);
    } else if constexpr (std::is_same_v<T, Text>) {
      Visit(name, std::vector<const Text*>(values.begin(), values.end()));
    } else {
      Visit(name, std::vector<const Component*>(values.begin(), values.end()));
    }
    return *this;
  }
};

}  // namespace engine
