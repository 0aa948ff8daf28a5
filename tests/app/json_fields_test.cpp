/*
 * Checks how a component's fields, and single floats, turn into JSON text. A probe component lists
 * its fields through VisitFields; the main test builds a small scene, points the probe's fields at
 * objects in it and compares the result of ComponentState with a literal. The other two tests need
 * no scene and go straight through FloatJson and Dump, one for exact round trips and one for bytes
 * that are not valid text.
 */
#include "app/json_fields.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <limits>

#include "platform/engine/object.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui.h"

namespace {

using pinpick::Json;

// One field of every kind the visitor knows, in a fixed order.
class Probe : public engine::Component {
 public:
  std::string_view TypeName() const override { return "Probe"; }
  void VisitFields(engine::FieldVisitor& v) const override {
    v("i", i)("f", f)("b", b)("u", u)("s", s)("ints", ints)("floats", floats)("bools", bools)(
        "shown", shown)("hidden", hidden)("none", none)("label", label)("noLabel", noLabel)(
        "slider", slider)("transform", transform)("other", other)("objects", objects)(
        "labels", labels)("others", others)("nan", nan);
  }
  int i = -3;
  // Widened to a double this would print as 0.800000011920929, so the expected 0.8 holds only if
  // the conversion goes by the float's own shortest form.
  float f = 0.8f;
  bool b = true;
  // The largest 64-bit value fits neither a signed integer nor a double exactly, so it has to stay
  // unsigned all the way.
  std::uint64_t u = 18'446'744'073'709'551'615ULL;
  std::string s = "Pick";
  std::vector<int> ints{1, 2};
  std::vector<float> floats{0.1f, 2.5f};
  std::vector<bool> bools{true, false};
  engine::GameObject* shown = nullptr;
  engine::GameObject* hidden = nullptr;
  engine::GameObject* none = nullptr;
  engine::Text* label = nullptr;
  engine::Text* noLabel = nullptr;
  engine::Slider* slider = nullptr;
  engine::Transform* transform = nullptr;
  engine::Image* other = nullptr;
  std::vector<engine::GameObject*> objects;
  std::vector<engine::Text*> labels;
  std::vector<engine::Image*> others;
  float nan = std::numeric_limits<float>::quiet_NaN();
};

TEST(JsonFieldsTest, EveryKindOfFieldMapsAsTheStateCommandShowsIt) {
  engine::Scene scene(7);
  auto* root = scene.CreateObject("root");
  auto* probe = root->AddComponent<Probe>();

  auto* button_obj = scene.CreateObject("button", root);
  auto* button = button_obj->AddComponent<engine::Button>();
  // A button adds the "interactable" key; objects without one, such as inner and closed, show
  // "active" alone.
  button->interactable = false;
  probe->shown = button_obj;

  // Active itself but under an inactive parent: the player does not see it.
  auto* closed = scene.CreateObject("closed", root, false);
  probe->hidden = scene.CreateObject("inner", closed);

  probe->label = scene.CreateObject("label", root)->AddComponent<engine::Text>();
  probe->label->text = "12";
  probe->slider = scene.CreateObject("slider", root)->AddComponent<engine::Slider>();
  probe->slider->maxValue = 9;
  probe->slider->wholeNumbers = true;
  probe->slider->SetValueWithoutNotify(4);
  probe->transform = &closed->transform;
  // An Image is shown by the state of its object, so this gives the same JSON as the field shown.
  probe->other = button_obj->AddComponent<engine::Image>();
  probe->objects = {button_obj, nullptr};
  probe->labels = {probe->label, nullptr};
  probe->others = {probe->other};

  Json expected = Json::parse(R"({
    "i": -3, "f": 0.8, "b": true, "u": 18446744073709551615, "s": "Pick",
    "ints": [1, 2], "floats": [0.1, 2.5], "bools": [true, false],
    "shown": {"active": true, "interactable": false},
    "hidden": {"active": false},
    "none": null,
    "label": "12", "noLabel": null, "slider": 4,
    "transform": {"active": false},
    "other": {"active": true, "interactable": false},
    "objects": [{"active": true, "interactable": false}, null],
    "labels": ["12", null],
    "others": [{"active": true, "interactable": false}],
    "nan": null})");
  // NaN is not equal to itself, but it arrives here as null, so the whole state can be compared at
  // once.
  Json state = pinpick::ComponentState(*probe);
  EXPECT_EQ(state, expected) << state.dump();
  // The order is the component's own listing.
  EXPECT_EQ(state.begin().key(), "i");
  EXPECT_EQ(std::prev(state.end()).key(), "nan");
}

TEST(JsonFieldsTest, FloatsPrintShortestAndReadBackExactly) {
  // The last literal is 2^24 + 1, which a float cannot hold: it is already 16777216 before the
  // conversion sees it.
  for (float f : {0.8f, 1.0f / 3.0f, 1e-7f, 3.4028235e38f, -0.0f, 16777217.0f}) {
    std::string text = pinpick::Dump(pinpick::FloatJson(f));
    EXPECT_EQ(std::strtof(text.c_str(), nullptr), f) << text;
  }
  EXPECT_EQ(pinpick::Dump(pinpick::FloatJson(0.8f)), "0.8");
}

TEST(JsonFieldsTest, DumpNeverThrowsOnBytesThatAreNotUtf8) {
  // The byte 0xff occurs nowhere in valid UTF-8, and the JSON library's default dump throws on it.
  Json j = Json::array({std::string("ok\xff")});
  EXPECT_NO_THROW(pinpick::Dump(j));
}

}  // namespace
