#pragma once
// Shows the player the oldest waiting notice (platform/engine/notice.h) on a card over the
// scene, until the player taps it or presses Escape (the back key). The game plays on behind it.

#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/ui.h"

class NoticeBox : public engine::Component {
 public:
  std::string_view TypeName() const override { return "NoticeBox"; }
  void VisitFields(engine::FieldVisitor& v) const override;

  // The card (shown only while a notice waits) and its text lines, top to bottom.
  engine::GameObject* notice = nullptr;
  std::vector<engine::Text*> lines;
  // Characters a line holds at the card's font size.
  std::size_t lineLength = 40;

  void Start() override;
  void Update() override;
  // The card's tap: the notice shown goes, the next one (if any) comes.
  void Dismiss();

  // The text broken into lines of at most `width` characters, at spaces where it can (a long
  // path is cut where it must), at most `max_lines` lines (the last one ends in "...").
  static std::vector<std::string> Wrap(const std::string& text, std::size_t width,
                                       std::size_t max_lines);

 private:
  void Show();
  std::string shown_;
};
