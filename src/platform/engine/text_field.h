#pragma once
// A one-line text field: typed text goes to the focused field, Backspace takes a character back,
// Return submits. Focusing a field selects its whole text, so the first key typed replaces it,
// as a name box does. The field shows its text through a left-aligned Text label, with a
// blinking caret after it while focused; a Button on the same object focuses it when pressed.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/engine/component.h"
#include "platform/engine/math.h"

namespace engine {

class Text;

class TextField : public Component {
 public:
  std::string_view TypeName() const override { return "TextField"; }
  void VisitFields(FieldVisitor& v) const override;

  Text* label = nullptr;           // shows `text`
  Color textColor;                 // of the label
  Color selectedColor;             // of the label while the whole text is selected
  std::size_t maxLength = 24;      // in characters (code points)
  std::function<void()> onSubmit;  // Return while focused

  const std::string& text() const { return text_; }
  void SetText(std::string_view text);
  bool selected() const { return selectAll_; }

  void Focus();
  void Blur();
  bool focused() const { return Focused() == this; }
  // The field that takes typed text now, or null.
  static TextField* Focused();

  void Update() override;
  void OnDisable() override;
  ~TextField() override;

 private:
  void Refresh();
  std::string text_;
  bool selectAll_ = false;
};

}  // namespace engine
