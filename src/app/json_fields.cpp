/*
 * Turns a component's fields into one JSON object. ComponentState hands a JsonFieldVisitor to the
 * component's VisitFields, which calls back the Visit overload for a field's type, and the
 * overload stores the value under the field's name. Floats go through FloatJson and scene objects
 * through ObjectJson, alone or inside arrays, so both keep one form.
 */
#include "app/json_fields.h"

#include <cmath>
#include <cstdlib>

#include "platform/engine/component.h"
#include "platform/engine/float_chars.h"
#include "platform/engine/object.h"
#include "platform/engine/ui.h"

namespace pinpick {

Json FloatJson(float value) {
  if (!std::isfinite(value)) return nullptr;  // JSON has no NaN or infinity
  // Json holds a double, so the short text is read back as one: the double nearest to 0.8 prints
  // as 0.8, which a widened float would not.
  return std::strtod(engine::ShortestText(value).c_str(), nullptr);
}

Json ObjectJson(const engine::GameObject* object) {
  if (!object) return nullptr;
  Json j = Json::object();
  j["active"] = object->activeInHierarchy();
  if (auto* button = object->GetComponent<engine::Button>())
    j["interactable"] = button->interactable;
  return j;
}

void JsonFieldVisitor::Visit(std::string_view name, int value) {
  At(name) = value;
}
void JsonFieldVisitor::Visit(std::string_view name, float value) {
  At(name) = FloatJson(value);
}
void JsonFieldVisitor::Visit(std::string_view name, bool value) {
  At(name) = value;
}
void JsonFieldVisitor::Visit(std::string_view name, std::uint64_t value) {
  At(name) = value;
}
void JsonFieldVisitor::Visit(std::string_view name, const std::string& value) {
  At(name) = value;
}

void JsonFieldVisitor::Visit(std::string_view name, const std::vector<int>& value) {
  At(name) = value;
}

void JsonFieldVisitor::Visit(std::string_view name, const std::vector<float>& value) {
  // Starting from an array keeps an empty list as [] rather than null. A NaN becomes null in its
  // own place: {1, NaN, 2} gives [1.0,null,2.0].
  Json a = Json::array();
  for (float f : value) a.push_back(FloatJson(f));
  At(name) = std::move(a);
}

void JsonFieldVisitor::Visit(std::string_view name, const std::vector<bool>& value) {
  Json a = Json::array();
  for (bool b : value) a.push_back(b);
  At(name) = std::move(a);
}

void JsonFieldVisitor::Visit(std::string_view name, const engine::GameObject* object) {
  At(name) = ObjectJson(object);
}

void JsonFieldVisitor::Visit(std::string_view name,
                             const std::vector<engine::GameObject*>& objects) {
  Json a = Json::array();
  for (const auto* o : objects) a.push_back(ObjectJson(o));
  At(name) = std::move(a);
}

void JsonFieldVisitor::Visit(std::string_view name, const engine::Text* label) {
  // Both arms are Json, so a missing label is null and stays apart from a label whose text is
  // empty.
  At(name) = label ? Json(label->text) : Json(nullptr);
}

void JsonFieldVisitor::Visit(std::string_view name, const engine::Slider* slider) {
  At(name) = slider ? FloatJson(slider->value()) : Json(nullptr);
}

void JsonFieldVisitor::Visit(std::string_view name, const engine::Transform* transform) {
  At(name) = ObjectJson(transform ? transform->gameObject() : nullptr);
}

void JsonFieldVisitor::Visit(std::string_view name, const engine::Component* component) {
  At(name) = ObjectJson(component ? component->gameObject() : nullptr);
}

void JsonFieldVisitor::Visit(std::string_view name,
                             const std::vector<const engine::Text*>& labels) {
  Json a = Json::array();
  for (const auto* t : labels) a.push_back(t ? Json(t->text) : Json(nullptr));
  At(name) = std::move(a);
}

void JsonFieldVisitor::Visit(std::string_view name,
                             const std::vector<const engine::Component*>& components) {
  Json a = Json::array();
  for (const auto* c : components) a.push_back(ObjectJson(c ? c->gameObject() : nullptr));
  At(name) = std::move(a);
}

Json ComponentState(const engine::Component& component) {
  JsonFieldVisitor v;
  component.VisitFields(v);
  // result() is a reference into the local visitor, so without the move the whole tree would be
  // copied.
  return std::move(v.result());
}

std::string Dump(const Json& json) {
  // The indent of -1 puts no line breaks in, and the default error handler would throw on a bad
  // byte.
  return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace pinpick
