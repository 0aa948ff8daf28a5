#pragma once
// Components list their fields once, next to their declaration, through a FieldVisitor. The
// script driver turns the visit into JSON; tests read fields by name the same way.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class GameObject;
class Text;
class Slider;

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

  // Chained form: v("rubys", rubys)("jewels", jewels);
  template <class T>
  FieldVisitor& operator()(std::string_view name, const T& value) {
    Visit(name, value);
    return *this;
  }
};

}  // namespace engine
