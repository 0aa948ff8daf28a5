#pragma once
// A component's fields as JSON, for the script's `state` command and for tests: numbers, bools,
// strings and arrays of them as they are; a text label as its text; a slider as its value; a scene
// object (or any other component, shown as its object) as {"active", "interactable"}.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "platform/engine/fields.h"

namespace engine {
class Component;
}

namespace pinpick {

using Json = nlohmann::ordered_json;

// Collects the visited fields into one object, in the order the component visits them.
class JsonFieldVisitor : public engine::FieldVisitor {
 public:
  Json& result() { return json_; }

  void Visit(std::string_view name, int value) override;
  void Visit(std::string_view name, float value) override;
  void Visit(std::string_view name, bool value) override;
  void Visit(std::string_view name, std::uint64_t value) override;
  void Visit(std::string_view name, const std::string& value) override;
  void Visit(std::string_view name, const std::vector<int>& value) override;
  void Visit(std::string_view name, const std::vector<float>& value) override;
  void Visit(std::string_view name, const std::vector<bool>& value) override;
  void Visit(std::string_view name, const engine::GameObject* object) override;
  void Visit(std::string_view name, const std::vector<engine::GameObject*>& objects) override;
  void Visit(std::string_view name, const engine::Text* label) override;
  void Visit(std::string_view name, const engine::Slider* slider) override;
  void Visit(std::string_view name, const engine::Transform* transform) override;
  void Visit(std::string_view name, const engine::Component* component) override;
  void Visit(std::string_view name, const std::vector<const engine::Text*>& labels) override;
  void Visit(std::string_view name,
             const std::vector<const engine::Component*>& components) override;

 private:
  Json& At(std::string_view name) { return json_[std::string(name)]; }
  Json json_ = Json::object();
};

// Every field of the component, as the visitor above maps it.
Json ComponentState(const engine::Component& component);

// A float as the shortest decimal that reads back as the same float (0.8f prints as 0.8, not as
// the 0.800000011920929 of its double), so that the output is stable and readable.
Json FloatJson(float value);

// An object as {"active": active in hierarchy (what the player sees), "interactable": ...}, the
// second only when it carries a button; null for no object.
Json ObjectJson(const engine::GameObject* object);

// One line of JSON. Never throws: bytes that are not UTF-8 are replaced.
std::string Dump(const Json& json);

}  // namespace pinpick
