#include "platform/engine/text_field.h"

#include <cmath>

#include "platform/engine/input.h"
#include "platform/engine/time.h"
#include "platform/engine/ui.h"
#include "platform/engine/utf8.h"

namespace engine {
namespace {
TextField* g_focused = nullptr;

bool IsContinuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}
}  // namespace

void TextField::VisitFields(FieldVisitor& v) const {
  v("text", text_)("focused", focused())("selected", selectAll_);
}

void TextField::SetText(std::string_view text) {
  // A name's rule: no control character (a pasted newline, a tab) and no stray byte gets in, and
  // a long text is cut at a whole character.
  text_ = utf8::CheckName(text, maxLength).name;
  selectAll_ = false;
  Refresh();
}

void TextField::Focus() {
  g_focused = this;
  selectAll_ = !text_.empty();
  Refresh();
}

void TextField::Blur() {
  // Another field may hold the focus by now, and disabling this one must not take it away.
  if (g_focused == this) g_focused = nullptr;
  selectAll_ = false;
  Refresh();
}

TextField* TextField::Focused() {
  return g_focused;
}

void TextField::Update() {
  if (focused()) {
    if (Input::GetKeyDown(Input::Key::Backspace)) {
      if (selectAll_) {
        text_.clear();
      } else {
        while (!text_.empty() && IsContinuation(static_cast<unsigned char>(text_.back())))
          text_.pop_back();
        if (!text_.empty()) text_.pop_back();
      }
      selectAll_ = false;
    }
    std::string typed = utf8::CheckName(Input::typedText(), Input::typedText().size()).name;
    if (!typed.empty()) {
      std::string next = (selectAll_ ? std::string() : text_) + typed;
      selectAll_ = false;
      SetText(next);
    }
    if (Input::GetKeyDown(Input::Key::Return) && onSubmit) onSubmit();
  }
  Refresh();
}

void TextField::Refresh() {
  if (!label) return;
  // The caret is a glyph after the text, so it sits where the text ends whatever the font:
  // half a second on, half off.
  const bool caret = focused() && std::fmod(Time::time(), 1.0) < 0.5;
  // The size test catches the caret's blink and guards the comparison, so the label is rewritten
  // only when its content differs.
  if (label->text.size() != text_.size() + (caret ? 1 : 0) ||
      label->text.compare(0, text_.size(), text_) != 0) {
    label->text = text_;
    if (caret) label->text.push_back('|');
  }
  label->color = selectAll_ ? selectedColor : textColor;
}

void TextField::OnDisable() {
  Blur();
}

TextField::~TextField() {
  if (g_focused == this) g_focused = nullptr;
}

}  // namespace engine
